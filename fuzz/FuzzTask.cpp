// A whole task on an arbitrary file: load it, convert it in each layout, and check what a user
// relies on: output names stay inside the chosen folder, a finished output's header sizes agree
// with its length, a failed or stopped task leaves no output, and the input is never changed.
// First input byte: bit 0-1 the step after which a stop is requested (0: none), bit 2 a second
// chain member with the same bytes, bit 3 the copy through the command line's block runner
// (stopped at once when a stop is requested), bit 4 the command line's reading (readAnyWriter:
// extensible, float, RF64/BW64, the whole-file walk, iXML in front), bit 5 its bext copy
// (keepTimeStamp). The rest is the file.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BlockRunner.h"
#include "ByteOrder.h"
#include "ConversionJob.h"
#include "OutputNames.h"
#include "TaskLoading.h"
#include "TaskTable.h"

namespace {

const std::string& Folder() {
    static std::string folder = [] {
        char name[] = "/tmp/tolvane-fuzz-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(data, 1, size, f);
    fclose(f);
}

std::vector<uint8_t> Read(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return bytes;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    fclose(f);
    return bytes;
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    DIR* dir = opendir(Folder().c_str());
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    return names;
}

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// R = length - 8 and D as the job counted it, in either form, behind a header of `headerBytes`
// (80; 94 for float; more with a bext copy) that ends with the data chunk's header; a float
// output's fact chunk holds its frames. The iXML chunk, if any, fills the rest.
void CheckFinishedOutput(const std::vector<uint8_t>& file, uint64_t dataBytes, uint32_t headerBytes,
                         bool floatSamples, uint32_t frameBytes) {
    Check(file.size() >= headerBytes && headerBytes >= 80);
    const uint8_t* h = file.data();
    uint64_t pad = dataBytes % 2;
    Check(IsTag(h + headerBytes - 8, "data"));
    const bool rf64 = IsTag(h, "RF64");
    if (rf64) {
        Check(GetLe64(h + 20) == file.size() - 8 && GetLe64(h + 28) == dataBytes);
    } else {
        Check(IsTag(h, "RIFF") && GetLe32(h + 4) == file.size() - 8 &&
              GetLe32(h + headerBytes - 4) == dataBytes);
    }
    Check(GetLe16(h + 56) == (floatSamples ? 3 : 1));
    if (floatSamples) {
        Check(IsTag(h + 74, "fact"));
        Check(GetLe32(h + 82) == (rf64 ? 0xFFFFFFFFu : uint32_t(dataBytes / frameBytes)));
    }
    uint64_t rest = file.size() - headerBytes - dataBytes - pad;
    Check(rest == 0 || (rest >= 8 && IsTag(h + headerBytes + dataBytes + pad, "iXML") &&
                        GetLe32(h + headerBytes + 4 + dataBytes + pad) == rest - 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TaskTable* table = new TaskTable();
    if (size < 1) {
        return 0;
    }
    const int stopAfter = data[0] & 3;
    const bool chained = (data[0] & 4) != 0;
    const bool inBlocks = (data[0] & 8) != 0;  // the copy through the command line's runner
    table->options.readAnyWriter = (data[0] & 16) != 0;
    table->options.keepTimeStamp = (data[0] & 32) != 0;
    const std::string input = Folder() + "/QMR01_01.WAV";
    Write(input, data + 1, size - 1);
    if (chained) {
        Write(Folder() + "/QMR01_02.WAV", data + 1, size - 1);
    }
    const std::vector<uint8_t> original = Read(input);
    const size_t inputsOnDisk = Names().size();

    for (TaskRecord& t : table->tasks) {
        t = TaskRecord{};
    }
    if (LoadTask(*table, 0, input.c_str()) == 0) {
        TaskRecord& task = table->tasks[0];
        for (int layout = 0; layout < 3; ++layout) {
            const std::string base = Folder() + "/out" + std::to_string(layout);
            task.layout = layout;
            SetTaskOutput(*table, 0, base.c_str(), 1);
            StartConversion(*table, 1);
            int steps = 0;
            for (;;) {
                JobState state;
                if (inBlocks && table->job.state == JOB_COPY) {
                    // Small blocks: many of them, and many member seams inside them.
                    state = RunCopyInBlocks(
                        *table, [&] { return stopAfter == 0; }, 4096);
                    if (state == JOB_COPY) {
                        table->job.state = JOB_ABORT;  // stopped: the command line aborts
                    }
                } else {
                    state = RunConversionStep(*table);
                }
                if (state == JOB_COMPLETE) {
                    break;
                }
                Check(++steps < 10000);
                if (stopAfter != 0 && steps == stopAfter * 2 + layout) {
                    table->job.state = JOB_ABORT;
                }
            }
            const int width = GroupWidthFor(layout, task.channels);
            for (int c = 0; width > 0 && c < task.channels && c < MAX_CHANNELS; c += width) {
                char path[PATH_CAPACITY];
                if (BuildOutputPath(*table, 0, c, path)) {
                    std::string suffix = std::string(path).substr(base.size());
                    Check(std::string(path).compare(0, base.size(), base) == 0);
                    Check(suffix.find('/') == std::string::npos &&
                          suffix.find('\\') == std::string::npos);
                    if (task.done) {
                        uint64_t frames = table->job.bytesDone / task.channels;
                        const uint32_t sampleBytes = (task.bitsPerSample + 7u) / 8u;
                        CheckFinishedOutput(Read(path), frames * width, table->job.headerBytes,
                                            task.floatSamples != 0, sampleBytes * width);
                    }
                }
            }
            if (!task.done) {
                Check(Names().size() == inputsOnDisk);  // nothing of a failed or stopped task
            }
            for (const std::string& name : Names()) {
                if (name.compare(0, 3, "out") == 0) {
                    unlink((Folder() + "/" + name).c_str());
                }
            }
        }
    }
    Check(Read(input) == original);
    for (const std::string& name : Names()) {
        unlink((Folder() + "/" + name).c_str());
    }
    return 0;
}
