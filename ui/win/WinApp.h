// The application object: one per process, constructed as a global before WinMain runs it.
// WinMain calls InitInstance; a dialog-based program does all its work there and returns false.
#pragma once

#include <windows.h>

#include <string>

class CWnd;

constexpr UINT ID_HELP = 0xE146;  // 57670: the standard Help command, raised by F1
constexpr DWORD RESTART_MANAGER_SUPPORT_RESTART = 0x01;
constexpr UINT HH_HELP_CONTEXT_COMMAND = 0x000F;  // HH_HELP_CONTEXT of the HTML Help API
constexpr DWORD_PTR HELP_CONTEXT_MAIN_WINDOW = 200;

enum AppHelpType { HELP_TYPE_WINHELP = 0, HELP_TYPE_HTML = 1 };

class CWinApp {
public:
    using CommandHandler = void (CWinApp::*)();
    struct CommandEntry {
        UINT id;
        CommandHandler handler;
    };
    struct CommandMap {
        const CommandEntry* entries;
        size_t count;
    };

    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual const CommandMap* GetCommandMap() const;
    // Registers the restart when asked for, as the framework's start-up does.
    virtual BOOL InitInstance();
    virtual int ExitInstance() { return 0; }

    // Routes a command (ID_HELP) through the command map; false when no entry takes it.
    bool OnCommand(UINT id);
    // Opens the HTML Help viewer on the help file; on failure shows message 61703.
    void HtmlHelp(DWORD_PTR data, UINT command);
    void OnHelp();

    // Names the per-user settings key. Nothing is ever read or written under it.
    void SetRegistryKey(const char* company);
    const std::string& GetRegistryKey() const { return m_registryKey; }
    std::string GetHelpFilePath() const;
    const std::string& GetAppName() const { return m_appName; }

    // Message boxes of the application itself; the caption is the application's name.
    virtual int DoMessageBox(const char* text, UINT type);

    CWnd* m_pMainWnd = nullptr;

protected:
    DWORD m_dwRestartManagerSupportFlags = 0;
    AppHelpType m_eHelpType = HELP_TYPE_WINHELP;

private:
    std::string m_appName;       // executable name without folder and extension
    std::string m_modulePathStem;  // executable path without its extension
    std::string m_registryKey;
    HMODULE m_helpLibrary = nullptr;
};

// The one application object of the process, or null when none was constructed.
CWinApp* AfxGetApp();
