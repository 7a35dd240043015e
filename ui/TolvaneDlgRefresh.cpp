// UpdateControls derives every control's state and text from the task table; OnTimer is the
// heartbeat that runs one conversion step per tick and follows the run on screen.
#include "EngineConvert.h"
#include "EngineRecording.h"
#include "EngineTexts.h"
#include "TolvaneDlg.h"

namespace {

int StatusImage(TaskStatus status, int animation) {
    switch (status) {
    case STATUS_READY:
        return NO_IMAGE;
    case STATUS_NO_OUTPUT:
    case STATUS_MISMATCH:
        return IMAGE_WARNING;
    case STATUS_RUNNING:
        // The counter runs from 0 to 15, so the quotient is 0 to 3: tick 7 shows the image at
        // IMAGE_RUN_FIRST + 1. The four arrow images must therefore follow one another in the
        // image list.
        return IMAGE_RUN_FIRST + animation / 4;  // a new arrow frame every fourth tick
    case STATUS_DONE:
        return IMAGE_DONE;
    case STATUS_ERROR:
        return IMAGE_ERROR;
    }
    return NO_IMAGE;
}

}  // namespace

// A task added with a warning keeps the warning mark where it would show none or the check mark:
// its outputs may need a look, done or not.
int CTolvaneDlg::RowImage(int task) const {
    TaskStatus status = GetTaskStatus(m_table, task);
    if ((status == STATUS_READY || status == STATUS_DONE) && !TaskWarning(task).empty()) {
        return IMAGE_WARNING;
    }
    return StatusImage(status, m_animation);
}

// UpdateControls sets the image of the selected row alone, so a change that alters the status of
// other tasks needs this pass over the whole list.
void CTolvaneDlg::RefreshRowImages() {
    for (int row = 0; row < m_taskCount; ++row) {
        m_taskList.SetItemImage(row, RowImage(row));
    }
}

void CTolvaneDlg::UpdateControls() {
    m_lastFileCombo.ResetContent();
    if (m_taskCount <= 0) {
        m_outputButton.EnableWindow(false);
        m_lastFileCombo.EnableWindow(false);
        m_formatCombo.EnableWindow(false);
        m_removeButton.EnableWindow(false);
        m_startButton.EnableWindow(false);
        m_outputText.SetWindowText("");
        m_audioDataText.SetWindowText("");
        m_audioTimeText.SetWindowText("");
        m_reqSpaceText.SetWindowText("");
        m_stateText.SetWindowText("");
        m_ixmlText.SetWindowText("");
        m_outputText.EnableWindow(false);
    } else {
        const TaskRecord& task = m_table.tasks[m_selected];
        m_startButton.EnableWindow(IsReadyToStart(m_table, m_taskCount) || m_running);

        char name[PATH_CAPACITY];
        for (int i = 0; i < MAX_MEMBERS && GetMemberName(m_table, m_selected, i, name); ++i) {
            m_lastFileCombo.AddString(name);
        }
        m_lastFileCombo.SetCurSel(task.lastMember);
        m_formatCombo.SetCurSel(task.layout);
        m_outputText.SetWindowText(task.outputBase);  // drawn shortened: OutputTextProc
        m_outputText.EnableWindow(true);

        char text[TASK_TEXT_CAPACITY];
        FormatTaskInfo(INFO_AUDIO_DATA, m_table, m_selected, text);
        m_audioDataText.SetWindowText(text);
        FormatTaskInfo(INFO_AUDIO_TIME, m_table, m_selected, text);
        m_audioTimeText.SetWindowText(text);
        FormatTaskInfo(INFO_REQ_SPACE, m_table, m_selected, text);
        m_reqSpaceText.SetWindowText(text);

        TaskStatus status = GetTaskStatus(m_table, m_selected);
        bool editable = !m_running && status != STATUS_DONE;
        m_outputButton.EnableWindow(editable);
        m_lastFileCombo.EnableWindow(editable);
        m_formatCombo.EnableWindow(editable);

        m_stateText.SetWindowTextW(StateText(m_selected).c_str());
        FormatTaskInfo(INFO_IXML, m_table, m_selected, text);
        m_ixmlText.SetWindowText(text);

        m_removeButton.EnableWindow(!m_running);
        m_taskList.SetItemImage(m_selected, RowImage(m_selected));
    }
    if (!m_running) {
        m_progress.SetPos(0);
        m_addButton.EnableWindow(true);
    } else {
        m_addButton.EnableWindow(false);
    }
    KeepKeyboardFocus();
    RefreshTips();
}

// A control disabled while it had the focus takes the keyboard with it (Start after a run,
// Remove after the last row): the focus goes to the task list, as Windows' own dialogs do, so
// Tab, the arrows, Enter and Escape work on. Not while another window (a message box) is active.
void CTolvaneDlg::KeepKeyboardFocus() {
    if (::GetActiveWindow() != m_hWnd) {
        return;
    }
    HWND focus = ::GetFocus();
    if (focus == nullptr || (::IsChild(m_hWnd, focus) && !::IsWindowEnabled(focus))) {
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_taskList.GetSafeHwnd()), TRUE);
    }
}

void CTolvaneDlg::OnTimer(UINT_PTR id) {
    if (id == m_timerId) {
        JobState state = RunConversionStep(m_table);
        NoteFailure();
        if (m_running) {
            if (state == JOB_COMPLETE) {
                m_running = false;
                m_startButton.SetWindowText("Start");
            } else {
                double fraction = 0;
                int current = 0;
                GetJobProgress(m_table, fraction, current);
                m_progress.SetPos(int(fraction * PROGRESS_RANGE));
                // The selection notification makes the current task m_selected and refreshes.
                SelectTaskRow(current);
                if (m_stopRequested) {
                    StopConversion(m_table);  // carried out at the next tick
                    m_stopRequested = false;
                }
                if (++m_animation == 16) {
                    m_animation = 0;
                }
            }
            UpdateControls();
        }
    }
    Default();
}
