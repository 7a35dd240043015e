// Adding tasks: the Add dialog (several files at once), a double-click on the list and files
// dropped on the window. Every file goes through the add sequence in name order; what the user
// must know (refusals, a chain that stops early, warnings) is told once at the end.
#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "EngineIo.h"
#include "EngineRecording.h"
#include "EngineTexts.h"
#include "PathEllipsis.h"
#include "TolvaneDlg.h"

namespace {

const char* const ADD_TITLE = "Select first input file for new task";
const DWORD ADD_DIALOG_FLAGS =
    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_EXPLORER;
const char* const UNCHANGED_NAME_REASON =
    "its name has characters that this system cannot pass on to the program unchanged";

// Paths compare as the file system does: letter case aside (ASCII letters; others exactly).
int ComparePaths(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = std::toupper(static_cast<unsigned char>(*a));
        int y = std::toupper(static_cast<unsigned char>(*b));
        if (x != y || x == 0) {
            return x - y;
        }
    }
}

// Name order: by file name, then by the whole path for the same name in two folders.
bool InNameOrder(const std::string& a, const std::string& b) {
    int byName = ComparePaths(FileNamePart(a.c_str()), FileNamePart(b.c_str()));
    return byName != 0 ? byName < 0 : ComparePaths(a.c_str(), b.c_str()) < 0;
}

}  // namespace

// "The chain QMR03_01.WAV stops before QMR03_03.WAV: it can not be opened (Access denied)."
std::string CTolvaneDlg::ChainStopNote(int task) const {
    char note[FAILURE_TEXT_CAPACITY];
    return FormatChainStop(m_table, task, FAILURE_COMPACT, note) ? note : std::string();
}

// The row (from 0) of the task whose recording holds `path`: as its first file (`member` 0) or
// as a later file of its chain. -1: none.
int CTolvaneDlg::ListedRow(const char* path, int& member) const {
    for (int row = 0; row < m_taskCount; ++row) {
        if (ComparePaths(path, m_table.tasks[row].inputPath) == 0) {
            member = 0;
            return row;
        }
        char memberPath[PATH_CAPACITY];
        for (int m = 1; m < m_table.tasks[row].chainLength; ++m) {
            if (BuildMemberPath(m_table, row, m, memberPath) &&
                ComparePaths(path, memberPath) == 0) {
                member = m;
                return row;
            }
        }
    }
    return -1;
}

// The file name, or where two refused files have that name (two cards) the whole path,
// shortened in its middle as the rows are.
std::string CTolvaneDlg::RefusalName(const AddReport& report, const AddRefusal& refusal) const {
    int same = 0;
    for (const AddRefusal& other : report.refused) {
        same += ComparePaths(other.name.c_str(), refusal.name.c_str()) == 0 ? 1 : 0;
    }
    if (same < 2) {
        return refusal.name;
    }
    RECT rect;
    m_taskList.GetClientRect(&rect);
    const std::wstring shown =
        ShortenPathForWindow(m_taskList.GetSafeHwnd(), WidenText(refusal.path.c_str()),
                             rect.right - rect.left - 2 * LABEL_TEXT_MARGIN);
    return ToCodePageForDisplay(shown.c_str());
}

bool CTolvaneDlg::AddTask(const char* path, bool oneOfSeveral, AddReport& report) {
    int member = 0;
    int listed = ListedRow(path, member);
    if (listed >= 0 && member > 0 && oneOfSeveral && listed >= report.firstNewRow) {
        return false;  // a later file of a chain this add brought: converted with its chain
    }
    std::string name = FileNamePart(path);
    if (listed >= 0) {
        report.refused.push_back(
            {name, path,
             member == 0
                 ? "It is already in the list as row " + std::to_string(listed + 1) + "."
                 : "It is part of the recording in row " + std::to_string(listed + 1) + "."});
        return false;
    }
    int32_t error = LoadTask(m_table, m_taskCount, path);
    if (error != 0) {
        char text[TASK_TEXT_CAPACITY] = {};
        GetErrorText(error, text);
        report.refused.push_back({name, path, text});
        return false;
    }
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
    // which file ended it, to remove the task or mend the file and add it again. A first file
    // that does not start its recording, or a 24-bit size of no whole samples before the last
    // member, converts with a warning that also stays with the row.
    std::string stop = ChainStopNote(m_taskCount - 1);
    if (!stop.empty()) {
        report.notes.push_back(stop);
    }
    std::string warning = TaskWarning(m_taskCount - 1);
    if (!warning.empty()) {
        report.notes.push_back(warning);
    }
    return true;
}

