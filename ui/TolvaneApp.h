// The application object of Tolvane: starts the common controls and runs the main dialog.
#pragma once

#include "win/WinApp.h"

class CTolvaneApp : public CWinApp {
public:
    CTolvaneApp();
    ~CTolvaneApp() override;
    const CommandMap* GetCommandMap() const override;
    BOOL InitInstance() override;
};
