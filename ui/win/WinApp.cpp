#include "WinApp.h"

#include <vector>

#include "EngineIo.h"
#include "Wnd.h"
#include "resource.h"

namespace {

CWinApp* g_app = nullptr;

// The program's path in full: in UTF-8 a folder name may take more bytes than MAX_PATH.
std::string ModulePath() {
    std::vector<wchar_t> module(32768, L'\0');
    ::GetModuleFileNameW(nullptr, module.data(), DWORD(module.size()));
    std::string path;
    if (!ToCodePageExactly(module.data(), path)) {
        path = ToCodePageForDisplay(module.data());  // the help file cannot be named then
    }
    return path;
}

}  // namespace

CWinApp* AfxGetApp() { return g_app; }

CWinApp::CWinApp() {
    g_app = this;
    std::string path = ModulePath();
    size_t slash = path.find_last_of("\\/");
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) {
        dot = path.size();
    }
    m_appName = path.substr(nameStart, dot - nameStart);
    m_modulePathStem = path.substr(0, dot);
}

CWinApp::~CWinApp() {
    if (m_helpLibrary) {
        ::FreeLibrary(m_helpLibrary);
    }
    if (g_app == this) {
        g_app = nullptr;
    }
}

const CWinApp::CommandMap* CWinApp::GetCommandMap() const {
    static const CommandEntry entries[] = {{ID_HELP, &CWinApp::OnHelp}};
    static const CommandMap map{entries, 1};
    return &map;
}

BOOL CWinApp::InitInstance() {
    if (m_dwRestartManagerSupportFlags & RESTART_MANAGER_SUPPORT_RESTART) {
        ::RegisterApplicationRestart(nullptr, 0);  // no command line: the program takes none
    }
    return TRUE;
}

bool CWinApp::OnCommand(UINT id) {
    const CommandMap* map = GetCommandMap();
    for (size_t i = 0; i < map->count; ++i) {
        if (map->entries[i].id == id) {
            (this->*map->entries[i].handler)();
            return true;
        }
    }
    return false;
}

// F1 opens the help on the main window's topic, the one the Help button opens.
void CWinApp::OnHelp() { HtmlHelp(HELP_CONTEXT_MAIN_WINDOW, HH_HELP_CONTEXT_COMMAND); }

// The viewer lives in hhctrl.ocx, loaded at the first call so that a system without it still
// runs the program. A null window from the viewer means it could not open the topic.
void CWinApp::HtmlHelp(DWORD_PTR data, UINT command) {
    using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
    if (!m_helpLibrary) {
        m_helpLibrary = ::LoadLibraryA("hhctrl.ocx");
    }
    HtmlHelpFn fn = nullptr;
    if (m_helpLibrary) {
        fn = reinterpret_cast<HtmlHelpFn>(
            reinterpret_cast<void*>(::GetProcAddress(m_helpLibrary, "HtmlHelpA")));
    }
    HWND owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    std::string file = GetHelpFilePath();
    HWND viewer = fn ? fn(owner, file.c_str(), command, data) : nullptr;
    if (!viewer) {
        char text[256] = {};
        ::LoadStringA(::GetModuleHandleA(nullptr), IDP_FAILED_TO_LAUNCH_HELP, text, sizeof(text));
        // The user needs the file: where it should be, and whether it is there at all.
        const bool there = ::GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
        std::string message =
            std::string(text) + "\n\n" +
            (there ? "The help viewer could not show " : "The help file is missing: ") + file;
        DoMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}

// HTML help: the executable's path with the extension ".CHM"; the older help type: ".HLP".
std::string CWinApp::GetHelpFilePath() const {
    return m_modulePathStem + (m_eHelpType == HELP_TYPE_HTML ? ".CHM" : ".HLP");
}

void CWinApp::SetRegistryKey(const char* company) { m_registryKey = company; }

int CWinApp::DoMessageBox(const char* text, UINT type) {
    HWND owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    return ::MessageBoxA(owner, text, m_appName.c_str(), type);
}
