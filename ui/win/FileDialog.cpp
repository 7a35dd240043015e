#include "FileDialog.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <vector>

#include "EngineIo.h"

namespace {

std::wstring Widen(const std::string& text) {
    // With length -1 the count includes the terminating NUL: "abc" gives 4 in a single-byte code
    // page or UTF-8. On failure it is 0, and the one-element buffer below yields an empty string.
    int n = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(size_t(n > 0 ? n : 1), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    // Building from the pointer stops at the NUL, so the result carries no terminator of its own;
    // the filter text in RunClassicDialog relies on that.
    return std::wstring(wide.data());
}

// Releases a COM interface at the end of a scope.
template <class T>
struct ComRef {
    T* p = nullptr;
    ~ComRef() {
        if (p) {
            p->Release();
        }
    }
};

}  // namespace

// A null filter text is stored as empty, and an empty pattern later means no filter. `title` has
// no such check and must not be null.
CFileDialog::CFileDialog(bool open, const char* title, const char* filterName,
                         const char* filterPattern, DWORD flags, const std::string& initialFolder)
    : m_open(open),
      m_title(title),
      m_filterName(filterName ? filterName : ""),
      m_filterPattern(filterPattern ? filterPattern : ""),
      m_flags(flags),
      m_initialFolder(initialFolder) {}

// DoModal passes m_paths itself, a self-assignment that leaves the vector unchanged.
void CFileDialog::SetPathNames(const std::vector<std::string>& paths) {
    m_paths = paths;
    m_path = paths.empty() ? std::string() : paths.front();
}

INT_PTR CFileDialog::DoModal(HWND owner) {
    m_paths.clear();
    m_widePaths.clear();
    m_refused.clear();
    bool available = false;
    INT_PTR result = RunItemDialog(owner, available);
    if (!available) {
        result = RunClassicDialog(owner);
    }
    if (result == IDOK) {
        for (const std::wstring& wide : m_widePaths) {
            // A path of 261 characters still passes, as its NUL makes 262; one of 262 is dropped
            // and does not appear in m_refused.
            std::string path;
            // The buffer counts wide characters: a UTF-8 path may take more bytes than that.
            if (wide.size() >= size_t(PATH_BUFFER_CHARS)) {
                continue;  // would not fit the file-name buffer: never use a cut path
            }
            if (ToCodePageExactly(wide.c_str(), path)) {
                m_paths.push_back(path);
            } else {
                m_refused.push_back(ToCodePageForDisplay(wide.c_str()));
            }
        }
    }
    SetPathNames(m_paths);
    return m_paths.empty() ? IDCANCEL : IDOK;
}

INT_PTR CFileDialog::RunItemDialog(HWND owner, bool& available) {
    HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    bool uninit = SUCCEEDED(init);
    INT_PTR result = IDCANCEL;
    {
        ComRef<IFileDialog> dialog;
        HRESULT hr = ::CoCreateInstance(m_open ? CLSID_FileOpenDialog : CLSID_FileSaveDialog,
                                        nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                        reinterpret_cast<void**>(&dialog.p));
        available = SUCCEEDED(hr) && dialog.p;
        if (available) {
            FILEOPENDIALOGOPTIONS options = 0;
            dialog.p->GetOptions(&options);
            options |= FOS_FORCEFILESYSTEM;
            if (m_open && (m_flags & OFN_ALLOWMULTISELECT)) {
                options |= FOS_ALLOWMULTISELECT;
            }
            if (m_flags & OFN_OVERWRITEPROMPT) {
                options |= FOS_OVERWRITEPROMPT;
            }
            dialog.p->SetOptions(options);
            dialog.p->SetTitle(Widen(m_title).c_str());
            dialog.p->SetFileName(L"");
            std::wstring filterName = Widen(m_filterName), filterPattern = Widen(m_filterPattern);
            if (!m_filterPattern.empty()) {
                COMDLG_FILTERSPEC filter{filterName.c_str(), filterPattern.c_str()};
                dialog.p->SetFileTypes(1, &filter);
            }
            if (!m_initialFolder.empty()) {
                ComRef<IShellItem> folder;
                if (SUCCEEDED(::SHCreateItemFromParsingName(Widen(m_initialFolder).c_str(), nullptr,
                                                            IID_IShellItem,
                                                            reinterpret_cast<void**>(&folder.p)))) {
                    dialog.p->SetFolder(folder.p);
                }
            }
            if (SUCCEEDED(dialog.p->Show(owner)) && TakeItemResults(dialog.p)) {
                result = IDOK;
            }
        }
    }
    if (uninit) {
        ::CoUninitialize();
    }
    return result;
}

// The chosen files of a shown dialog, in their file-system form. False when there are none.
bool CFileDialog::TakeItemResults(IFileDialog* dialog) {
    ComRef<IFileOpenDialog> open;
    ComRef<IShellItemArray> items;
    // GetResults belongs to IFileOpenDialog only; a save dialog takes the single GetResult branch.
    if (m_open && SUCCEEDED(dialog->QueryInterface(IID_IFileOpenDialog,
                                                   reinterpret_cast<void**>(&open.p))) &&
        SUCCEEDED(open.p->GetResults(&items.p))) {
        DWORD count = 0;
        items.p->GetCount(&count);
        for (DWORD i = 0; i < count; ++i) {
            ComRef<IShellItem> item;
            if (SUCCEEDED(items.p->GetItemAt(i, &item.p))) {
                TakeItemPath(item.p);
            }
        }
    } else {
        ComRef<IShellItem> item;
        if (SUCCEEDED(dialog->GetResult(&item.p))) {
            TakeItemPath(item.p);
        }
    }
    return !m_widePaths.empty();
}

void CFileDialog::TakeItemPath(IShellItem* item) {
    wchar_t* path = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        // The string is copied here, so the shell's allocation can be freed right after.
        m_widePaths.push_back(path);
        ::CoTaskMemFree(path);
    }
}

INT_PTR CFileDialog::RunClassicDialog(HWND owner) {
    const bool multi = m_open && (m_flags & OFN_ALLOWMULTISELECT);
    std::vector<wchar_t> path(size_t(multi ? MULTI_BUFFER_CHARS : PATH_BUFFER_CHARS), L'\0');
    std::wstring filter;  // pairs of NUL-terminated texts, ended by one more NUL
    if (!m_filterPattern.empty()) {
        filter = Widen(m_filterName) + L'\0' + Widen(m_filterPattern) + L'\0';
    }
    std::wstring title = Widen(m_title), folder = Widen(m_initialFolder);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = DWORD(path.size());
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = m_flags | OFN_EXPLORER;
    BOOL ok = m_open ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn);
    // A selection too large for the buffer also fails here and counts as a cancel.
    if (!ok) {
        return IDCANCEL;
    }
    // One file: its whole path. Several: the folder, then each file's name, each ended by a NUL,
    // and one more NUL at the end.
    const wchar_t* first = path.data();
    const wchar_t* name = first + wcslen(first) + 1;
    // Testing `multi` first matters: after a 261-character path in the single-file buffer, `name`
    // points just past its end.
    if (!multi || *name == L'\0') {
        m_widePaths.push_back(first);
        return IDOK;
    }
    std::wstring folderPart = first;
    if (!folderPart.empty() && folderPart.back() != L'\\') {
        folderPart += L'\\';
    }
    for (; *name != L'\0'; name += wcslen(name) + 1) {
        m_widePaths.push_back(folderPart + name);
    }
    return IDOK;
}
