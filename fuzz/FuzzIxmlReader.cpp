// The iXML reader on arbitrary blocks: nothing read past the bytes given, every text it stores
// terminated inside its field, every stored channel position inside the task's channels.
#include <cstring>
#include <vector>

#include "IxmlReader.h"
#include "TaskTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TaskTable* table = new TaskTable();
    if (size < 1) {
        return 0;
    }
    TaskRecord& task = table->tasks[0];
    task = TaskRecord{};
    task.channels = uint16_t(data[0] % (MAX_CHANNELS + 1));
    for (int16_t& c : task.channelIndex) {
        c = -1;
    }
    std::vector<uint8_t> block(data + 1, data + size);  // exact size for the sanitizer
    ReadIxmlMetadata(*table, 0, block.data(), uint32_t(block.size()));
    auto terminated = [](const char* text, size_t capacity) {
        return memchr(text, 0, capacity) != nullptr;
    };
    if (!terminated(task.originator, 99) || !terminated(task.originationDate, 99) ||
        !terminated(task.originationTime, 99)) {
        __builtin_trap();
    }
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        if (!terminated(task.trackName[i], 19) ||
            (i >= task.channels && (task.channelIndex[i] != -1 || task.trackName[i][0] != 0))) {
            __builtin_trap();
        }
    }
    return 0;
}
