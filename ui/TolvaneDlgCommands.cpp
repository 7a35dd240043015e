// The main window's commands: adding (button, double-click, drop), removing, the task
// properties, Start/Stop, close and help. Each changes the table through the engine and then
// has every control refreshed by UpdateControls.
#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>

#include <cctype>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "ConversionJob.h"
#include "MemberDataNotes.h"
#include "RecordingChain.h"
#include "RecordingStart.h"
#include "TaskLoading.h"
#include "TaskTexts.h"
#include "TolvaneDlg.h"
#include "win/WinApp.h"

namespace {

const char* const CAPTION = "Tolvane";
const char* const ADD_TITLE = "Select first input file for new task";
const char* const OUTPUT_TITLE = "Enter output directory and basic file name";
const DWORD FILE_DIALOG_FLAGS = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
// A question whose Yes loses work has No as its default button: an Enter too many keeps it.
const UINT SAFE_QUESTION = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;

// The path up to and including its last backslash; empty without one. The search steps over
// whole characters: a double-byte character's trail byte may equal '\' (in UTF-8 none does).
std::string FolderPart(const std::string& path) {
    const char* start = path.c_str();
    const char* lastSlash = nullptr;
    for (const char* p = start; *p != '\0'; p = ::CharNextA(p)) {
        if (*p == '\\') {
            lastSlash = p;
        }
    }
    return lastSlash ? std::string(start, size_t(lastSlash - start) + 1) : std::string();
}

}  // namespace

int CTolvaneDlg::ShowMessageBox(const char* text, UINT type) {
    return MessageBox(text, CAPTION, type);
}

INT_PTR CTolvaneDlg::ShowFileDialog(CFileDialog& dialog) { return dialog.DoModal(m_hWnd); }

bool CTolvaneDlg::TakeSystemPath(const wchar_t* wide, std::string& path) {
    if (ToCodePageExactly(wide, path)) {
        return true;
    }
    ShowRefusedPath(ToCodePageForDisplay(wide));
    return false;
}

void CTolvaneDlg::ShowRefusedPath(const std::string& shown) {
    std::string text =
        "This path has characters that this system cannot pass on to the "
        "program unchanged:\n\n" +
        shown + "\n\nPlease choose a file and folder with other names.";
    ShowMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
}

