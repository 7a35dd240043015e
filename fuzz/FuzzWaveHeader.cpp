// The header scanner on arbitrary blocks and valid lengths: it must read nothing outside the block
// and give the same verdict whenever the window holds the same bytes.
#include <cstring>
#include <memory>
#include <vector>

#include "TaskTable.h"
#include "WaveHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TaskTable* table = new TaskTable();  // one table for the whole run: it is large
    // An exact-size copy, so the sanitizer sees any read past the bytes given.
    std::vector<uint8_t> block(data, data + size);
    uint32_t offset = 0xFFFFFFFFu;
    table->tasks[0] = TaskRecord{};
    bool first = ScanWaveHeader(*table, 0, 0, block.data(), uint32_t(size), &offset);
    if (first && (offset < 8 || offset > HEADER_PROBE_BYTES + 8 || table->tasks[0].channels == 0)) {
        __builtin_trap();
    }
    // The same bytes inside a larger block (as the conversion scans a 4 MiB block) give the same
    // verdict when the window is already full.
    if (size >= HEADER_PROBE_BYTES) {
        std::vector<uint8_t> larger(block);
        larger.resize(size + 4096, 0x61);
        uint32_t again = 0;
        table->tasks[1] = TaskRecord{};
        bool second = ScanWaveHeader(*table, 1, 0, larger.data(), uint32_t(larger.size()), &again);
        if (second != first || (first && again != offset)) {
            __builtin_trap();
        }
    }
    // A later member against the stored format.
    if (first) {
        ScanWaveHeader(*table, 0, 1, block.data(), uint32_t(size), nullptr);
    }
    return 0;
}
