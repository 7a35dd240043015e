// Writes one WAV input for the command-line tests: pseudo-random audio of whole frames, or a
// sparse file of zero audio whose header states a large data size, optionally with an iXML chunk
// behind the data chunk.
//
//   make-test-wav OUT [--channels N] [--bits B] [--rate R] [--frames F] [--seed S]
//                 [--track CHANNEL_INDEX:NAME]... [--originator T] [--date T] [--time T]
//                 [--sparse-data BYTES] [--stated-data BYTES] [--size BYTES]
//                 [--bext TIME_REFERENCE] [--trailing BYTES]
//
// Each --track adds the next interleave position (1, 2, ...). --stated-data puts BYTES into the
// data chunk's size field whatever the file holds (a header that claims more than there is).
// --size writes only the first BYTES of the file (a truncated or tiny input). --bext puts a bext
// chunk (602 bytes, "Take 9", the time reference in samples) in front of the data; --trailing a
// LIST chunk of BYTES bytes behind it (behind the iXML chunk, when there is one).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "WavBytes.h"

namespace {

int Fail(const char* message) {
    std::fprintf(stderr, "make-test-wav: %s\n", message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Fail("usage: make-test-wav OUT [options]");
    }
    const std::string out = argv[1];
    WavBytes wav;
    uint32_t frames = 1000;
    unsigned long long sparseData = 0;
    long long statedData = -1;
    long long size = -1;
    std::vector<IxmlTrack> tracks;
    std::string originator, date, time;
    long long bext = -1;
    unsigned long long trailing = 0;
    for (int a = 2; a < argc; a += 2) {
        if (a + 1 >= argc) {
            return Fail("option without a value");
        }
        std::string option = argv[a];
        const char* value = argv[a + 1];
        unsigned long long number = std::strtoull(value, nullptr, 10);
        if (option == "--channels") {
            wav.Channels(static_cast<uint16_t>(number));
        } else if (option == "--bits") {
            wav.Bits(static_cast<uint16_t>(number));
        } else if (option == "--rate") {
            wav.Rate(static_cast<uint32_t>(number));
        } else if (option == "--frames") {
            frames = static_cast<uint32_t>(number);
        } else if (option == "--seed") {
            wav.Seed(static_cast<uint32_t>(number));
        } else if (option == "--track") {
            const char* colon = std::strchr(value, ':');
            if (colon == nullptr) {
                return Fail("--track takes CHANNEL_INDEX:NAME");
            }
            int interleave = static_cast<int>(tracks.size()) + 1;
            tracks.push_back({std::atoi(value), interleave, std::string(colon + 1)});
        } else if (option == "--originator") {
            originator = value;
        } else if (option == "--date") {
            date = value;
        } else if (option == "--time") {
            time = value;
        } else if (option == "--sparse-data") {
            sparseData = number;
        } else if (option == "--stated-data") {
            statedData = static_cast<long long>(number);
        } else if (option == "--size") {
            size = static_cast<long long>(number);
        } else if (option == "--bext") {
            bext = static_cast<long long>(number);
        } else if (option == "--trailing") {
            trailing = number;
        } else {
            return Fail(("unknown option " + option).c_str());
        }
    }
    if (sparseData > 0xFFFFFFFFull - 36) {
        return Fail("--sparse-data must fit a 32-bit RIFF size");
    }
    if (sparseData > 0 && (!tracks.empty() || bext >= 0 || trailing > 0)) {
        return Fail("--sparse-data takes no chunk but the data");
    }

    if (sparseData > 0) {
        wav.Audio({}).StatedDataBytes(static_cast<uint32_t>(sparseData));
    } else {
        wav.Frames(frames);
        if (statedData >= 0) {
            wav.StatedDataBytes(static_cast<uint32_t>(statedData));
        }
    }
    if (bext >= 0) {
        std::vector<uint8_t> body(602, 0);
        std::memcpy(body.data(), "Take 9", 6);
        for (int i = 0; i < 8; ++i) {  // samples since midnight, little-endian
            body[338 + static_cast<size_t>(i)] =
                static_cast<uint8_t>(static_cast<unsigned long long>(bext) >> (8 * i));
        }
        body[346] = 1;  // version 1
        wav.ChunkBeforeData("bext", body);
    }
    if (!tracks.empty()) {
        wav.Ixml(IxmlDocument(tracks, originator, date, time));
    }
    if (trailing > 0) {
        wav.ChunkAfterData("LIST", std::vector<uint8_t>(static_cast<size_t>(trailing), 0x55));
    }
    std::vector<uint8_t> bytes = wav.Build();
    if (sparseData > 0) {
        uint32_t riff = static_cast<uint32_t>(36 + sparseData);  // the canonical 44-byte header
        std::memcpy(bytes.data() + 4, &riff, 4);                 // little-endian hosts only
    }
    if (size >= 0 && static_cast<size_t>(size) < bytes.size()) {
        bytes.resize(static_cast<size_t>(size));
    }
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr) {
        return Fail(("cannot create " + out).c_str());
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (!written) {
        return Fail(("cannot write " + out).c_str());
    }
    if (sparseData > 0) {
        std::error_code error;
        std::filesystem::resize_file(out, bytes.size() + sparseData, error);  // a hole: no blocks
        if (error) {
            return Fail(("cannot extend " + out).c_str());
        }
    }
    return 0;
}
