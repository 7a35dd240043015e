#include "MemberWalk.h"

#include "ChainMemberPath.h"
#include "JobRecord.h"
#include "RecordingStart.h"
#include "TaskTable.h"

MemberSpan GetMemberSpan(const TaskTable& table, int index, int member, uint64_t fileOffset) {
    const TaskRecord& task = table.tasks[index];
    MemberSpan span;
    span.fileOffset = fileOffset;
    // The skip is taken from each member in turn, as much of it as the member states; the
    // members before `member` are whole (a cut one fails the task), so their stated sizes hold.
    uint64_t skipLeft = GetStartSkipBytes(table, index);
    for (int m = 0; m <= member; ++m) {
        const uint64_t stated = task.memberDataBytes[m];
        const uint64_t skip = skipLeft < stated ? skipLeft : stated;
        if (m == member) {
            span.statedBytes = stated;
            span.skipBytes = skip;
        } else {
            span.streamStart += stated - skip;
            skipLeft -= skip;
        }
    }
    return span;
}

uint64_t SpanBytesWritten(const MemberSpan& span, uint64_t heldBytes) {
    const uint64_t taken = heldBytes < span.statedBytes ? heldBytes : span.statedBytes;
    return taken > span.skipBytes ? taken - span.skipBytes : 0;
}

uint64_t CutMemberMissingBytes(const TaskRecord& task, int member, uint64_t heldBytes) {
    const uint64_t stated = task.memberDataBytes[member];
    return member < task.lastMember && heldBytes < stated ? stated - heldBytes : 0;
}

namespace {

// Names member `member` of the current task as the file it failed on, with `error` (0: the
// system gave none) and the bytes the member lacks.
void NoteMemberFailure(TaskTable& table, int member, int32_t error, uint64_t missingBytes) {
    ConversionJob& job = table.job;
    char path[PATH_CAPACITY];
    if (member == 0) {
        NoteFailure(job, table.tasks[job.current].inputPath, error, missingBytes);
    } else if (BuildMemberPath(table, job.current, member, path)) {
        NoteFailure(job, path, error, missingBytes);
    }
}

}  // namespace

void NoteFailedMember(TaskTable& table, int member) {
    NoteMemberFailure(table, member, FileLastError(), 0);
}

void NoteCutMember(TaskTable& table, int member, uint64_t missingBytes) {
    NoteMemberFailure(table, member, 0, missingBytes);  // no system error: the file is short
}
