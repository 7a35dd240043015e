#include "OffloadGuard.h"

#include "EngineConvert.h"
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "FolderInputs.h"
#include "PathQueries.h"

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

void OffloadGuard::StartContext(const TaskTable& table, int index) {
    m_current = std::make_unique<TaskState>();
    TaskContext& task = m_current->context;
    task.run = &m_run;
    task.table = &table;
    task.index = index;
    const size_t k = static_cast<size_t>(index);
    if (m_lists != nullptr && k < m_lists->size() && !(*m_lists)[k].outputs.empty()) {
        task.list = &(*m_lists)[k];
    }
    task.folderToMake = k < m_folders.size() ? m_folders[k] : "";
    task.foldersCreated = &m_foldersCreated;
    // Nothing of the task before may pass for this one's: a task not run hashes its files.
    task.written = &m_current->written;
    task.read = &m_current->read;
    task.picture = &m_current->picture;
    ListDestinations(task, table, index);
}

TaskContext& OffloadGuard::ContextOf(const TaskTable& table, int index) {
    {
        std::lock_guard<std::mutex> hold(m_asideLock);
        if (m_aside && m_aside->context.table == &table && m_aside->context.index == index) {
            return m_aside->context;
        }
    }
    if (!m_current || m_current->context.table != &table || m_current->context.index != index) {
        StartContext(table, index);
    }
    return m_current->context;
}

// With several destinations each gets its own outputs, folders and earlier outputs; one alone
// keeps the task's base.
void OffloadGuard::ListDestinations(TaskContext& task, const TaskTable& table, int index) {
    const size_t k = static_cast<size_t>(index);
    const bool marked = m_leftOut != nullptr && k < m_leftOut->size();
    const std::vector<bool> leftOut = marked ? (*m_leftOut)[k] : std::vector<bool>();
    const size_t count = m_run.destinations.size() > 1 ? m_run.destinations.size() : 1;
    task.destinations.assign(count, Destination());
    const std::string& base = m_run.destinationBase;
    for (size_t d = 0; d < count; ++d) {
        Destination& destination = task.destinations[d];
        if (count == 1) {
            destination.named =
                ListTaskOutputs(table, index, task.list, destination.outputs, leftOut);
            destination.folderToMake = task.folderToMake;
            continue;
        }
        const std::string& root = m_run.destinationRoots[d];
        destination.named =
            ListTaskOutputs(table, index, task.list, destination.outputs, leftOut, base, root);
        destination.outputFolder =
            FolderPart(PathInDestination(table.tasks[index].outputBase, base, root));
        destination.folderToMake = PathInDestination(task.folderToMake, base, root);
    }
    task.folderToMake.clear();
}

