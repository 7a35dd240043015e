#include "OffloadGuard.h"

#include "EngineConvert.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "FolderInputs.h"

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
    m_task.foldersCreated = &m_foldersCreated;
    m_task.written = &m_written;
    m_task.read = &m_read;
    // Nothing of the task before may pass for this one's: a task not run hashes its files.
    m_written.StartTask();
    m_read.StartTask();
}

// The outputs are written under temporary names unless a step asks otherwise; the request goes
// to the job only when the task is let go.
std::string OffloadGuard::BeforeTask(TaskTable& table, int index) {
    StartContext(table, index);
    m_task.request.outputs = m_task.list;
    m_task.request.write = OutputWrite::TEMPORARY;
    m_task.request.peakEnough = m_task.list != nullptr ? m_task.list->peakEnough : 0;
    const size_t k = static_cast<size_t>(index);
    const bool marked = m_leftOut != nullptr && k < m_leftOut->size();
    m_task.named = ListTaskOutputs(table, index, m_task.list, m_task.outputs,
                                   marked ? (*m_leftOut)[k] : std::vector<bool>());
    for (const TaskStep& step : TaskSteps()) {
        if (step.before == nullptr) {
            continue;
        }
        std::string refusal;
        const StepResult result = step.before(m_task, refusal);
        if (result == StepResult::FAILED) {
            return refusal;
        }
        if (result == StepResult::ENOUGH) {
            break;
        }
    }
    SetTaskRequest(table, m_task.request);
    return "";
}

bool OffloadGuard::ConvertedEarlier(const TaskTable&, int, std::string& doneText) {
    doneText = m_task.earlierText;
    return !m_task.earlierText.empty();
}

bool OffloadGuard::AfterTask(const TaskTable& table, int, std::string& doneText) {
    const TaskResult result = GetTaskResult(table);
    m_task.conversion.converted = result.samplesConverted;
    m_task.conversion.outputs = result.conversion;
    for (const TaskStep& step : TaskSteps()) {
        if (step.after == nullptr) {
            continue;
        }
        const StepResult result = step.after(m_task, doneText);
        if (result != StepResult::NEXT) {
            return result == StepResult::ENOUGH;
        }
    }
    return true;
}

// A task that never came before the steps (a mismatch fails on its own) ends with a context of
// its own.
void OffloadGuard::TaskEnded(const TaskTable& table, int index, const std::string& text,
                             bool failed) {
    if (m_task.table != &table || m_task.index != index) {
        StartContext(table, index);
    }
    for (const TaskStep& step : TaskSteps()) {
        if (step.ended != nullptr) {
            step.ended(m_task, text, failed);
        }
    }
}

void OffloadGuard::RemoveFoldersLeftEmpty() const {
    RemoveEmptyFolders(m_foldersCreated);
}
