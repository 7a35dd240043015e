/*
 * Works out from the disk alone what an interrupted run left of one task's outputs. A first pass
 * over the temporary files ends the search as soon as another process holds one. A second pass
 * sorts the outputs into present and missing, and the mix decides the kind. EarlierFileOf asks the
 * disk again, so its answer is the place at the time of the call.
 */
#include "ContinueRun.h"

#include "EngineIo.h"
#include "FinalNames.h"

EarlierFindings FindEarlierOutputs(const std::vector<TaskOutputFile>& outputs) {
    EarlierFindings findings;
    std::vector<std::string> present;
    std::vector<std::string> missing;  // with no whole temporary file
    bool anyTemporary = false;
    // A file another run is writing is looked at no further: it may change at any moment.
    for (const TaskOutputFile& output : outputs) {
        if (FileNameExists(output.temporary.c_str()) &&
            FileInUseByOther(output.temporary.c_str())) {
            findings.kind = EarlierOutputs::IN_USE;
            findings.problem = InUseText(output.temporary);
            return findings;
        }
    }
    for (const TaskOutputFile& output : outputs) {
        // The final name is tested before the left-out mark, so a silent output that stands anyway
        // counts as present.
        if (FileNameExists(output.path.c_str())) {
            present.push_back(output.path);
        } else if (output.leftOut) {
            continue;  // silent: the earlier run left it out, as this one would
        } else if (FileNameExists(output.temporary.c_str())) {
            anyTemporary = true;
            if (!InspectOutputFile(output.temporary).whole) {
                missing.push_back(output.path + " (its temporary file " + output.temporary +
                                  " is not whole)");
            }
        } else {
            missing.push_back(output.path);
        }
    }
    // Tested before `missing`: with nothing under a final name, even damaged temporary files mean
    // a fresh conversion, as does an empty list. One final file, one whole temporary and one
    // absent output give BROKEN.
    if (present.empty()) {
        findings.kind = EarlierOutputs::NONE;
    } else if (!missing.empty()) {
        findings.kind = EarlierOutputs::BROKEN;
        std::string list;
        for (const std::string& name : missing) {
            list += (list.empty() ? "" : ", ") + name;
        }
        findings.problem = "an earlier run left only some of its outputs: " + present.front() +
                           (present.size() > 1 ? " and others stand" : " stands") +
                           ", missing " + list + "; nothing was changed";
    } else {
        findings.kind = anyTemporary ? EarlierOutputs::TO_FINISH : EarlierOutputs::ALL;
    }
    return findings;
}

std::string EarlierFileOf(const TaskOutputFile& output) {
    // With neither file there, this still returns the temporary name.
    return FileNameExists(output.path.c_str()) ? output.path : output.temporary;
}
