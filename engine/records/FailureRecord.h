// What is known of a task's failure: the job's record of it (JobFailure, JobRecord.h) or a front
// end's copy of it. Said in words by FailureText.h.
#pragma once

#include <cstdint>

struct FailureRecord {
    const char* path = "";      // the file it failed on; empty: none named
    int32_t error = 0;          // the system's error number (FileLastError); 0: none given
    uint64_t missingBytes = 0;  // a member before the last that ended short: by how much
    // Two outputs of the task have the name `path` (one channel number twice in the iXML), so the
    // task's own first one made the creation fail; the command line finds this out.
    bool sharedName = false;
};
