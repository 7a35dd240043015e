// --bits: the done line tells what converting the samples did ("24-bit, lossless." or the
// samples rounded and, per output, those clipped).
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "TaskSteps.h"

namespace {

// An output's name in the sentence: its first channel's track name (the one --names gave, else
// the recording's), or its file's name where it has none.
std::string OutputName(const TaskContext& task, size_t k) {
    const TaskOutputFile& output = task.outputs[k];
    const size_t channel = static_cast<size_t>(output.channel);
    if (task.list != nullptr && channel < task.list->names.size() &&
        !task.list->names[channel].empty()) {
        return task.list->names[channel];
    }
    const TaskRecord& record = task.table->tasks[task.index];
    if (record.trackNamesValid && record.trackName[channel][0] != '\0') {
        return record.trackName[channel];
    }
    const size_t slash = output.path.find_last_of("/\\");
    return slash == std::string::npos ? output.path : output.path.substr(slash + 1);
}

}  // namespace

StepResult TellConversion(TaskContext& task, std::string& text) {
    if (!task.conversion.converted) {
        return StepResult::NEXT;
    }
    std::vector<std::string> names;
    for (size_t k = 0; k < task.outputs.size(); ++k) {
        names.push_back(OutputName(task, k));
    }
    const OutputSamples samples =
        OutputSamplesOf(task.table->tasks[task.index], task.table->options);
    text += ConversionDoneText(samples, task.conversion, names);
    return StepResult::NEXT;
}
