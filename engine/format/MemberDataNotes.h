// What a member's header says about its data beyond the size the scanner stores: a size the
// recorder never wrote, a 24-bit size that is no whole number of samples, a file shorter than
// its stated size. The conversion relies on the first; the texts warn of all three.
#pragma once

#include <cstdint>

#include "FileAccess.h"

struct TaskTable;

// True when the data chunk's size field (`statedBytes`, as resolved by ds64 when `ds64`) is no
// size its file holds, so that its audio runs from `dataOffset` to the end of the file;
// `audioBytes` then receives those bytes. A recorder writes the size when it closes the file: until
// then it stands at 0, and a writer to a pipe leaves 0xFFFFFFFF in a RIFF file. A 0 is a stated
// empty take only when what follows it is nothing or a well-formed run of chunks that ends at the
// end of the file; a RIFF 0xFFFFFFFF is the size it states only when the file holds that many
// bytes and nothing or such a run behind them. `block` holds the file's first `validBytes` bytes,
// read from its start; chunk headers beyond it are read from the file, whose position is then left
// at `validBytes`.
bool UnstatedDataBytes(FileHandle file, const uint8_t* block, uint32_t validBytes,
                       uint64_t dataOffset, uint64_t statedBytes, bool ds64,
                       uint64_t* audioBytes);

// After the scan has accepted `member` from `block` (as above; `ds64`: its sizes came from a ds64
// chunk): a size the header does not state (UnstatedDataBytes) has its data run to the end of the
// file. Sets memberDataBytes (24-bit: whole samples; at most 4 GiB - 1 unless the table's
// readAnyWriter option is on), memberBytesDropped and memberSizeUnstated of the member.
void SizeUnstatedData(TaskTable& table, int index, int member, FileHandle file,
                      const uint8_t* block, uint32_t validBytes, uint64_t dataOffset,
                      bool ds64 = false);

// Notes in memberBytesMissing how many of the member's stated data bytes its file lacks.
void NoteMemberLength(TaskTable& table, int index, int member, FileHandle file,
                      uint64_t dataOffset);

