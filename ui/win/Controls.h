// Thin wrappers for the common controls of the main dialog: each is a handle bound by id
// (DDX_Control) plus the few messages the program sends.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "Wnd.h"

class CButton : public CWnd {};
class CEdit : public CWnd {};
class CStatic : public CWnd {};

class CProgressCtrl : public CWnd {
public:
    void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, WPARAM(low), LPARAM(high)); }
    void SetPos(int pos) { SendMessage(PBM_SETPOS, WPARAM(pos), 0); }
    int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
    void GetRange(int& low, int& high) const;
};

class CComboBox : public CWnd {
public:
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int AddString(const char* text) { return int(SendMessage(CB_ADDSTRING, 0, LPARAM(text))); }
    int SetCurSel(int index) { return int(SendMessage(CB_SETCURSEL, WPARAM(index))); }
    int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
    int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
    std::string GetLBText(int index) const;
};

// An image list. It is destroyed with this object unless a control has taken it over.
class CImageList {
public:
    CImageList() = default;
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    bool Create(int cx, int cy, UINT flags, int initial, int grow);
    // Adds a bitmap; pixels of `maskColour` become transparent. Returns the index or -1.
    int Add(HBITMAP bitmap, COLORREF maskColour) {
        return ImageList_AddMasked(m_hImageList, bitmap, maskColour);
    }
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    // A list view without LVS_SHAREIMAGELISTS destroys its image lists itself.
    void HandOver() { m_owned = false; }

private:
    HIMAGELIST m_hImageList = nullptr;
    bool m_owned = false;
};

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, const char* heading, int format, int width);
    int InsertItem(int index, const char* text, int image);
    bool DeleteItem(int index) { return SendMessage(LVM_DELETEITEM, WPARAM(index)) != 0; }
    int GetItemCount() const { return int(SendMessage(LVM_GETITEMCOUNT)); }
    int GetSelectedCount() const { return int(SendMessage(LVM_GETSELECTEDCOUNT)); }
    int GetColumnWidth(int column) const {
        return int(SendMessage(LVM_GETCOLUMNWIDTH, WPARAM(column)));
    }
    bool SetColumnWidth(int column, int width) {
        return SendMessage(LVM_SETCOLUMNWIDTH, WPARAM(column), MAKELPARAM(width, 0)) != 0;
    }
    bool SetItemState(int index, UINT state, UINT mask);
    UINT GetItemState(int index, UINT mask) const {
        return UINT(SendMessage(LVM_GETITEMSTATE, WPARAM(index), LPARAM(mask)));
    }
    bool SetItemImage(int index, int image);
    int GetItemImage(int index) const;
    std::string GetItemText(int index) const;
    // A display text for the row (UTF-16: it may hold "…" whatever the code page).
    bool SetItemText(int index, const std::wstring& text);
    // The row's label rectangle: where its text is drawn, beside its image.
    RECT GetLabelRect(int index) const;
    // The row whose whole width (its column, in list mode) holds `point` (client coordinates),
    // also beside its text; -1 on empty space.
    int RowAt(POINT point) const;
    // Gives the list `images` as its small-image list; the list view destroys it at the end.
    void SetImageList(CImageList& images, int which);
    HIMAGELIST GetImageList(int which) const {
        return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, WPARAM(which)));
    }
};
