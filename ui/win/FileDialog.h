// The open and save file dialogs: the common-item dialog where the system has it, the classic
// common dialog otherwise. Paths come back in the active code page (UTF-8 under the program's
// manifest), like every path here, and only in their exact form.
#pragma once

#include <windows.h>

#include <string>

class CFileDialog {
public:
    // `filterName`/`filterPattern` may be null for no filter; `initialFolder` empty leaves the
    // folder to the system.
    CFileDialog(bool open, const char* title, const char* filterName, const char* filterPattern,
                DWORD flags, const std::string& initialFolder);

    // IDOK with a chosen path, IDCANCEL otherwise: also for a path longer than the buffer, and
    // for one without an exact form in the code page (GetRefusedPath then shows it).
    INT_PTR DoModal(HWND owner);
    const std::string& GetPathName() const { return m_path; }
    const std::string& GetRefusedPath() const { return m_refused; }

    bool IsOpen() const { return m_open; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetFilterName() const { return m_filterName; }
    const std::string& GetFilterPattern() const { return m_filterPattern; }
    DWORD GetFlags() const { return m_flags; }
    const std::string& GetInitialFolder() const { return m_initialFolder; }
    // The answer of a dialog run by something other than DoModal (the dialog's test seam).
    void SetPathName(const std::string& path) { m_path = path; }

    static constexpr int PATH_BUFFER_CHARS = 262;

private:
    INT_PTR RunItemDialog(HWND owner, bool& available);
    INT_PTR RunClassicDialog(HWND owner);

    bool m_open;
    std::string m_title;
    std::string m_filterName;
    std::string m_filterPattern;
    DWORD m_flags;
    std::string m_initialFolder;
    std::string m_path;
    std::wstring m_widePath;
    std::string m_refused;
};
