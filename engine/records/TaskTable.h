// The whole state of Tolvane apart from the window: 30 task slots and the running batch.
#pragma once

#include <cstdint>

#include "JobRecord.h"

constexpr int MAX_TASKS = 30;     // task slots; valid indices 0..29
constexpr int MAX_MEMBERS = 100;  // chain members per task
constexpr int MAX_CHANNELS = 80;  // widest input we split

constexpr int TRACK_NAME_CAPACITY = 20;   // iXML track name: at most 18 bytes are accepted
constexpr int META_TEXT_CAPACITY = 100;   // iXML originator texts: at most 98 bytes

constexpr uint32_t HEADER_PROBE_BYTES = 10240;   // header window read from the start of a file
constexpr uint32_t MIN_INPUT_BYTES = 45;         // a 44-byte header and one audio byte
constexpr uint32_t IXML_PROBE_BYTES = 16384;     // read behind the data chunk to find iXML

enum OutputLayout : int32_t {
    LAYOUT_MONO = 0,    // "1-Channel Files"
    LAYOUT_STEREO = 1,  // "2-Channel Files"
    LAYOUT_MULTI = 2,   // "Multi Channel File"
};

// In place of a layout: each task's own (EngineOptions.layout).
constexpr int32_t EACH_TASK_LAYOUT = -1;

enum TaskError : int32_t {
    ERR_NONE = 0,
    ERR_INPUT_READ = 1,
    ERR_NO_MEMORY = 2,
    ERR_MEMBER_FORMAT = 3,
    ERR_OUTPUT_WRITE = 4,
    ERR_OUTPUT_CREATE = 5,
    ERR_TOO_MANY_TASKS = 6,
    ERR_INPUT_OPEN = 7,
    ERR_INPUT_TOO_SMALL = 8,
    ERR_INPUT_FORMAT = 9,
    ERR_OUTPUT_IN_USE = 10,
};

// One input recording. A free slot is all zero; the engine relies on that when it loads a task.
struct TaskRecord {
    char inputPath[PATH_CAPACITY];           // member 0 of a chain
    int32_t lastMember;                      // last chain member to convert, < chainLength
    char outputBase[PATH_CAPACITY];          // folder and basic name; empty: no output chosen
    int32_t layout;                          // OutputLayout
    int32_t chainNumber;                     // nn of QMRnn_mm.WAV, -1 when not chained
    int32_t chainFirst;                      // mm of the first file
    int32_t chainLength;                     // members found, 1..100
    int32_t chainStopMember;                 // member that exists but was refused; 0: none
    int32_t chainStopError;                  // TaskError telling why it was refused
    int32_t chainStopSystemError;            // the system's error number of that refusal; 0: none
    uint64_t totalDataBytes;                 // data bytes of members 0..lastMember
    uint8_t format[16];                      // fmt body of member 0, as in the file
    uint64_t memberDataBytes[MAX_MEMBERS];   // stated data size; 24-bit: lowered to 3k
    // Per member, as its header scan found it (MemberDataNotes.h):
    uint8_t memberSizeUnstated[MAX_MEMBERS];  // stated 0 bytes with audio behind: read to file end
    uint8_t memberBytesDropped[MAX_MEMBERS];  // 24-bit: stated bytes that are no whole sample, 0..2
    uint64_t memberBytesMissing[MAX_MEMBERS];  // at load: stated bytes the file does not hold
    // Per member, its bext time reference (samples since midnight of its first sample), read at
    // loading where the command line's chunk walk found a bext chunk (BextChunk.h); 0 in
    // memberHasTimeReference: none, and the member is not judged by the chain's gap check.
    uint8_t memberHasTimeReference[MAX_MEMBERS];
    uint64_t memberTimeReference[MAX_MEMBERS];
    // Where the first file stands in its recording (RecordingStart.h):
    uint64_t precedingDataBytes;  // data bytes of the members before it, back to 01/00
    int32_t startGapNumber;       // mm of the member before it missing or refused; 0: none
    int32_t startGapError;        // TaskError of a refused one; 0: missing
    uint16_t channels;
    uint16_t bitsPerSample;
    uint32_t sampleRate;
    uint8_t done;                            // converted
    int32_t error;                           // TaskError, 0 for none
    uint8_t trackDataValid;                  // iXML track list usable
    uint8_t trackNamesValid;                 // iXML track names usable
    int16_t channelIndex[MAX_CHANNELS];      // recorder's channel number per input channel, -1: none
    char trackName[MAX_CHANNELS][TRACK_NAME_CAPACITY];
    char originator[META_TEXT_CAPACITY];
    char originationDate[META_TEXT_CAPACITY];
    char originationTime[META_TEXT_CAPACITY];
    uint32_t bextBytes;  // body of the bext chunk the outputs copy; 0: none
    uint8_t floatSamples;  // floating-point samples (the command line only); 0: integer PCM
};

// What the command line reads and writes beyond the window's rules. All off for the window.
struct EngineOptions {
    // Extensible PCM, floating point, RF64 and BW64, data sizes past 4 GiB, a chunk walk that
    // goes on in the file past the header window, and an iXML chunk in front of the data when
    // none follows it.
    bool readAnyWriter = false;
    // Every output gets a copy of the input's bext chunk, with its time reference.
    bool keepTimeStamp = false;
    // The OutputLayout every task is read and split in, in place of the one its record keeps
    // (every channel alone for the levels, listed channels paired in their own order);
    // EACH_TASK_LAYOUT: each task's own.
    int32_t layout = EACH_TASK_LAYOUT;
    // The outputs' sample format (--bits), as SampleConversion.h numbers its formats
    // (SampleFormat); -1: the input's own, copied as it is. Only the block runner converts.
    int32_t outputFormat = -1;
    bool dither = false;  // --dither: TPDF dither before rounding to fewer bits
    // --flac: the outputs are FLAC files of this compression level (0..8); -1: WAV. Only the
    // block runner encodes them.
    int32_t flacLevel = -1;
};

// Owned by the main window (or the command line) for its whole life. Destroying it releases the
// job, which deletes the partial outputs of a task still being converted.
struct TaskTable {
    TaskRecord tasks[MAX_TASKS];
    ConversionJob job;
    EngineOptions options;

    TaskTable();
    ~TaskTable();
    TaskTable(const TaskTable&) = delete;
    TaskTable& operator=(const TaskTable&) = delete;
};

// True for a slot index 0..29.
inline bool IsTaskIndex(int index) { return index >= 0 && index < MAX_TASKS; }

// Gives the table the command line's rules (EngineOptions) for the tasks it loads, describes and
// converts from then on; the window keeps the defaults. False (nothing changes) while a batch
// runs: its tasks go on under the rules they started with.
bool SetReadRules(TaskTable& table, const EngineOptions& rules);

// The layout task `index` is read and split in: the rules' layout, or else the task's own.
int32_t TaskLayout(const TaskTable& table, int index);

// Removes the task in slot `index`, moves the later slots up and zeroes slot 29.
// False for an index outside 0..29.
bool RemoveTask(TaskTable& table, int index);

// Makes `member` the last chain member to convert and recomputes totalDataBytes.
// Nothing changes for a bad index or a member outside 0..chainLength-1.
void SelectLastMember(TaskTable& table, int index, int member);

// Stores the output base (one trailing ".wav" removed, any case), clears done and error, and flags
// ERR_OUTPUT_IN_USE when another of the first `count` tasks has the same base.
// False for a bad index or a path of more than 999 characters (nothing changes then).
bool SetTaskOutput(TaskTable& table, int index, const char* path, int count);
