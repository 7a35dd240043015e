// Writes the seed corpora of the fuzz targets, built with the tests' WAV builder.
// Usage: make_fuzz_seeds CORPUS_DIR   (creates wave_header/, ixml_reader/ and task/ inside)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WavBytes.h"

namespace fs = std::filesystem;

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = uint8_t(value >> (8 * i));
    }
}

// The RF64 (or BW64) form of a plain file whose fmt chunk of 16 bytes stands at 12, its data
// chunk behind it: a ds64 chunk first, holding the data size, and 0xFFFFFFFF in the size fields.
std::vector<uint8_t> WideForm(const std::vector<uint8_t>& plain, const char* form) {
    std::vector<uint8_t> out(plain.begin(), plain.begin() + 12);
    out.insert(out.begin() + 0, form, form + 4);
    out.erase(out.begin() + 4, out.begin() + 8);
    const uint8_t ds64[8] = {'d', 's', '6', '4', 28, 0, 0, 0};
    out.insert(out.end(), ds64, ds64 + 8);
    out.resize(out.size() + 28, 0);
    const uint32_t dataSize =
        uint32_t(plain[40] | plain[41] << 8 | plain[42] << 16 | plain[43] << 24);
    Put32(out, 28, dataSize);  // the low half of ds64's data size
    out.insert(out.end(), plain.begin() + 12, plain.end());
    Put32(out, 4, 0xFFFFFFFFu);
    Put32(out, 36 + 36 + 4, 0xFFFFFFFFu);  // the data chunk's size field, moved by ds64
    return out;
}

}  // namespace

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
        // What the command line reads beyond the recorder's files.
        WavBytes().Channels(3).Bits(24).Extensible(20).Frames(6).Build(),
        WavBytes().FormatTag(3).Channels(2).Bits(32).FmtExtension({0, 0}).Frames(8).Build(),
        WavBytes().Channels(2).Bits(64).Extensible(64, 3).Frames(5).Build(),
        WavBytes()
            .Channels(2)
            .Bits(16)
            .Frames(10)
            .ChunkBeforeFmt("bext", std::vector<uint8_t>(610, 0x20))
            .Build(),
        WavBytes()
            .Channels(1)
            .Bits(16)
            .Frames(30)
            .ChunkBeforeFmt("JUNK", std::vector<uint8_t>(11000, 0))
            .Build(),
        WavBytes()
            .Channels(2)
            .Bits(16)
            .Frames(12)
            .ChunkBeforeData("iXML", std::vector<uint8_t>(doc.begin(), doc.end()))
            .Build(),
        WideForm(WavBytes().Channels(2).Bits(16).Frames(11).Build(), "RF64"),
        WideForm(WavBytes().FormatTag(3).Channels(1).Bits(32).Frames(7).Build(), "BW64"),
    };
    int n = 0;
    for (const std::vector<uint8_t>& wav : wavs) {
        std::string name = "seed" + std::to_string(n++);
        for (uint8_t flags : {0, 1}) {
            std::vector<uint8_t> header{flags};
            header.insert(header.end(), wav.begin(), wav.end());
            WriteBytes((root / "wave_header" / (name + "_" + std::to_string(flags))).string(),
                       header);
        }
        for (uint8_t flags : {0, 5, 2, 16 + 32, 16 + 32 + 8 + 4, 16 + 1}) {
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
