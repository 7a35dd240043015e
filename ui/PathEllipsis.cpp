#include "PathEllipsis.h"

#include <vector>

namespace {

const wchar_t ELLIPSIS[] = L"\u2026";
// Of a file name cut behind the drive and first folder, at least this many UTF-16 units (the
// "…" included) stay; with less room the name goes first and the folders give way.
constexpr size_t MIN_NAME_KEPT = 13;

// The start of each part after the root: "D:\", "\\server\share\" or nothing (a relative path).
size_t RootLength(const std::wstring& path) {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
        return 3;
    }
    if (path.compare(0, 2, L"\\\\") == 0) {
        size_t server = path.find(L'\\', 2);
        size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        return share == std::wstring::npos ? 0 : share + 1;
    }
    return 0;
}

bool IsTrailSurrogate(wchar_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The file name cut in its middle to fit: front + "…" + back, two thirds of what is kept from
// the end (the take number and extension). Fit grows with the characters kept, so the largest
// count that fits is searched.
std::wstring CutName(const std::wstring& name, int maxWidth, const TextWidthFn& widthOf) {
    auto keep = [&](size_t count) {
        size_t front = count / 3;
        size_t back = count - front;
        if (front > 0 && IsTrailSurrogate(name[front])) {
            --front;  // never half of a surrogate pair
        }
        if (back > 0 && IsTrailSurrogate(name[name.size() - back])) {
            ++back;
        }
        return name.substr(0, front) + ELLIPSIS + name.substr(name.size() - back);
    };
    size_t low = 0, high = name.size() - 1;  // keep(low) is the answer unless a larger one fits
    while (low < high) {
        size_t middle = (low + high + 1) / 2;
        if (widthOf(keep(middle)) <= maxWidth) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return keep(low);
}

}  // namespace

std::wstring ShortenPath(const std::wstring& path, int maxWidth, const TextWidthFn& widthOf) {
    if (path.empty() || widthOf(path) <= maxWidth) {
        return path;
    }
    // The parts after the root; the first of them stays with the root as its head.
    size_t root = RootLength(path);
    std::vector<size_t> starts;  // where each part begins
    for (size_t at = root; at <= path.size();) {
        starts.push_back(at);
        size_t slash = path.find(L'\\', at);
        if (slash == std::wstring::npos) {
            break;
        }
        at = slash + 1;
    }
    const std::wstring name = path.substr(starts.back());
    if (starts.size() >= 3) {
        const std::wstring head = path.substr(0, starts[1]) + ELLIPSIS + L"\\";
        // The most last parts first: from all but the first folder down to the name alone.
        for (size_t first = 2; first < starts.size(); ++first) {
            std::wstring shortened = head + path.substr(starts[first]);
            if (widthOf(shortened) <= maxWidth) {
                return shortened;
            }
        }
    }
    // A long file name: the drive and first folder stay, the name is cut in its middle, as long
    // as enough of it is left to tell it by.
    if (starts.size() >= 2 && name.size() > MIN_NAME_KEPT) {
        const std::wstring head =
            path.substr(0, starts[1]) + (starts.size() >= 3 ? std::wstring(ELLIPSIS) + L"\\" : L"");
        const std::wstring cut = CutName(
            name, maxWidth, [&](const std::wstring& text) { return widthOf(head + text); });
        if (cut.size() > MIN_NAME_KEPT && widthOf(head + cut) <= maxWidth) {
            return head + cut;
        }
    }
    std::wstring nameOnly = std::wstring(ELLIPSIS) + L"\\" + name;
    if (starts.size() >= 2 && widthOf(nameOnly) <= maxWidth) {
        return nameOnly;
    }
    if (name.size() < 2 || widthOf(name) <= maxWidth) {
        return name;
    }
    return CutName(name, maxWidth, widthOf);
}

std::wstring ShortenPathForWindow(HWND window, const std::wstring& path, int maxWidth) {
    HDC dc = ::GetDC(window);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    std::wstring shortened = ShortenPath(path, maxWidth, [dc](const std::wstring& text) {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        return int(size.cx);
    });
    if (old) {
        ::SelectObject(dc, old);
    }
    ::ReleaseDC(window, dc);
    return shortened;
}

std::wstring WidenText(const char* text) {
    int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(size_t(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize(size_t(length) - 1);  // without the NUL
    return wide;
}
