// What every output container offers: its header's length, the composition of the bytes in front
// of the audio, and the reading back of a finished file. One file per container kind
// (WaveContainer.cpp, FloatWaveContainer.cpp, FlacContainer.cpp) fills in one of these;
// ContainerTable.cpp chooses.
#pragma once

#include <cstdint>
#include <string>

// The fields a header is composed from, for one output file.
struct OutputHeader {
    uint64_t dataBytes;  // D: sample bytes in the data chunk
    uint64_t riffBytes;  // R: file length - 8
    uint16_t channels;   // channels of this output file
    uint32_t sampleRate;
    uint16_t bytesPerSample;        // container size
    bool rf64;                      // the RF64 form (ContainerTable.h decides it)
    const uint8_t* bext = nullptr;  // the bext body the output carries in front of the data
    uint32_t bextBytes = 0;         // its length; 0: none
};

// What the header of a finished output says, and whether the file agrees with it.
struct OutputFileFacts {
    bool opened = false;     // the file could be opened and read
    bool whole = false;      // a finished header whose sizes agree with the file's length
    bool rf64 = false;       // the RF64 form (a ds64 chunk), not plain RIFF
    uint16_t formatTag = 0;  // 1 PCM, 3 IEEE float, 0xF1AC FLAC
    uint64_t fileBytes = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;    // bits per sample as the header states them
    uint64_t frames = 0;  // data bytes / block align
};

struct OutputContainer {
    const char* name;    // for tests and notes: "WAV, integer PCM"
    uint16_t formatTag;  // the fmt chunk's format tag
    // The bytes in front of the audio with a bext body of `bextBytes` (0: none).
    uint32_t (*headerBytes)(uint32_t bextBytes);
    // Writes headerBytes(h.bextBytes) bytes at `out`: every chunk in front of the audio.
    void (*composeHeader)(const OutputHeader& h, uint8_t* out);
    // The bytes behind the audio before any chunk that follows it: the pad byte of odd data.
    uint32_t (*padBytes)(uint64_t dataBytes);
    // Reads the header of a finished file of this container back.
    OutputFileFacts (*readBack)(const std::string& path);
    // True for a container whose encoder writes every byte of the file as the audio passes
    // through it (FLAC): no header, pad byte or chunk is composed or written around the audio,
    // and the three calls above are null; the output set sizes what it writes in front.
    bool encoded = false;
    const char* extension = ".wav";  // the output file's, with its dot
};
