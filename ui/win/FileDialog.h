// The open and save file dialogs: the common-item dialog where the system has it, the classic
// common dialog otherwise. Paths come back in the active code page (UTF-8 under the program's
// manifest), like every path here, and only in their exact form. With OFN_ALLOWMULTISELECT the
// open dialog takes several files at once.
#pragma once

#include <windows.h>

#include <shobjidl.h>

#include <string>
#include <vector>

class CFileDialog {
public:
    // `filterName`/`filterPattern` may be null for no filter; `initialFolder` empty leaves the
    // folder to the system.
    CFileDialog(bool open, const char* title, const char* filterName, const char* filterPattern,
                DWORD flags, const std::string& initialFolder);

    // IDOK with a chosen path, IDCANCEL otherwise: also for a path longer than the buffer, and
    // for one without an exact form in the code page (GetRefusedPaths then shows it). Of several
    // chosen files, those with an exact form are taken and the others are refused.
    INT_PTR DoModal(HWND owner);
    const std::string& GetPathName() const { return m_path; }  // the first chosen path
    const std::vector<std::string>& GetPathNames() const { return m_paths; }
    const std::vector<std::string>& GetRefusedPaths() const { return m_refused; }

    bool IsOpen() const { return m_open; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetFilterName() const { return m_filterName; }
    const std::string& GetFilterPattern() const { return m_filterPattern; }
    DWORD GetFlags() const { return m_flags; }
    const std::string& GetInitialFolder() const { return m_initialFolder; }
    // The answer of a dialog run by something other than DoModal (the dialog's test seam).
    void SetPathNames(const std::vector<std::string>& paths);

    static constexpr int PATH_BUFFER_CHARS = 262;  // for each path
    // A multi-selection comes back as its folder and the file names in one buffer.
    static constexpr int MULTI_BUFFER_CHARS = 32768;

private:
    INT_PTR RunItemDialog(HWND owner, bool& available);
    INT_PTR RunClassicDialog(HWND owner);
    bool TakeItemResults(IFileDialog* dialog);
    void TakeItemPath(IShellItem* item);

    bool m_open;
    std::string m_title;
    std::string m_filterName;
    std::string m_filterPattern;
    DWORD m_flags;
    std::string m_initialFolder;
    std::string m_path;
    std::vector<std::string> m_paths;
    std::vector<std::wstring> m_widePaths;
    std::vector<std::string> m_refused;
};
