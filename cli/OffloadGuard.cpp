#include "OffloadGuard.h"

#include "EngineConvert.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "FolderInputs.h"
#include "PathQueries.h"

void OffloadGuard::StartContext(const TaskTable& table, int index) {
    m_task = TaskContext();
    m_task.run = &m_run;
    m_task.table = &table;
    m_task.index = index;
    const size_t k = static_cast<size_t>(index);
    if (m_lists != nullptr && k < m_lists->size() && !(*m_lists)[k].outputs.empty()) {
        m_task.list = &(*m_lists)[k];
    }
    m_task.folderToMake = k < m_folders.size() ? m_folders[k] : "";
    m_requested.clear();
    m_task.foldersCreated = &m_foldersCreated;
    m_task.written = &m_written;
    m_task.read = &m_read;
    // Nothing of the task before may pass for this one's: a task not run hashes its files.
    m_written.StartTask();
    m_read.StartTask();
}

namespace {

using Destination = TaskContext::Destination;

// Gives the step destination `d`'s own fields, keeping the ones given before in their place:
// called again with the same `d`, it gives them back.
void SwapDestination(TaskContext& task, size_t d) {
    Destination& own = task.destinations[d];
    std::swap(task.outputs, own.outputs);
    std::swap(task.named, own.named);
    std::swap(task.earlier, own.earlier);
    std::swap(task.earlierText, own.earlierText);
    std::swap(task.verified, own.verified);
    std::swap(task.folderToMake, own.folderToMake);
    std::swap(task.outputFolder, own.outputFolder);
    task.destination = d;
}

bool AnyIn(const TaskContext& task, DestinationState state) {
    for (const Destination& destination : task.destinations) {
        if (destination.state == state) {
            return true;
        }
    }
    return false;
}

// "/mnt/b: not enough space ...; /mnt/c: ..." for the destinations that failed; with one
// destination its reason alone.
std::string FailuresText(const TaskContext& task) {
    if (task.destinations.size() == 1) {
        return task.destinations.front().text;
    }
    std::string text;
    for (size_t d = 0; d < task.destinations.size(); ++d) {
        if (task.destinations[d].state == DestinationState::FAILED) {
            text += (text.empty() ? "" : "; ") + task.run->destinations[d] + ": " +
                    task.destinations[d].text;
        }
    }
    return text;
}

// The task's line with several destinations: the text of the first one that has the task, and
// for each other one what differs there (its failure, or a text of its own).
std::string TaskText(const TaskContext& task) {
    if (task.destinations.size() == 1) {
        return task.destinations.front().text;
    }
    std::string main;
    for (const Destination& destination : task.destinations) {
        if (destination.state != DestinationState::FAILED) {
            main = destination.text;
            break;
        }
    }
    std::string text = main;
    for (size_t d = 0; d < task.destinations.size(); ++d) {
        const Destination& destination = task.destinations[d];
        const std::string& shown = task.run->destinations[d];
        if (destination.state == DestinationState::FAILED) {
            text += " Failed in " + shown + ": " + destination.text + ".";
        } else if (destination.text != main) {
            text += " In " + shown + ": " + destination.text;
        }
    }
    return text;
}

}  // namespace

// With several destinations each gets its own outputs, folders and earlier outputs; one alone
// keeps the task's base.
void OffloadGuard::ListDestinations(const TaskTable& table, int index) {
    const size_t k = static_cast<size_t>(index);
    const bool marked = m_leftOut != nullptr && k < m_leftOut->size();
    const std::vector<bool> leftOut = marked ? (*m_leftOut)[k] : std::vector<bool>();
    const size_t count = m_run.destinations.size() > 1 ? m_run.destinations.size() : 1;
    m_task.destinations.assign(count, Destination());
    const std::string& base = m_run.destinationBase;
    for (size_t d = 0; d < count; ++d) {
        Destination& destination = m_task.destinations[d];
        if (count == 1) {
            destination.named =
                ListTaskOutputs(table, index, m_task.list, destination.outputs, leftOut);
            destination.folderToMake = m_task.folderToMake;
            continue;
        }
        const std::string& root = m_run.destinationRoots[d];
        destination.named =
            ListTaskOutputs(table, index, m_task.list, destination.outputs, leftOut, base, root);
        destination.outputFolder =
            FolderPart(PathInDestination(table.tasks[index].outputBase, base, root));
        destination.folderToMake = PathInDestination(m_task.folderToMake, base, root);
    }
    m_task.folderToMake.clear();
}

