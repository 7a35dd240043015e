// The walk over a task's data stream: the data bytes of chain members 0..lastMember one after the
// other, less the start skip (the bytes at the start of the stream that end the frame the file
// before the task began; they may run past the first member, and more, when members are short).
// The window's steps (block by block, member by member) and the command line's block runner
// (each block read where it lies) both take the members, their shares of the stream, the skip and
// the rule for a cut member from here.
#pragma once

#include <cstdint>

struct TaskRecord;
struct TaskTable;

// One member's share of the stream.
struct MemberSpan {
    uint64_t fileOffset = 0;   // of its first audio byte in its file, as its header scan found it
    uint64_t statedBytes = 0;  // data bytes its header states: the most it gives the stream
    uint64_t skipBytes = 0;    // of them, at its start, the start skip's share: read, not written
    uint64_t streamStart = 0;  // stream position (the skip left out) of its first byte written
};

// The span of chain member `member` of task `index`, whose audio starts at `fileOffset` of its
// file: from the stated sizes of members 0..member as their header scans left them (each scan
// refreshes its member's size) and the task's start skip (GetStartSkipBytes).
MemberSpan GetMemberSpan(const TaskTable& table, int index, int member, uint64_t fileOffset);

// The bytes of `span` the outputs get when its file holds `heldBytes` of data behind its header:
// the stated bytes, or those it holds when fewer (the last member only: see CutMemberMissingBytes),
// without the skip.
uint64_t SpanBytesWritten(const MemberSpan& span, uint64_t heldBytes);

// A member before the last one taken that ends short of its stated size is damaged (a cut copy):
// the next member's bytes would fill the gap and shift every channel from there on. Only the last
// member may end early, as a recorder that stopped abruptly leaves it. The bytes `member` lacks
// when its file holds `heldBytes` of data; 0 when it lacks none or may end early.
uint64_t CutMemberMissingBytes(const TaskRecord& task, int member, uint64_t heldBytes);

// Names chain member `member` of the current task as the file the task failed on, with the
// system's error of the file operation that has just failed.
void NoteFailedMember(TaskTable& table, int member);

// Names chain member `member` of the current task as the file the task failed on because it was
// cut: `missingBytes` short of its stated size, no system error.
void NoteCutMember(TaskTable& table, int member, uint64_t missingBytes);
