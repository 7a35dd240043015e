#include "FileDialog.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <vector>

#include "CodePageText.h"

namespace {

std::wstring Widen(const std::string& text) {
    int n = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(size_t(n > 0 ? n : 1), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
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

CFileDialog::CFileDialog(bool open, const char* title, const char* filterName,
                         const char* filterPattern, DWORD flags, const std::string& initialFolder)
    : m_open(open),
      m_title(title),
      m_filterName(filterName ? filterName : ""),
      m_filterPattern(filterPattern ? filterPattern : ""),
      m_flags(flags),
      m_initialFolder(initialFolder) {}

INT_PTR CFileDialog::DoModal(HWND owner) {
    m_path.clear();
    m_widePath.clear();
    m_refused.clear();
    bool available = false;
    INT_PTR result = RunItemDialog(owner, available);
    if (!available) {
        result = RunClassicDialog(owner);
    }
    // The buffer counts wide characters: a UTF-8 path may take more bytes than that.
    if (result == IDOK && m_widePath.size() >= size_t(PATH_BUFFER_CHARS)) {
        result = IDCANCEL;  // would not fit the file-name buffer: never use a cut path
    } else if (result == IDOK && !ToCodePageExactly(m_widePath.c_str(), m_path)) {
        m_refused = ToCodePageForDisplay(m_widePath.c_str());
        result = IDCANCEL;
    }
    if (result != IDOK) {
        m_path.clear();
    }
    return result;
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
            if (m_flags & OFN_OVERWRITEPROMPT) {
                options |= FOS_OVERWRITEPROMPT;
            }
            dialog.p->SetOptions(options);
            dialog.p->SetTitle(Widen(m_title).c_str());
            dialog.p->SetFileName(L"");
            std::wstring filterName = Widen(m_filterName), filterPattern = Widen(m_filterPattern);
            if (!m_filterPattern.empty()) {
                COMDLG_FILTERSPEC spec{filterName.c_str(), filterPattern.c_str()};
                dialog.p->SetFileTypes(1, &spec);
            }
            if (!m_initialFolder.empty()) {
                ComRef<IShellItem> folder;
                if (SUCCEEDED(::SHCreateItemFromParsingName(Widen(m_initialFolder).c_str(), nullptr,
                                                            IID_IShellItem,
                                                            reinterpret_cast<void**>(&folder.p)))) {
                    dialog.p->SetFolder(folder.p);
                }
            }
            if (SUCCEEDED(dialog.p->Show(owner))) {
                ComRef<IShellItem> item;
                wchar_t* path = nullptr;
                if (SUCCEEDED(dialog.p->GetResult(&item.p)) &&
                    SUCCEEDED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                    m_widePath = path;
                    ::CoTaskMemFree(path);
                    result = IDOK;
                }
            }
        }
    }
    if (uninit) {
        ::CoUninitialize();
    }
    return result;
}

INT_PTR CFileDialog::RunClassicDialog(HWND owner) {
    wchar_t path[PATH_BUFFER_CHARS] = {};
    std::wstring filter;  // pairs of NUL-terminated texts, ended by one more NUL
    if (!m_filterPattern.empty()) {
        filter = Widen(m_filterName) + L'\0' + Widen(m_filterPattern) + L'\0';
    }
    std::wstring title = Widen(m_title), folder = Widen(m_initialFolder);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.lpstrFile = path;
    ofn.nMaxFile = PATH_BUFFER_CHARS;
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = m_flags | OFN_EXPLORER;
    BOOL ok = m_open ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn);
    if (!ok) {
        return IDCANCEL;
    }
    m_widePath = path;
    return IDOK;
}
