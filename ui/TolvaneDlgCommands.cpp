// The main window's commands: removing, the task properties, Start/Stop, close and help (adding
// is TolvaneDlgAdd.cpp). Each changes the table through the engine and then has every control
// refreshed by UpdateControls.
#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "EngineConvert.h"
#include "EngineRecording.h"
#include "EngineTexts.h"
#include "TolvaneDlg.h"
#include "win/WinApp.h"

namespace {

const char* const CAPTION = "Tolvane";
const char* const OUTPUT_TITLE = "Enter output directory and basic file name";
const DWORD FILE_DIALOG_FLAGS = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
// A question whose Yes loses work has No as its default button: an Enter too many keeps it.
const UINT SAFE_QUESTION = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;

}  // namespace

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

int CTolvaneDlg::ShowMessageBox(const char* text, UINT type) {
    return MessageBox(text, CAPTION, type);
}

INT_PTR CTolvaneDlg::ShowFileDialog(CFileDialog& dialog) { return dialog.DoModal(m_hWnd); }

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
        if (!dialog.GetRefusedPaths().empty()) {
            ShowRefusedPath(dialog.GetRefusedPaths().front());
        }
        return;
    }
    // m_selected is read after the dialog: ticks during it may have moved the selection.
    m_outputFolder = FolderPart(dialog.GetPathName());
    if (SetTaskOutput(m_table, m_selected, dialog.GetPathName().c_str(), m_taskCount)) {
        UpdateControls();
        OfferFolderToOthers(m_outputFolder);
    }
}

namespace {

// A base as SetTaskOutput stores it: without a final ".wav" in any letter case.
std::string WithoutWavEnding(const std::string& path) {
    const size_t n = path.size();
    if (n >= 4 && path[n - 4] == '.' && (path[n - 3] | 0x20) == 'w' &&
        (path[n - 2] | 0x20) == 'a' && (path[n - 1] | 0x20) == 'v') {
        return path.substr(0, n - 4);
    }
    return path;
}

// Bases compare as the file system compares names: ASCII letter case aside.
std::string NameKey(std::string base) {
    for (char& c : base) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return base;
}

// The name of the folder that holds `path` ("A" for "D:\A\QMR01_01.WAV"; "D" for a file in a
// drive's root), to tell two cards' files of one name apart.
std::string HoldingFolderName(const std::string& path) {
    std::string folder = FolderPart(path);
    if (!folder.empty()) {
        folder.pop_back();
    }
    std::string name = FileNamePart(folder.c_str());
    name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
    return name;
}

}  // namespace

// Each waiting task's base in `folder`: its input's file name, or where two would be the same
// (or one is another task's already) the holding folder's name joined in front, "A_QMR01_01".
// A task whose name is taken even so is left without one (empty base) and named in `left`.
std::vector<std::string> CTolvaneDlg::FolderBases(const std::vector<int>& waiting,
                                                  const std::string& folder,
                                                  std::vector<std::string>& left) const {
    std::map<std::string, int> uses;  // by NameKey: bases of other tasks, then the plain names
    for (int i = 0; i < m_taskCount; ++i) {
        if (m_table.tasks[i].outputBase[0] != '\0') {
            uses[NameKey(m_table.tasks[i].outputBase)] += 1;
        }
    }
    std::vector<std::string> bases;
    for (int task : waiting) {
        bases.push_back(WithoutWavEnding(folder + FileNamePart(m_table.tasks[task].inputPath)));
        uses[NameKey(bases.back())] += 1;
    }
    for (size_t k = 0; k < waiting.size(); ++k) {
        if (uses[NameKey(bases[k])] > 1) {
            const char* input = m_table.tasks[waiting[k]].inputPath;
            bases[k] =
                WithoutWavEnding(folder + HoldingFolderName(input) + "_" + FileNamePart(input));
        }
    }
    std::map<std::string, int> after;
    for (int i = 0; i < m_taskCount; ++i) {
        if (m_table.tasks[i].outputBase[0] != '\0') {
            after[NameKey(m_table.tasks[i].outputBase)] += 1;
        }
    }
    for (const std::string& base : bases) {
        after[NameKey(base)] += 1;
    }
    for (size_t k = 0; k < waiting.size(); ++k) {
        if (after[NameKey(bases[k])] > 1 || bases[k].size() >= PATH_CAPACITY) {
            left.push_back(m_table.tasks[waiting[k]].inputPath);
            bases[k].clear();
        }
    }
    return bases;
}

// A card's tasks mostly go to one folder: one question gives it to every task still without an
// output, each with its own input's name as basic file name, as if chosen for each in turn. Two
// cards hold files of the same names: those get their folders' names in front, and the question
// says so before Yes. No (the default) leaves them as they are.
void CTolvaneDlg::OfferFolderToOthers(const std::string& folder) {
    std::vector<int> waiting;
    for (int i = 0; i < m_taskCount; ++i) {
        if (i != m_selected && m_table.tasks[i].outputBase[0] == '\0' && !m_table.tasks[i].done) {
            waiting.push_back(i);
        }
    }
    if (waiting.empty() || folder.empty()) {
        return;
    }
    std::vector<std::string> left;
    const std::vector<std::string> bases = FolderBases(waiting, folder, left);
    std::string joined;  // the first base that got its folder's name, as an example
    for (size_t k = 0; k < waiting.size() && joined.empty(); ++k) {
        const std::string plain =
            WithoutWavEnding(folder + FileNamePart(m_table.tasks[waiting[k]].inputPath));
        if (!bases[k].empty() && bases[k] != plain) {
            joined = FileNamePart(bases[k].c_str());
        }
    }
    const size_t filled = waiting.size() - left.size();
    if (filled == 0) {
        return;
    }
    std::string shown = folder;  // "E:\Split", the drive's root as "E:\"
    if (shown.size() > 1 && !(shown.size() == 3 && shown[1] == ':')) {
        shown.pop_back();
    }
    std::string question =
        "Use " + shown + " for the " +
        (filled == 1 ? std::string("other task") : std::to_string(filled) + " other tasks") +
        " without an output? Each keeps its own file name.";
    if (!joined.empty()) {
        question += " Files of the same name get their folder's name in front, as " + joined + ".";
    }
    if (!left.empty()) {
        question += "\n\nLeft without an output, their names being taken even so:";
        for (const std::string& input : left) {
            question += "\n" + input;
        }
    }
    if (ShowMessageBox(question.c_str(), SAFE_QUESTION) != IDYES) {
        return;
    }
    for (size_t k = 0; k < waiting.size(); ++k) {
        if (!bases[k].empty()) {
            SetTaskOutput(m_table, waiting[k], bases[k].c_str(), m_taskCount);
        }
    }
    RefreshRowImages();
    UpdateControls();
}

// Del on the list removes the selected task, as Remove does, when Remove may be pressed.
void CTolvaneDlg::OnLvnKeydownTaskList(NMHDR* pNMHDR, LRESULT* pResult) {
    const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(pNMHDR);
    if (key->wVKey == VK_DELETE && !m_running) {
        OnBnClickedRemove();
    }
    *pResult = 0;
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
