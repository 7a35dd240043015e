// Writes the seed corpora of the fuzz targets, built with the tests' WAV builder.
// Usage: make_fuzz_seeds CORPUS_DIR   (creates wave_header/, ixml_reader/ and task/ inside)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WavBytes.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* target : {"wave_header", "ixml_reader", "task"}) {
        fs::create_directories(root / target);
    }
    const std::string doc =
        IxmlDocument({{1, 1, "Kick"}, {202, 2, "Mon L/R"}}, "REC", "2022-09-12", "08:15:00");
    const std::vector<std::vector<uint8_t>> wavs = {
        WavBytes().Channels(2).Bits(16).Frames(40).Ixml(doc).Build(),
        WavBytes().Channels(3).Bits(24).Frames(7).Build(),
        WavBytes()
            .Channels(1)
            .Bits(8)
            .Frames(45)
            .ChunkBeforeData("LIST", {'d', 'a', 't', 'a'})
            .Build(),
        WavBytes().Channels(4).Bits(32).FmtBodyBytes(18).Frames(5).Build(),
        WavBytes().Channels(2).Bits(12).Frames(9).StatedDataBytes(1000).Build(),
    };
    int n = 0;
    for (const std::vector<uint8_t>& wav : wavs) {
        std::string name = "seed" + std::to_string(n++);
        WriteBytes((root / "wave_header" / name).string(), wav);
        for (uint8_t flags : {0, 5, 2}) {
            std::vector<uint8_t> task{flags};
            task.insert(task.end(), wav.begin(), wav.end());
            WriteBytes((root / "task" / (name + "_" + std::to_string(flags))).string(), task);
        }
    }
    std::vector<uint8_t> chunk{2, 'i', 'X', 'M', 'L'};
    uint32_t length = uint32_t(doc.size());
    for (int i = 0; i < 4; ++i) {
        chunk.push_back(uint8_t(length >> (8 * i)));
    }
    chunk.insert(chunk.end(), doc.begin(), doc.end());
    WriteBytes((root / "ixml_reader" / "seed0").string(), chunk);
    return 0;
}
