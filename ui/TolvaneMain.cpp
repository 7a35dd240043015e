// The one application object of Tolvane.exe; WinMain (ui/win) runs it.
#include "TolvaneApp.h"

CTolvaneApp theApp;
