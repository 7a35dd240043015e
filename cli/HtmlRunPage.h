// --report FILE.html for a whole run: the page (HtmlReport.h) kept up to date task by task. Each
// task asks the block runner for its level picture (TaskRequest's levelColumns), and when it
// has ended its recording (members with their time stamps, the picture, the outputs with their
// hashes, the failure) is added and the page written again. The run's end marks it complete.
// The run (--report) and --levels (pictures only, nothing converted) share it.
#pragma once

#include <string>
#include <vector>

#include "EngineFormat.h"
#include "HtmlReport.h"

struct OutputList;
struct ReportLine;
struct TaskRequest;
struct TaskTable;

// True for a --report name that asks for the page: one ending in ".html" (any letter case).
bool IsHtmlReportName(const std::string& path);

class HtmlRunPage {
public:
    HtmlRunPage() = default;
    HtmlRunPage(const HtmlRunPage&) = delete;
    HtmlRunPage& operator=(const HtmlRunPage&) = delete;

    // Creates the page at `path` for a run over `inputs` of `tasks` tasks, `verify` telling
    // whether each output is read back (`levelsOnly`: --levels, which converts nothing). An
    // existing file is refused; with `replaceOurs` (--continue) a page of ours is replaced: the
    // page is built anew from what this run learns, tasks converted earlier included. False with
    // the reason in `error`.
    bool Open(const std::string& path, const std::vector<std::string>& inputs, int tasks,
              bool verify, bool replaceOurs, bool levelsOnly, std::string& error);

    // Asks the engine for the picture of the task about to run, into the page's own columns or
    // into `columns` (the task's, emptied first), which AddTask is then given.
    void RequestPicture(TaskRequest& request);
    static void RequestPicture(TaskRequest& request, LevelColumns& columns);

    // Adds task `index` of `table` as it ended: `lines` its outputs as the report reads them
    // back (none for --levels), `list` the chosen outputs (null: the layout's), `earlier` when
    // an earlier run converted it, `failure` (empty when it stands) why it failed. The picture
    // is what the engine measured since RequestPicture; none when the task was not read.
    void AddTask(const TaskTable& table, int index, const std::vector<ReportLine>& lines,
                 const OutputList* list, bool earlier, const std::string& failure);
    void AddTask(const TaskTable& table, int index, const std::vector<ReportLine>& lines,
                 const OutputList* list, bool earlier, const std::string& failure,
                 LevelColumns&& columns);

    // Marks the page complete: the run has ended.
    void End();

    // Why the page could not be written to the end; empty while it could.
    const std::string& Failure() const { return m_file.Failure(); }

private:
    HtmlReportFile m_file;
    HtmlSummary m_summary;
    LevelColumns m_columns;  // the current task's picture, filled by the block runner
};

// The recording of task `index` for the page, as AddTask builds it (HtmlRunPageTest): its name,
// members, format, channels, `columns` (moved in), outputs from `lines`, failure and warnings.
HtmlRecording TaskRecording(const TaskTable& table, int index, const std::vector<ReportLine>& lines,
                            const OutputList* list, LevelColumns&& columns,
                            const std::string& failure);
