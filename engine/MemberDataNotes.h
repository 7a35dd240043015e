// What a member's header says about its data beyond the size the scanner stores: a size the
// recorder never wrote, a 24-bit size that is no whole number of samples, a file shorter than
// its stated size. The conversion relies on the first; the texts warn of all three.
#pragma once

#include <cstdint>

#include "FileAccess.h"

struct TaskTable;

// True when a data chunk that states 0 bytes is followed by audio, not by a chunk: the bytes at
// `dataOffset` are no chunk header (four printable ASCII characters and a size that fits in the
// rest of the file). `audioBytes` then receives the bytes from there to the end of the file.
// `block` holds the file's first `validBytes` bytes, read from its start; when the 8 bytes are not
// in it they are read from the file, whose position is then left at `validBytes`.
bool DataRunsToFileEnd(FileHandle file, const uint8_t* block, uint32_t validBytes,
                       uint64_t dataOffset, uint64_t* audioBytes);

// After the scan has accepted `member` from `block` (as above): a header that still states
// 0 data bytes with audio behind it, as a recorder that lost power leaves it, has its data run to
// the end of the file. Sets memberDataBytes (24-bit: whole samples; at most 4 GiB - 1 unless the
// table's readAnyWriter option is on) and
// memberSizeUnstated of the member.
void SizeUnstatedData(TaskTable& table, int index, int member, FileHandle file,
                      const uint8_t* block, uint32_t validBytes, uint64_t dataOffset);

// Notes in memberBytesMissing how many of the member's stated data bytes its file lacks.
void NoteMemberLength(TaskTable& table, int index, int member, FileHandle file,
                      uint64_t dataOffset);

enum MemberNoteKind : int32_t {
    NOTE_UNSTATED_SIZE = 0,    // any member taken: its size came from the file's length
    NOTE_PARTIAL_SAMPLES = 1,  // a member before the last one taken: 1 or 2 bytes skipped
    NOTE_SHORT_FILE = 2,       // a member before the last one taken: the run would fail on it
};

// Fills `text` (1000 bytes) with the note of `kind` for member `member` of the task when it
// applies to that member with the task's last member as it now stands; false (text empty) when not.
bool FormatMemberNote(const TaskTable& table, int index, int member, int kind, char* text);
