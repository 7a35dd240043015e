// Long paths shortened in the middle, the way Explorer shows them: the drive and first folder
// and the file name stay, the folders between give way to "…". The text is for display only
// (UTF-16, so a cut never splits a character); the path itself stays as it is.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The width `text` takes when drawn, in any unit that `maxWidth` uses.
using TextWidthFn = std::function<int(const std::wstring&)>;

// `path` itself when it fits `maxWidth`; otherwise the drive and first folder, "…\" and as many
// of the last folders as fit, with the file name; when even the name alone is too wide there,
// the drive and first folder with the file name cut in its middle, keeping more of its end (the
// take number and extension that tell a chain's files apart), while a dozen characters of it
// stay; with less room "…\" and the file name; the file name alone; the name cut in its middle.
std::wstring ShortenPath(const std::wstring& path, int maxWidth, const TextWidthFn& widthOf);

// ShortenPath measured in pixels with the font of `window`.
std::wstring ShortenPathForWindow(HWND window, const std::wstring& path, int maxWidth);

// An 8-bit text of the active code page (UTF-8 under the program's manifest) as UTF-16.
std::wstring WidenText(const char* text);
