// The header scanner on arbitrary blocks and valid lengths: it must read nothing outside the block
// and give the same verdict whenever the window holds the same bytes. First input byte: bit 0 the
// command line's options (extensible and float formats, and the walk of the whole file: RF64 and
// BW64, ds64, chunks past the header window), the rest is the file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FileAccess.h"
#include "InputScan.h"
#include "TaskTable.h"
#include "WaveHeader.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

const std::string& FilePath() {
    static std::string path = [] {
        char name[] = "/tmp/tolvane-fuzz-header-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        return std::string(name);
    }();
    return path;
}

// What an accepted header must give, whichever scan took it.
void CheckStored(const TaskRecord& task) {
    Check(task.channels >= 1 && task.channels <= MAX_CHANNELS);
    Check(task.bitsPerSample >= 8 && task.bitsPerSample <= 64);
    Check(!task.floatSamples || task.bitsPerSample == 32 || task.bitsPerSample == 64);
    Check(task.bitsPerSample != 24 || task.memberDataBytes[0] % 3 == 0);
}

// The command line's scan: the file walked as a whole, the block read from its start.
void ScanAsCommandLine(TaskTable& table, const std::vector<uint8_t>& file) {
    FILE* f = fopen(FilePath().c_str(), "wb");
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    FileHandle handle = FileOpenRead(FilePath().c_str());
    Check(handle != NO_FILE);
    const uint32_t probe =
        file.size() < HEADER_PROBE_BYTES ? uint32_t(file.size()) : HEADER_PROBE_BYTES;
    std::vector<uint8_t> block(file.begin(), file.begin() + probe);
    Check(FileRead(handle, block.data(), probe) == probe);
    table.tasks[2] = TaskRecord{};
    uint64_t offset = 0;
    FileChunks found{};
    if (ScanWaveFile(table, 2, 0, handle, block.data(), probe, &offset, &found)) {
        CheckStored(table.tasks[2]);
        Check(offset >= 8 && offset <= file.size());
        // The position is kept where reading the block left it.
        uint8_t next = 0;
        const uint32_t got = FileRead(handle, &next, 1);
        Check(got == (file.size() > probe ? 1u : 0u));
        Check(got == 0 || next == file[probe]);
        // A later member against the stored format.
        ScanWaveFile(table, 2, 1, handle, block.data(), probe, nullptr);
    }
    FileClose(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TaskTable* table = new TaskTable();  // one table for the whole run: it is large
    if (size < 1) {
        return 0;
    }
    table->options.readAnyWriter = (data[0] & 1) != 0;
    ++data;
    --size;
    // An exact-size copy, so the sanitizer sees any read past the bytes given.
    std::vector<uint8_t> block(data, data + size);
    uint32_t offset = 0xFFFFFFFFu;
    table->tasks[0] = TaskRecord{};
    bool first = ScanWaveHeader(*table, 0, 0, block.data(), uint32_t(size), &offset);
    if (first) {
        Check(offset >= 8 && offset <= HEADER_PROBE_BYTES + 8);
        CheckStored(table->tasks[0]);
    }
    // The same bytes inside a larger block (as the conversion scans a 4 MiB block) give the same
    // verdict when the window is already full.
    if (size >= HEADER_PROBE_BYTES) {
        std::vector<uint8_t> larger(block);
        larger.resize(size + 4096, 0x61);
        uint32_t again = 0;
        table->tasks[1] = TaskRecord{};
        bool second = ScanWaveHeader(*table, 1, 0, larger.data(), uint32_t(larger.size()), &again);
        Check(second == first && (!first || again == offset));
    }
    // A later member against the stored format.
    if (first) {
        ScanWaveHeader(*table, 0, 1, block.data(), uint32_t(size), nullptr);
    }
    if (table->options.readAnyWriter) {
        ScanAsCommandLine(*table, block);
    }
    return 0;
}