// The outputs are written under temporary names unless a step asks otherwise; the request goes
// to the job only when the task is let go, with the destinations still going.
std::string OffloadGuard::BeforeTask(TaskTable& table, int index) {
    StartContext(table, index);
    m_task.request.outputs = m_task.list;
    m_task.request.write = OutputWrite::TEMPORARY;
    m_task.request.peakEnough = m_task.list != nullptr ? m_task.list->peakEnough : 0;
    ListDestinations(table, index);
    for (const TaskStep& step : TaskSteps()) {
        if (step.before == nullptr) {
            continue;
        }
        if (!step.eachDestination) {
            if (!AnyIn(m_task, DestinationState::GOING)) {
                continue;  // the task is ready or refused in every destination
            }
            std::string refusal;
            if (step.before(m_task, refusal) == StepResult::FAILED) {
                return refusal;
            }
            continue;
        }
        for (size_t d = 0; d < m_task.destinations.size(); ++d) {
            Destination& destination = m_task.destinations[d];
            if (destination.state != DestinationState::GOING) {
                continue;
            }
            SwapDestination(m_task, d);
            std::string refusal;
            const StepResult result = step.before(m_task, refusal);
            SwapDestination(m_task, d);
            if (result == StepResult::FAILED) {
                destination.state = DestinationState::FAILED;
                destination.text = refusal;
            } else if (result == StepResult::ENOUGH) {
                destination.state = destination.earlierText.empty() ? DestinationState::COMPARING
                                                                    : DestinationState::EARLIER;
                destination.text = destination.earlierText;
            }
        }
    }
    if (AnyIn(m_task, DestinationState::FAILED) && !AnyIn(m_task, DestinationState::GOING) &&
        !AnyIn(m_task, DestinationState::COMPARING)) {
        return FailuresText(m_task);  // a destination converted earlier stays as it is
    }
    if (m_task.destinations.size() > 1 && AnyIn(m_task, DestinationState::GOING)) {
        m_task.request.write = OutputWrite::TEMPORARY;
        m_task.request.destinationBase = m_run.destinationBase;
        for (size_t d = 0; d < m_task.destinations.size(); ++d) {
            if (m_task.destinations[d].state == DestinationState::GOING) {
                m_task.request.destinations.push_back(m_run.destinationRoots[d]);
                m_requested.push_back(d);
            }
        }
    }
    SetTaskRequest(table, m_task.request);
    return "";
}

bool OffloadGuard::ConvertedEarlier(const TaskTable&, int, std::string& doneText) {
    if (AnyIn(m_task, DestinationState::GOING) || AnyIn(m_task, DestinationState::COMPARING)) {
        return false;
    }
    doneText = TaskText(m_task);
    return true;
}

bool OffloadGuard::AfterTask(const TaskTable& table, int, std::string& doneText) {
    const TaskResult result = GetTaskResult(table);
    m_task.conversion.converted = result.samplesConverted;
    m_task.conversion.outputs = result.conversion;
    // The destinations the engine wrote that failed there.
    for (size_t e = 0; e < m_requested.size() && e < result.destinationErrors.size(); ++e) {
        if (result.destinationErrors[e] != 0) {
            Destination& destination = m_task.destinations[m_requested[e]];
            destination.state = DestinationState::FAILED;
            char text[FAILURE_TEXT_CAPACITY];
            FormatFailure(result.destinationErrors[e], result.destinationFailures[e], text);
            destination.text = text;
        }
    }
    for (Destination& destination : m_task.destinations) {
        if (destination.state == DestinationState::GOING ||
            destination.state == DestinationState::COMPARING) {
            destination.text = doneText;
        }
    }
    for (const TaskStep& step : TaskSteps()) {
        if (step.after == nullptr) {
            continue;
        }
        for (size_t d = 0; d < m_task.destinations.size(); ++d) {
            Destination& destination = m_task.destinations[d];
            if (destination.state != DestinationState::GOING &&
                destination.state != DestinationState::COMPARING) {
                continue;
            }
            SwapDestination(m_task, d);
            const StepResult stepResult = step.after(m_task, destination.text);
            SwapDestination(m_task, d);
            if (stepResult == StepResult::FAILED) {
                destination.state = DestinationState::FAILED;
            } else if (stepResult == StepResult::ENOUGH) {
                destination.state = DestinationState::EARLIER;  // it stands: no more steps
            }
        }
    }
    for (Destination& destination : m_task.destinations) {
        if (destination.state == DestinationState::GOING ||
            destination.state == DestinationState::COMPARING) {
            destination.state = DestinationState::DONE;
        }
    }
    doneText = TaskText(m_task);
    return !AnyIn(m_task, DestinationState::FAILED);
}

// A task that never came before the steps (a mismatch fails on its own) ends with a context of
// its own. A step for each destination is told of each with its own text.
void OffloadGuard::TaskEnded(const TaskTable& table, int index, const std::string& text,
                             bool failed) {
    if (m_task.table != &table || m_task.index != index) {
        StartContext(table, index);
        ListDestinations(table, index);
    }
    // Where the task failed: a destination's own failure, and where it never came to its steps
    // after the task (it failed whole, or was stopped) the task's.
    auto failedIn = [&](const Destination& destination) {
        return destination.state == DestinationState::FAILED ||
               (failed && (destination.state == DestinationState::GOING ||
                           destination.state == DestinationState::COMPARING));
    };
    m_failedIn.resize(m_task.destinations.size(), 0);
    for (size_t d = 0; d < m_task.destinations.size(); ++d) {
        m_failedIn[d] += failedIn(m_task.destinations[d]) ? 1 : 0;
    }
    for (const TaskStep& step : TaskSteps()) {
        if (step.ended == nullptr) {
            continue;
        }
        if (!step.eachDestination || m_task.destinations.size() == 1) {
            SwapDestination(m_task, 0);
            step.ended(m_task, text, failed);
            SwapDestination(m_task, 0);
            continue;
        }
        for (size_t d = 0; d < m_task.destinations.size(); ++d) {
            const Destination& destination = m_task.destinations[d];
            const bool own = destination.state == DestinationState::FAILED;
            SwapDestination(m_task, d);
            step.ended(m_task, own && !destination.text.empty() ? destination.text : text,
                       failedIn(destination));
            SwapDestination(m_task, d);
        }
    }
}

std::string OffloadGuard::DestinationFailuresText() const {
    std::string text;
    for (size_t d = 0; d < m_failedIn.size() && m_run.destinations.size() > 1; ++d) {
        if (m_failedIn[d] > 0) {
            text += (text.empty() ? "" : ", ") + std::to_string(m_failedIn[d]) + " in " +
                    m_run.destinations[d];
        }
    }
    return text;
}

void OffloadGuard::RemoveFoldersLeftEmpty() const {
    RemoveEmptyFolders(m_foldersCreated);
}
