#include "FinalOutputNames.h"

#include <cerrno>

#include "FileAccess.h"
#include "TemporaryNames.h"

int32_t NameTakenError() {
#ifdef _WIN32
    return 80;  // ERROR_FILE_EXISTS
#else
    return EEXIST;
#endif
}

// A temporary file of the task's own name is what an interrupted run of this task left: no other
// task writes under it, so it goes. One still open elsewhere cannot be deleted on Windows (the
// outputs are opened without delete sharing); the task then fails naming it and leaves it alone.
bool ClearOutputNames(ConversionJob& job, const std::vector<int32_t>& firsts) {
    for (int32_t i : firsts) {
        job.temporaryPath[i] = TemporaryOutputPath(job.outputPath[i]);
        if (job.temporaryPath[i].empty()) {
            NoteFailure(job, job.outputPath[i], 0);
            return false;
        }
        if (FileNameExists(job.outputPath[i])) {
            NoteFailure(job, job.outputPath[i], NameTakenError());
            return false;
        }
        const char* temporary = job.temporaryPath[i].c_str();
        if (FileNameExists(temporary) && !FileDelete(temporary)) {
            NoteFailedFile(job, temporary);
            return false;
        }
    }
    return true;
}

bool GiveOutputsFinalNames(ConversionJob& job, const std::vector<int32_t>& firsts) {
    for (size_t k = 0; k < firsts.size(); ++k) {
        const int32_t i = firsts[k];
        const char* temporary = job.temporaryPath[i].c_str();
        // Windows keeps the hidden mark across a rename: it goes first, so no final name is hidden.
        FileSetHidden(temporary, false);
        if (FileRenameNew(temporary, job.outputPath[i])) {
            continue;
        }
        const int32_t error = FileLastError();
        // Taken during the run: nothing is replaced, and the text says the name is taken.
        NoteFailure(job, job.outputPath[i],
                    FileNameExists(job.outputPath[i]) ? NameTakenError() : error);
        for (size_t j = 0; j < firsts.size(); ++j) {
            const int32_t other = firsts[j];
            FileDelete(j < k ? job.outputPath[other] : job.temporaryPath[other].c_str());
        }
        return false;
    }
    return true;
}