// The outputs are written under temporary names unless a step asks otherwise; the request goes
// to the job only when the task is let go, with the destinations still going. The run flushes
// the outputs itself, on its finisher, before their renames (FlushOutputs).
std::string OffloadGuard::BeforeTask(TaskTable& table, int index) {
    StartContext(table, index);
    TaskContext& task = m_current->context;
    task.request.outputs = task.list;
    task.request.write = OutputWrite::TEMPORARY;
    task.request.flushByCaller = true;
    task.request.peakEnough = task.list != nullptr ? task.list->peakEnough : 0;
    for (const TaskStep& step : TaskSteps()) {
        if (step.before == nullptr) {
            continue;
        }
        if (!step.eachDestination) {
            if (!AnyIn(task, DestinationState::GOING)) {
                continue;  // the task is ready or refused in every destination
            }
            std::string refusal;
            if (step.before(task, refusal) == StepResult::FAILED) {
                return refusal;
            }
            continue;
        }
        for (size_t d = 0; d < task.destinations.size(); ++d) {
            Destination& destination = task.destinations[d];
            if (destination.state != DestinationState::GOING) {
                continue;
            }
            SwapDestination(task, d);
            std::string refusal;
            const StepResult result = step.before(task, refusal);
            SwapDestination(task, d);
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
    if (AnyIn(task, DestinationState::FAILED) && !AnyIn(task, DestinationState::GOING) &&
        !AnyIn(task, DestinationState::COMPARING)) {
        return FailuresText(task);  // a destination converted earlier stays as it is
    }
    if (task.destinations.size() > 1 && AnyIn(task, DestinationState::GOING)) {
        task.request.write = OutputWrite::TEMPORARY;
        task.request.destinationBase = m_run.destinationBase;
        for (size_t d = 0; d < task.destinations.size(); ++d) {
            if (task.destinations[d].state == DestinationState::GOING) {
                task.request.destinations.push_back(m_run.destinationRoots[d]);
                m_current->requested.push_back(d);
            }
        }
    }
    SetTaskRequest(table, task.request);
    return "";
}

bool OffloadGuard::ConvertedEarlier(const TaskTable& table, int index, std::string& doneText) {
    const TaskContext& task = ContextOf(table, index);
    if (AnyIn(task, DestinationState::GOING) || AnyIn(task, DestinationState::COMPARING)) {
        return false;
    }
    doneText = TaskText(task);
    return true;
}

// Everything the steps after the task read of the job is taken now, before the job moves on: the
// result, with what failed in each destination the engine wrote, and the open outputs.
bool OffloadGuard::TaskConverted(TaskTable& table, int index) {
    TaskContext& task = ContextOf(table, index);
    task.result = GetTaskResult(table);
    task.conversion.converted = task.result.samplesConverted;
    task.conversion.outputs = task.result.conversion;
    task.finished = TakeFinishedOutputs(table.job);
    const std::vector<size_t>& requested = m_current->requested;
    for (size_t e = 0; e < requested.size() && e < task.result.destinationErrors.size(); ++e) {
        if (task.result.destinationErrors[e] != 0) {
            Destination& destination = task.destinations[requested[e]];
            destination.state = DestinationState::FAILED;
            char text[FAILURE_TEXT_CAPACITY];
            FormatFailure(task.result.destinationErrors[e], task.result.destinationFailures[e],
                          text);
            destination.text = text;
        }
    }
    m_asideNames.clear();
    for (const Destination& destination : task.destinations) {
        for (const TaskOutputFile& output : destination.outputs) {
            m_asideNames.push_back(FileNamePart(output.path.c_str()));
            m_asideNames.push_back(FileNamePart(output.temporary.c_str()));
        }
    }
    std::lock_guard<std::mutex> hold(m_asideLock);
    m_aside = std::move(m_current);
    return true;
}

// Compared by file name alone, whatever the folder or destination: a name met in another folder
// only makes this task wait for the one aside to end, which costs nothing but the overlap.
bool OffloadGuard::MeetsTaskAside(const TaskTable& table, int index) {
    std::vector<TaskOutputFile> outputs;
    const size_t k = static_cast<size_t>(index);
    const OutputList* list =
        m_lists != nullptr && k < m_lists->size() && !(*m_lists)[k].outputs.empty() ? &(*m_lists)[k]
                                                                                    : nullptr;
    ListTaskOutputs(table, index, list, outputs);
    for (const TaskOutputFile& output : outputs) {
        const std::string name = FileNamePart(output.path.c_str());
        const std::string temporary = FileNamePart(output.temporary.c_str());
        for (const std::string& aside : m_asideNames) {
            if (aside == name || aside == temporary) {
                return true;
            }
        }
    }
    return false;
}

bool OffloadGuard::AfterTask(const TaskTable& table, int index, std::string& doneText) {
    TaskContext& task = ContextOf(table, index);
    for (Destination& destination : task.destinations) {
        if (destination.state == DestinationState::GOING ||
            destination.state == DestinationState::COMPARING) {
            destination.text = doneText;
        }
    }
    for (const TaskStep& step : TaskSteps()) {
        if (step.after == nullptr) {
            continue;
        }
        for (size_t d = 0; d < task.destinations.size(); ++d) {
            Destination& destination = task.destinations[d];
            if (destination.state != DestinationState::GOING &&
                destination.state != DestinationState::COMPARING) {
                continue;
            }
            SwapDestination(task, d);
            const StepResult stepResult = step.after(task, destination.text);
            SwapDestination(task, d);
            if (stepResult == StepResult::FAILED) {
                destination.state = DestinationState::FAILED;
            } else if (stepResult == StepResult::ENOUGH) {
                destination.state = DestinationState::EARLIER;  // it stands: no more steps
            }
        }
    }
    for (Destination& destination : task.destinations) {
        if (destination.state == DestinationState::GOING ||
            destination.state == DestinationState::COMPARING) {
            destination.state = DestinationState::DONE;
        }
    }
    doneText = TaskText(task);
    return !AnyIn(task, DestinationState::FAILED);
}

// A task that never came before the steps (a mismatch fails on its own) ends with a context of
// its own. A step for each destination is told of each with its own text. The holds of its
// outputs go last: after their renames, or after their deletes.
void OffloadGuard::TaskEnded(const TaskTable& table, int index, const std::string& text,
                             bool failed) {
    TaskContext& task = ContextOf(table, index);
    // Where the task failed: a destination's own failure, and where it never came to its steps
    // after the task (it failed whole, or was stopped) the task's.
    auto failedIn = [&](const Destination& destination) {
        return destination.state == DestinationState::FAILED ||
               (failed && (destination.state == DestinationState::GOING ||
                           destination.state == DestinationState::COMPARING));
    };
    m_failedIn.resize(task.destinations.size(), 0);
    for (size_t d = 0; d < task.destinations.size(); ++d) {
        m_failedIn[d] += failedIn(task.destinations[d]) ? 1 : 0;
    }
    for (const TaskStep& step : TaskSteps()) {
        if (step.ended == nullptr) {
            continue;
        }
        if (!step.eachDestination || task.destinations.size() == 1) {
            SwapDestination(task, 0);
            step.ended(task, text, failed);
            SwapDestination(task, 0);
            continue;
        }
        for (size_t d = 0; d < task.destinations.size(); ++d) {
            const Destination& destination = task.destinations[d];
            const bool own = destination.state == DestinationState::FAILED;
            SwapDestination(task, d);
            step.ended(task, own && !destination.text.empty() ? destination.text : text,
                       failedIn(destination));
            SwapDestination(task, d);
        }
    }
    for (FinishedOutput& output : task.finished) {
        FileClose(output.file);  // open still when a step before the flush ended the task
        FileClose(output.hold);
    }
    task.finished.clear();
    std::unique_ptr<TaskState> ended;  // freed outside the lock
    {
        std::lock_guard<std::mutex> hold(m_asideLock);
        if (m_aside && &m_aside->context == &task) {
            ended = std::move(m_aside);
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
