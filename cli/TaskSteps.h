// The command line's work around each task of a run, as one ordered list of steps (TaskSteps.cpp):
// what an earlier run left (--continue), the free space, the final names free and the mirrored
// folder before the task; after it its outputs flushed to the device, its silent outputs left out
// (--skip-silent), the read-back (--verify) and the final names; when it has ended, its record
// (--report) or its part of the page (--report FILE.html), whose level picture it asks for first.
// Each step gets the task's context and nothing else. The steps after a converted task run on the
// run's finisher (TaskFinisher.h) while the next task is converted: they read the task's context,
// never the job.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ContinueRun.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "TaskOutputFiles.h"

class CardCopies;
class CardTaskReads;
class HtmlRunPage;
struct LevelColumns;
class RunHashLists;
class ReadInputs;
class RunReport;
class WrittenAudio;
struct OutputList;
struct TaskTable;

// What the run asked for, the same for every task.
struct RunSteps {
    bool spaceCheck = true;       // off with --no-space-check
    bool verify = false;          // --verify
    bool continueRun = false;     // --continue
    RunReport* report = nullptr;  // --report (not owned); null: none
    HtmlRunPage* page = nullptr;  // --report FILE.html (not owned); null: none
    // Several destinations (-o given more than once): each folder as given, and what takes the
    // place of `destinationBase`, the start of every task's output base, in each (TaskRequest.h).
    // Empty: the one destination of each task's base.
    std::vector<std::string> destinations;
    std::vector<std::string> destinationRoots;
    std::string destinationBase;
    CardCopies* originals = nullptr;    // --originals (not owned); null: none
    RunHashLists* hashLists = nullptr;  // --mhl (not owned); null: none
};

// Where one destination of a task stands.
enum class DestinationState {
    GOING,      // its outputs are written now
    EARLIER,    // an earlier run converted the task there (--continue): nothing to write
    COMPARING,  // converted there earlier; compared with what this run writes (--verify)
    DONE,       // its steps after the task let it stand
    FAILED,     // the task failed there, for the reason kept
};

// One task of the run as its steps see it and leave it for the next.
struct TaskContext {
    const RunSteps* run = nullptr;
    const TaskTable* table = nullptr;
    int index = 0;
    const OutputList* list = nullptr;                    // the chosen outputs; null: the layout's
    std::string folderToMake;                            // the mirrored sub-folder; empty: none
    std::string outputFolder;  // the destination's folder of the outputs; empty: the task's base's
    std::vector<std::string>* foldersCreated = nullptr;  // by the run, outermost first
    WrittenAudio* written = nullptr;  // what the task writes, for --verify and --report
    ReadInputs* read = nullptr;       // what the task reads, for --report
    TaskRequest request;                                 // what the engine is asked for the task
    std::vector<TaskOutputFile> outputs;  // the task's outputs, with those left out marked
    bool named = false;  // their paths fit; a path too long is the engine's failure to report
    // What an earlier run left of them (--continue): ALL or TO_FINISH with --verify run the task
    // into nothing and compare; NONE converts it now.
    EarlierOutputs earlier = EarlierOutputs::NONE;
    std::string earlierText;  // the text of a task converted earlier; empty: the task runs
    bool verified = false;    // the outputs were read back (or compared)
    SampleConversionResult conversion;  // what converting the samples did (--bits)
    TaskResult result;  // what the engine measured of the task, taken when its conversion ended
    // Its outputs as the engine handed them over, still open, for the first step after the task to
    // flush; their holds are closed once the task has ended.
    std::vector<FinishedOutput> finished;
    LevelColumns* picture = nullptr;  // the task's level picture (--report FILE.html), its own
    // What the task reads of the card's files, copied as it passes (--originals); its own, as
    // the task before may still be ending on the finisher. Null: nothing to copy.
    std::shared_ptr<CardTaskReads> originalsRead;
    // With several destinations: the one the step is given (its outputs, names, folders and
    // earlier outputs are in the fields above while it runs), each destination's own of those
    // fields while another's are given, and the space the destinations before it claim on each
    // file system (two on one count together).
    size_t destination = 0;
    struct Destination {
        DestinationState state = DestinationState::GOING;
        std::string text;  // its state text, or why it failed
        std::vector<TaskOutputFile> outputs;
        bool named = false;
        EarlierOutputs earlier = EarlierOutputs::NONE;
        std::string earlierText;
        bool verified = false;
        std::string folderToMake;
        std::string outputFolder;
    };
    std::vector<Destination> destinations;
    std::map<std::string, uint64_t> claimed;
};

enum class StepResult {
    NEXT,    // on to the next step
    ENOUGH,  // the task is ready (before it) or stands (after it): the steps after are not asked
    FAILED,  // refused (before it) or failed after all (after it), with the reason in `text`
};

// A step: what it does before the task creates its first file (`text`: the refusal), after the
// task has finished its outputs (`text`: the state text, perhaps added to, or the failure), and
// when the task has ended in any way (`text`: what was shown for it). Null: nothing then.
//
// A step for each destination is asked once per destination still going, with that one's
// outputs: what it refuses or fails fails the task there alone, while another one goes on. The
// other steps are asked once for the task.
struct TaskStep {
    StepResult (*before)(TaskContext& task, std::string& text);
    StepResult (*after)(TaskContext& task, std::string& text);
    void (*ended)(const TaskContext& task, const std::string& text, bool failed);
    bool eachDestination = false;
};

// The steps in the order they run.
const std::vector<TaskStep>& TaskSteps();

// The steps, each in a file of its own (Step*.cpp).
StepResult FlushOutputs(TaskContext& task, std::string& text);
StepResult TakeUpEarlierOutputs(TaskContext& task, std::string& text);
StepResult CompareEarlierOutputs(TaskContext& task, std::string& text);
StepResult CheckSpace(TaskContext& task, std::string& text);
StepResult CheckNamesFree(TaskContext& task, std::string& text);
StepResult MakeOutputFolder(TaskContext& task, std::string& text);
StepResult LeaveOutSilentOutputs(TaskContext& task, std::string& text);
StepResult StartWatchingWrites(TaskContext& task, std::string& text);
StepResult StartCopyingOriginals(TaskContext& task, std::string& text);
void EndCopyingOriginals(const TaskContext& task, const std::string& text, bool failed);
StepResult VerifyOutputs(TaskContext& task, std::string& text);
StepResult GiveOutputsFinalNames(TaskContext& task, std::string& text);
StepResult ListOutputsForMhl(TaskContext& task, std::string& text);
StepResult TellConversion(TaskContext& task, std::string& text);
void ReportTask(const TaskContext& task, const std::string& text, bool failed);
StepResult RequestLevelPicture(TaskContext& task, std::string& text);
void AddTaskToPage(const TaskContext& task, const std::string& text, bool failed);

// " 1 silent output left out: Gig_32.wav." for the outputs of an earlier task that neither run
// has a file of; empty when there are none.
std::string EarlierLeftOutText(const std::vector<TaskOutputFile>& outputs);