void CTolvaneDlg::AddTasks(std::vector<std::string> paths, std::vector<std::string> refusedNames,
                           std::vector<std::string> notes) {
    std::sort(paths.begin(), paths.end(), InNameOrder);
    const bool several = paths.size() + refusedNames.size() > 1;
    if (!several && refusedNames.size() == 1 && notes.empty()) {
        ShowRefusedPath(refusedNames.front());
        return;
    }
    AddReport report;
    report.firstNewRow = m_taskCount;
    report.notes = notes;
    for (const std::string& shown : refusedNames) {
        report.refused.push_back({FileNamePart(shown.c_str()), shown, UNCHANGED_NAME_REASON});
    }
    for (const std::string& path : paths) {
        AddTask(path.c_str(), several, report);
    }
    char header[TASK_TEXT_CAPACITY] = {};
    FormatAddFailure(ERR_NONE, header);  // the message's first line and the blank line
    if (!several) {
        for (const AddRefusal& refusal : report.refused) {
            ShowMessageBox((header + refusal.reason).c_str(), MB_OK | MB_ICONWARNING);
        }
        for (const std::string& note : report.notes) {
            ShowMessageBox(note.c_str(), MB_OK | MB_ICONWARNING);
        }
        return;
    }
    // One message for the whole card, after every file that could be added was added.
    std::string text;
    if (!report.refused.empty()) {
        text = report.refused.size() == 1 ? header : "Files could not be added to list.\n\n";
        for (const AddRefusal& refusal : report.refused) {
            text += RefusalName(report, refusal) + ": " + refusal.reason + "\n";
        }
    }
    for (const std::string& note : report.notes) {
        text += (text.empty() ? "" : "\n") + note + "\n";
    }
    if (!text.empty()) {
        text.pop_back();
        ShowMessageBox(text.c_str(), MB_OK | MB_ICONWARNING);
    }
}

void CTolvaneDlg::OnBnClickedAdd() {
    CFileDialog dialog(true, ADD_TITLE, "Wave Files (*.wav)", "*.wav", ADD_DIALOG_FLAGS,
                       m_inputFolder);
    if (ShowFileDialog(dialog) != IDOK) {
        if (!dialog.GetRefusedPaths().empty()) {
            AddTasks({}, dialog.GetRefusedPaths());
        }
        return;
    }
    // Remembered before the load, so a refused file's folder is offered again next time.
    m_inputFolder = FolderPart(dialog.GetPathName());
    AddTasks(dialog.GetPathNames(), dialog.GetRefusedPaths());
}

void CTolvaneDlg::OnNMDblclkTaskList(NMHDR*, LRESULT* pResult) {
    OnBnClickedAdd();
    *pResult = 0;
}

namespace {

// Each name is taken whole and wide: a cut or a look-alike would name another file. Those the
// code page holds exactly go to `paths`, the others (as shown) to `refused`.
void TakeWideName(const wchar_t* wide, std::vector<std::string>& paths,
                  std::vector<std::string>& refused) {
    std::string path;
    if (ToCodePageExactly(wide, path)) {
        paths.push_back(path);
    } else {
        refused.push_back(ToCodePageForDisplay(wide));
    }
}

// The WAV files directly in `folder` (its sub-folders and their files stay out), as a
// multi-selection of them would give them. False when it holds none.
bool TakeFolderRecordings(const std::wstring& folder, std::vector<std::string>& paths,
                          std::vector<std::string>& refused) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*.wav").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool any = false;
    do {
        // "*.wav" also finds "x.wave" by its short name: only names that end in ".wav" count.
        std::wstring name = found.cFileName;
        const bool wav = name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".wav") == 0;
        if (wav && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            TakeWideName((folder + L"\\" + name).c_str(), paths, refused);
            any = true;
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return any;
}

}  // namespace

// Every dropped file is added, and of a dropped folder the recordings in it; the Add dialog's
// folder stays as it is.
void CTolvaneDlg::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths, refused, notes;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        std::vector<wchar_t> wide(length + 1, L'\0');
        if (length == 0 || ::DragQueryFileW(drop, i, wide.data(), length + 1) != length) {
            continue;  // a name that cannot be read is no file to add
        }
        const DWORD attributes = ::GetFileAttributesW(wide.data());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            TakeWideName(wide.data(), paths, refused);
        } else if (!TakeFolderRecordings(wide.data(), paths, refused)) {
            notes.push_back("The folder " + ToCodePageForDisplay(wide.data()) +
                            " holds no WAV files to add.");
        }
    }
    ::DragFinish(drop);  // the receiver frees the drop data
    if (!paths.empty() || !refused.empty() || !notes.empty()) {
        AddTasks(paths, refused, notes);
    }
    Default();
}