void CTolvaneDlg::SelectTaskRow(int row) {
    m_taskList.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Set only when it differs: a new width redraws the whole list.
void CTolvaneDlg::FitColumnToList() {
    RECT rect;
    m_taskList.GetClientRect(&rect);
    if (m_taskList.GetColumnWidth(0) != rect.right - rect.left) {
        m_taskList.SetColumnWidth(0, rect.right - rect.left);
    }
}

void CTolvaneDlg::AddTask(const char* path) {
    int32_t error = LoadTask(m_table, m_taskCount, path);
    if (error == 0) {
        m_taskList.InsertItem(m_taskCount, m_table.tasks[m_taskCount].inputPath, 0);
        // Wine's list measures its rows from their labels at its first paint with rows: paint
        // the new row now, then give the rows the list's width.
        ::UpdateWindow(m_taskList.GetSafeHwnd());
        FitColumnToList();
        SetRowText(m_taskCount);
        m_failures[size_t(m_taskCount)] = FailureNote();
        ++m_taskCount;
        // The selection notification makes the row m_selected and refreshes every control.
        SelectTaskRow(m_taskCount - 1);
        // A chain cut short by a file that is there but refused stays added; the user is told
        // which file ended it, to remove the task or mend the file and add it again.
        char note[PATH_CAPACITY] = {};
        if (FormatChainStop(m_table, m_taskCount - 1, note)) {
            note[0] = static_cast<char>(::toupper(static_cast<unsigned char>(note[0])));
            ShowMessageBox(note, MB_OK | MB_ICONWARNING);
        }
        ShowLoadWarnings(m_taskCount - 1);
        return;
    }
    char text[TASK_TEXT_CAPACITY] = {};
    FormatAddFailure(error, text);
    ShowMessageBox(text, MB_OK | MB_ICONWARNING);
}

// A first file that does not start its recording and whose members before it are not all there
// converts as it is, its channels perhaps shifted; a 24-bit size that is no whole number of samples
// before the last member skips bytes. The user is told of each before the run.
void CTolvaneDlg::ShowLoadWarnings(int index) {
    char note[PATH_CAPACITY] = {};
    if (FormatStartWarning(m_table, index, note)) {
        ShowMessageBox(note, MB_OK | MB_ICONWARNING);
    }
    for (int member = 0; member < m_table.tasks[index].lastMember; ++member) {
        if (FormatMemberNote(m_table, index, member, NOTE_PARTIAL_SAMPLES, note)) {
            ShowMessageBox(note, MB_OK | MB_ICONWARNING);
        }
    }
}

void CTolvaneDlg::OnBnClickedAdd() {
    CFileDialog dialog(true, ADD_TITLE, "Wave Files (*.wav)", "*.wav", FILE_DIALOG_FLAGS,
                       m_inputFolder);
    if (ShowFileDialog(dialog) != IDOK) {
        if (!dialog.GetRefusedPath().empty()) {
            ShowRefusedPath(dialog.GetRefusedPath());
        }
        return;
    }
    // Remembered before the load, so a refused file's folder is offered again next time.
    m_inputFolder = FolderPart(dialog.GetPathName());
    AddTask(dialog.GetPathName().c_str());
}

void CTolvaneDlg::OnNMDblclkTaskList(NMHDR*, LRESULT* pResult) {
    OnBnClickedAdd();
    *pResult = 0;
}

// Only the first of several dropped files is added; the Add dialog's folder stays as it is.
// The name is taken whole and wide: a cut or a look-alike would name another file.
void CTolvaneDlg::OnDropFiles(HDROP drop) {
    UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
    std::vector<wchar_t> wide(length + 1, L'\0');
    std::string path;
    if (length > 0 && ::DragQueryFileW(drop, 0, wide.data(), length + 1) == length &&
        TakeSystemPath(wide.data(), path)) {
        AddTask(path.c_str());
    }
    ::DragFinish(drop);  // the receiver frees the drop data
    Default();
}

void CTolvaneDlg::OnBnClickedRemove() {
    if (m_taskCount <= 0 || m_selected >= m_taskCount) {
        return;
    }
    RemoveTask(m_table, m_selected);
    RemoveFailureNote(m_selected);
    m_taskList.DeleteItem(m_selected);
    m_tipRow = -1;  // the rows below moved up: the next move of the pointer finds its row
    --m_taskCount;
    if (m_selected >= m_taskCount) {
        m_selected = m_taskCount - 1;
    }
    SelectTaskRow(m_selected);
    UpdateControls();
}

void CTolvaneDlg::OnCbnSelchangeLastFile() {
    SelectLastMember(m_table, m_selected, m_lastFileCombo.GetCurSel());
    UpdateControls();
}

void CTolvaneDlg::OnCbnSelchangeFormat() {
    int layout = m_formatCombo.GetCurSel();
    if (m_selected >= 0 && m_selected < m_taskCount) {
        m_table.tasks[m_selected].layout = layout;
    }
    UpdateControls();
}

void CTolvaneDlg::OnBnClickedOutputBrowse() {
    if (m_taskCount == 0) {
        return;
    }
    std::string folder = m_outputFolder;
    if (m_selected >= 0 && m_selected < m_taskCount &&
        m_table.tasks[m_selected].outputBase[0] != '\0') {
        folder = FolderPart(m_table.tasks[m_selected].outputBase);
    }
    CFileDialog dialog(false, OUTPUT_TITLE, nullptr, nullptr, FILE_DIALOG_FLAGS, folder);
    if (ShowFileDialog(dialog) != IDOK) {
        if (!dialog.GetRefusedPath().empty()) {
            ShowRefusedPath(dialog.GetRefusedPath());
        }
        return;
    }
    // m_selected is read after the dialog: ticks during it may have moved the selection.
    m_outputFolder = FolderPart(dialog.GetPathName());
    if (SetTaskOutput(m_table, m_selected, dialog.GetPathName().c_str(), m_taskCount)) {
        UpdateControls();
    }
}

void CTolvaneDlg::OnBnClickedStart() {
    if (m_running) {
        if (m_stopRequested) {
            return;
        }
        int answer = ShowMessageBox(
            "Do you really want to stop conversion?\nOutput files of the current task will be "
            "deleted.",
            SAFE_QUESTION);
        if (answer == IDYES) {
            m_stopRequested = true;  // the next tick turns it into an abort
        }
        return;
    }
    if (m_taskCount <= 0) {
        return;
    }
    StartConversion(m_table, m_taskCount);  // only from an idle or complete job
    m_running = true;
    m_stopRequested = false;
    m_progress.SetPos(0);
    UpdateControls();
    m_startButton.SetWindowText("Stop");
}

bool CTolvaneDlg::ConfirmEnd() {
    bool unfinished = m_running;
    for (int i = 0; i < m_taskCount; ++i) {
        if (!m_table.tasks[i].done) {
            unfinished = true;
        }
    }
    if (!unfinished) {
        return true;
    }
    int answer = ShowMessageBox(
        "Do you really want to exit this application?\n\nConversion is not finished.",
        SAFE_QUESTION);
    return answer == IDYES;
}

// Closing the window ends the dialog as Cancel does, after the same question.
void CTolvaneDlg::OnClose() {
    OnCancel();
}

void CTolvaneDlg::OnOK() {
    if (ConfirmEnd()) {
        EndDialog(IDOK);
    }
}

void CTolvaneDlg::OnCancel() {
    if (ConfirmEnd()) {
        EndDialog(IDCANCEL);
    }
}

void CTolvaneDlg::OnBnClickedHelp() {
    if (CWinApp* app = AfxGetApp()) {
        app->HtmlHelp(HELP_CONTEXT_MAIN_WINDOW, HH_HELP_CONTEXT_COMMAND);
    }
}

void CTolvaneDlg::OnLvnItemchangedTaskList(NMHDR* pNMHDR, LRESULT* pResult) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    if (change->uNewState & LVIS_SELECTED) {
        m_selected = change->iItem;
        UpdateControls();
    } else if (change->uOldState & LVIS_SELECTED) {
        // Looked at once the list has finished: a click on another row selects that one next.
        ::PostMessageA(m_hWnd, WM_KEEP_SELECTION, 0, 0);
    }
    *pResult = 0;
}

// A click on empty space (or Ctrl+Space) left no row highlighted: the current task keeps it.
void CTolvaneDlg::OnKeepSelection() {
    if (m_taskCount > 0 && m_selected >= 0 && m_selected < m_taskCount &&
        m_taskList.GetSelectedCount() == 0) {
        SelectTaskRow(m_selected);
    }
}
