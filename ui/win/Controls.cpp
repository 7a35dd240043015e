/*
 * Turns calls on progress bars, combo boxes, image lists and list views into window messages,
 * filling the structure each message expects and unpacking the reply. The controls keep the data;
 * only the image list carries state here, a handle and an ownership flag. An image list has to be
 * created before a list view receives it, and that transfer clears the flag.
 */
#include "Controls.h"

#include <vector>

void CProgressCtrl::GetRange(int& low, int& high) const {
    PBRANGE range{};
    SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    low = range.iLow;
    high = range.iHigh;
}

std::string CComboBox::GetLBText(int index) const {
    LRESULT length = SendMessage(CB_GETLBTEXTLEN, WPARAM(index));
    if (length == CB_ERR) {
        return std::string();
    }
    // The reported length excludes the terminator, so an entry of 5 characters needs 6 bytes.
    std::vector<char> text(size_t(length) + 1, '\0');
    SendMessage(CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    return std::string(text.data());
}

CImageList::~CImageList() {
    // After a hand-over the flag is false, so a handle the list view will destroy is not destroyed
    // twice.
    if (m_owned && m_hImageList) {
        ImageList_Destroy(m_hImageList);
    }
}

bool CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    m_owned = m_hImageList != nullptr;
    return m_owned;
}

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width) {
    LVCOLUMNA col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    col.fmt = format;
    col.cx = width;
    col.pszText = const_cast<char*>(heading);
    col.iSubItem = column;
    return int(SendMessage(LVM_INSERTCOLUMNA, WPARAM(column), reinterpret_cast<LPARAM>(&col)));
}

int CListCtrl::InsertItem(int index, const char* text, int image) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<char*>(text);
    item.iImage = image;
    return int(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

// Only the bits in `mask` change: a `state` of 0 with LVIS_SELECTED as mask deselects the row and
// leaves its focus alone.
bool CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    LVITEMA item{};
    item.state = state;
    item.stateMask = mask;
    return SendMessage(LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

bool CListCtrl::SetItemImage(int index, int image) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    item.iSubItem = 0;
    item.iImage = image;
    return SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

int CListCtrl::GetItemImage(int index) const {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    if (!SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) {
        return -1;
    }
    return item.iImage;
}

std::string CListCtrl::GetItemText(int index) const {
    // Text beyond 1023 characters is cut off, as the last byte holds the terminator.
    std::vector<char> text(1024, '\0');
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = text.data();
    item.cchTextMax = int(text.size());
    SendMessage(LVM_GETITEMTEXTA, WPARAM(index), reinterpret_cast<LPARAM>(&item));
    return std::string(text.data());
}

void CListCtrl::SetImageList(CImageList& images, int which) {
    SendMessage(LVM_SETIMAGELIST, WPARAM(which), reinterpret_cast<LPARAM>(images.GetSafeHandle()));
    images.HandOver();
}

bool CListCtrl::SetItemText(int index, const std::wstring& text) {
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    // Sent through the wide API directly because the structure holds UTF-16 text.
    return ::SendMessageW(m_hWnd, LVM_SETITEMTEXTW, WPARAM(index),
                          reinterpret_cast<LPARAM>(&item)) != 0;
}

RECT CListCtrl::GetLabelRect(int index) const {
    RECT rect{};
    // On input `left` selects which rectangle is wanted; the reply overwrites it with a
    // coordinate.
    rect.left = LVIR_LABEL;
    if (!SendMessage(LVM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&rect))) {
        return RECT{};
    }
    return rect;
}

int CListCtrl::RowAt(POINT point) const {
    const int width = GetColumnWidth(0);
    for (int row = 0, count = GetItemCount(); row < count; ++row) {
        RECT rect{};
        rect.left = LVIR_BOUNDS;
        // Right and bottom edges are exclusive, so adjoining rows never both match. With `left` 0
        // and a column width of 200, x from 0 to 199 hits; a width of 0 falls back to the row's
        // own bounds.
        if (SendMessage(LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&rect)) &&
            point.y >= rect.top && point.y < rect.bottom && point.x >= rect.left &&
            point.x < rect.left + (width > 0 ? width : rect.right - rect.left)) {
            return row;
        }
    }
    return -1;
}
