#include "OffloadGuard.h"

#include "EngineConvert.h"
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "FolderInputs.h"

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

// The outputs are written under temporary names unless a step asks otherwise; the request goes
// to the job only when the task is let go.
// The run flushes the outputs itself, on its finisher, before their renames (FlushOutputs).
std::string OffloadGuard::BeforeTask(TaskTable& table, int index) {
    StartContext(table, index);
    TaskContext& task = m_current->context;
    task.request.outputs = task.list;
    task.request.write = OutputWrite::TEMPORARY;
    task.request.flushByCaller = true;
    task.request.peakEnough = task.list != nullptr ? task.list->peakEnough : 0;
    const size_t k = static_cast<size_t>(index);
    const bool marked = m_leftOut != nullptr && k < m_leftOut->size();
    task.named = ListTaskOutputs(table, index, task.list, task.outputs,
                                 marked ? (*m_leftOut)[k] : std::vector<bool>());
    for (const TaskStep& step : TaskSteps()) {
        if (step.before == nullptr) {
            continue;
        }
        std::string refusal;
        const StepResult result = step.before(task, refusal);
        if (result == StepResult::FAILED) {
            return refusal;
        }
        if (result == StepResult::ENOUGH) {
            break;
        }
    }
    SetTaskRequest(table, task.request);
    return "";
}

bool OffloadGuard::ConvertedEarlier(const TaskTable& table, int index, std::string& doneText) {
    doneText = ContextOf(table, index).earlierText;
    return !doneText.empty();
}

// Everything the steps after the task read of the job is taken now, before the job moves on.
bool OffloadGuard::TaskConverted(TaskTable& table, int index) {
    TaskContext& task = ContextOf(table, index);
    task.result = GetTaskResult(table);
    task.conversion.converted = task.result.samplesConverted;
    task.conversion.outputs = task.result.conversion;
    task.finished = TakeFinishedOutputs(table.job);
    m_asideNames.clear();
    for (const TaskOutputFile& output : task.outputs) {
        m_asideNames.push_back(output.path);
        m_asideNames.push_back(output.temporary);
    }
    std::lock_guard<std::mutex> hold(m_asideLock);
    m_aside = std::move(m_current);
    return true;
}

bool OffloadGuard::MeetsTaskAside(const TaskTable& table, int index) {
    std::vector<TaskOutputFile> outputs;
    const size_t k = static_cast<size_t>(index);
    const OutputList* list =
        m_lists != nullptr && k < m_lists->size() && !(*m_lists)[k].outputs.empty() ? &(*m_lists)[k]
                                                                                    : nullptr;
    ListTaskOutputs(table, index, list, outputs);
    for (const TaskOutputFile& output : outputs) {
        for (const std::string& name : m_asideNames) {
            if (name == output.path || name == output.temporary) {
                return true;
            }
        }
    }
    return false;
}

bool OffloadGuard::AfterTask(const TaskTable& table, int index, std::string& doneText) {
    TaskContext& task = ContextOf(table, index);
    for (const TaskStep& step : TaskSteps()) {
        if (step.after == nullptr) {
            continue;
        }
        const StepResult result = step.after(task, doneText);
        if (result != StepResult::NEXT) {
            return result == StepResult::ENOUGH;
        }
    }
    return true;
}

// A task that never came before the steps (a mismatch fails on its own) ends with a context of
// its own. The holds of its outputs go last: after their renames, or after their deletes.
void OffloadGuard::TaskEnded(const TaskTable& table, int index, const std::string& text,
                             bool failed) {
    TaskContext& task = ContextOf(table, index);
    for (const TaskStep& step : TaskSteps()) {
        if (step.ended != nullptr) {
            step.ended(task, text, failed);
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

void OffloadGuard::RemoveFoldersLeftEmpty() const {
    RemoveEmptyFolders(m_foldersCreated);
}
