#include "TolvaneApp.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "TolvaneDlg.h"

// Restart after an update or a crash, nothing more; help is HTML help on <exe>.CHM.
CTolvaneApp::CTolvaneApp() {
    m_dwRestartManagerSupportFlags = RESTART_MANAGER_SUPPORT_RESTART;
    m_eHelpType = HELP_TYPE_HTML;
}

CTolvaneApp::~CTolvaneApp() = default;

const CWinApp::CommandMap* CTolvaneApp::GetCommandMap() const {
    static const CommandEntry entries[] = {{ID_HELP, &CWinApp::OnHelp}};
    static const CommandMap map{entries, 1};
    return &map;
}

BOOL CTolvaneApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = 8;
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();

    // The settings key is named and never used: the program keeps nothing between runs.
    SetRegistryKey("Vom lokalen Anwendungs-Assistenten generierte Anwendungen");

    auto dialog = std::make_unique<CTolvaneDlg>();
    m_pMainWnd = dialog.get();
    dialog->DoModal();
    m_pMainWnd = nullptr;
    dialog.reset();  // releases the task table: a cut-off run loses its partial outputs here

    return FALSE;  // no message loop of the application: the program ends
}
