// The entry point: runs the global application object. A dialog-based program's InitInstance
// runs its main dialog and returns false, so no message loop of the application follows.
#include <windows.h>

#include "WinApp.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        return 1;
    }
    app->InitInstance();
    return app->ExitInstance();
}
