// The About box, reached from the main window's system menu. Its OK button ends it.
#pragma once

#include "resource.h"
#include "win/Dialog.h"

class CAboutDlg : public CDialogEx {
public:
    explicit CAboutDlg(HWND parent = nullptr) : CDialogEx(IDD_ABOUTBOX, parent) {}
    enum { IDD = IDD_ABOUTBOX };
};
