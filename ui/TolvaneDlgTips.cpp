// What the main window tells of long paths and failed tasks: a row whose path does not fit is
// shortened in its middle (the file name stays), its tooltip holds the whole path, and a failed
// task names the file it failed on and the system's reason, from the engine's failure record.
#include <algorithm>
#include <string>

#include "EngineConvert.h"
#include "EngineFormat.h"
#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineRecords.h"
#include "EngineTexts.h"
#include "PathEllipsis.h"
#include "TolvaneDlg.h"

namespace {

const wchar_t* const LIST_OWNER_PROPERTY = L"TolvaneDlg";

}  // namespace

void CTolvaneDlg::InitTips() {
    HWND list = m_taskList.GetSafeHwnd();
    if (!m_tips.Create(m_hWnd)) {
        return;  // the window works without tips
    }
    m_tips.AddTool(list);
    m_tips.AddTool(m_outputText.GetSafeHwnd());
    m_tips.AddTool(m_stateText.GetSafeHwnd());  // the whole State text, where it does not fit
    // Watches the pointer over the list to give the tip the text of the row under it.
    ::SetPropW(list, LIST_OWNER_PROPERTY, this);
    m_taskListProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CTolvaneDlg::TaskListProc)));
}

void CTolvaneDlg::ReleaseTips() {
    HWND list = m_taskList.GetSafeHwnd();
    if (m_taskListProc == nullptr || !::IsWindow(list)) {
        return;
    }
    ::SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_taskListProc));
    ::RemovePropW(list, LIST_OWNER_PROPERTY);
    m_taskListProc = nullptr;
}

LRESULT CALLBACK CTolvaneDlg::TaskListProc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<CTolvaneDlg*>(::GetPropW(list, LIST_OWNER_PROPERTY));
    if (self == nullptr) {
        return ::DefWindowProcW(list, msg, wp, lp);
    }
    WNDPROC next = self->m_taskListProc;
    if (msg == WM_MOUSEMOVE) {
        self->OnTaskListMouseMove(POINT{short(LOWORD(lp)), short(HIWORD(lp))});
    } else if (msg == WM_NCDESTROY) {
        ::RemovePropW(list, LIST_OWNER_PROPERTY);
    }
    return ::CallWindowProcW(next, list, msg, wp, lp);
}

void CTolvaneDlg::OnTaskListMouseMove(POINT point) {
    int row = m_taskList.RowAt(point);
    if (row >= m_taskCount) {
        row = -1;
    }
    if (row != m_tipRow) {
        m_tipRow = row;
        m_tips.SetToolText(m_taskList.GetSafeHwnd(), row >= 0 ? RowTip(row) : std::wstring());
    }
}

// The list's own cut would hide the file name at the end: the row gets a text that fits.
void CTolvaneDlg::SetRowText(int row) {
    RECT label = m_taskList.GetLabelRect(row);
    int width = label.right - label.left - 2 * LABEL_TEXT_MARGIN;
    std::wstring path = WidenText(m_table.tasks[row].inputPath);
    m_taskList.SetItemText(row, ShortenPathForWindow(m_taskList.GetSafeHwnd(), path, width));
}

void CTolvaneDlg::NoteFailure() {
    int current = m_table.job.current;
    if (current < 0 || current >= m_taskCount || current >= MAX_TASKS ||
        m_table.tasks[current].error == ERR_NONE) {
        return;
    }
    m_failures[size_t(current)] =
        FailureNote{m_table.job.failedPath, m_table.job.failedError, m_table.job.failedMissingBytes};
}

void CTolvaneDlg::RemoveFailureNote(int task) {
    if (task < 0 || task >= MAX_TASKS) {
        return;
    }
    std::move(m_failures.begin() + task + 1, m_failures.end(), m_failures.begin() + task);
    m_failures.back() = FailureNote();
}

// The file and the reason as the engine words them: a short member's in full, or in brief where
// room is short.
std::wstring CTolvaneDlg::FailureDetail(int task, bool compact) const {
    if (task < 0 || task >= m_taskCount || GetTaskStatus(m_table, task) != STATUS_ERROR) {
        return std::wstring();
    }
    const FailureNote& note = m_failures[size_t(task)];
    const FailureRecord failure{note.path.c_str(), note.error, note.missingBytes, false};
    char detail[FAILURE_TEXT_CAPACITY];
    if (!FormatTaskFailure(m_table, task, failure, compact ? FAILURE_COMPACT : FAILURE_DETAIL,
                           detail)) {
        return std::wstring();
    }
    return WidenText(detail);
}

std::string CTolvaneDlg::TaskWarning(int task) const {
    if (task < 0 || task >= m_taskCount) {
        return std::string();
    }
    std::string warning;
    char note[PATH_CAPACITY] = {};
    if (FormatStartWarning(m_table, task, note)) {
        warning = note;
    }
    for (int member = 0; member < m_table.tasks[task].lastMember; ++member) {
        if (FormatMemberNote(m_table, task, member, NOTE_PARTIAL_SAMPLES, note)) {
            warning += (warning.empty() ? "" : "\n") + std::string(note);
        }
    }
    return warning;
}

// The first line is the task's State text as it stands; the failed file and the reason go on
// the second, shortened in the middle of the path to the width of the State static. A task
// added with a warning keeps it below, whatever its state; the static's tip holds all of it.
std::wstring CTolvaneDlg::StateText(int task, bool whole) const {
    char text[TASK_TEXT_CAPACITY] = {};
    FormatTaskInfo(INFO_STATE, m_table, task, text);
    std::wstring state = WidenText(text);
    std::wstring detail = FailureDetail(task, !whole);
    if (!detail.empty() && whole) {
        state += L"\n" + detail;
    } else if (!detail.empty()) {
        RECT rect;
        m_stateText.GetClientRect(&rect);
        state +=
            L"\n" + ShortenPathForWindow(m_stateText.GetSafeHwnd(), detail, rect.right - rect.left);
    }
    std::string warning = TaskWarning(task);
    if (!warning.empty()) {
        state += L"\n" + WidenText(warning.c_str());
    }
    return state;
}

std::wstring CTolvaneDlg::RowTip(int row) const {
    std::wstring tip = WidenText(m_table.tasks[row].inputPath);
    if (GetTaskStatus(m_table, row) == STATUS_ERROR) {
        tip += L"\n" + StateText(row, true);
    } else if (!TaskWarning(row).empty()) {
        tip += L"\n" + WidenText(TaskWarning(row).c_str());
    }
    return tip;
}

// A tip on screen follows the row's state (a task that fails under the pointer says so).
void CTolvaneDlg::RefreshTips() {
    if (m_tipRow >= 0 && m_tipRow < m_taskCount) {
        m_tips.SetToolText(m_taskList.GetSafeHwnd(), RowTip(m_tipRow));
    }
    bool hasTask = m_taskCount > 0 && m_selected >= 0 && m_selected < m_taskCount;
    m_tips.SetToolText(
        m_outputText.GetSafeHwnd(),
        hasTask ? WidenText(m_table.tasks[m_selected].outputBase) : std::wstring());
    m_tips.SetToolText(m_stateText.GetSafeHwnd(),
                       hasTask ? StateText(m_selected, true) : std::wstring());
}
