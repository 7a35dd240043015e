/*
 * Expands '*' and '?' in the last part of each input on Windows; elsewhere the function leaves the
 * inputs alone. ExpandInputWildcards splits an input into folder and pattern, and FindMatches
 * lists that folder, compares upper-cased names and returns the hits sorted, with the folder put
 * back in front. Errors are printed per pattern and gathered in one result, so a bad pattern does
 * not keep the others from being expanded.
 */
#include "InputWildcards.h"

#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <utility>

#include "CliOutput.h"
#include "EngineIo.h"
#include "PathQueries.h"
#include "WalkedEntries.h"

namespace {

// The folder part of `input` with its separator, or a drive alone ("E:" of "E:*.WAV").
std::string PatternFolder(const std::string& input) {
    // The result must be a prefix of `input`, as callers cut off its length to get the pattern:
    // "E:*.WAV" splits into "E:" and "*.WAV".
    std::string folder = FolderOf(input);
    if (folder.empty() && input.size() >= 2 && input[1] == ':') {
        folder = input.substr(0, 2);
    }
    return folder;
}

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Upper case as the file system folds names to compare them.
std::wstring Folded(std::wstring text) {
    if (!text.empty()) {
        CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    }
    return text;
}

// '*' matches any run of characters, '?' any one; both folded names.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name != L'\0') {
        // Only the latest '*' is remembered. On a mismatch it takes one more character and
        // matching resumes behind it: for "*.WAV" and "A.B.WAV", the try at ".B" fails and the '*'
        // grows until ".WAV" fits.
        if (*pattern == L'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == L'?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars may remain: "A*" matches "A", "A?" does not.
    while (*pattern == L'*') {
        ++pattern;
    }
    return *pattern == L'\0';
}

// The matches of `input` in name order; false when its folder cannot be read.
bool FindMatches(const std::string& input, std::vector<std::string>& matches, int32_t& error) {
    const std::string folder = PatternFolder(input);
    const std::wstring pattern = Folded(WideText(input.substr(folder.size())));
    std::vector<std::pair<std::wstring, std::string>> found;  // folded name, name
    WIN32_FIND_DATAW entry;
    // The whole folder is listed and matched here, because Windows' own matching also looks at
    // short 8.3 names, by which "*.htm" can find a ".html" file.
    HANDLE search = FindFirstFileW(SystemPath(folder + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        error = static_cast<int32_t>(GetLastError());
        // Not found means an empty listing, not an unreadable folder; the caller then reports that
        // nothing matched.
        return error == ERROR_FILE_NOT_FOUND;
    }
    do {
        std::string name;
        const bool hiddenOrSystem =
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        const std::wstring folded = Folded(entry.cFileName);
        // A name the code page cannot hold exactly is passed over, since the converted text would
        // not name that file.
        if (Matches(pattern.c_str(), folded.c_str()) && ToCodePageExactly(entry.cFileName, name) &&
            !IsLeftAloneByWalk(name, hiddenOrSystem)) {
            found.emplace_back(folded, name);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    // Pairs sort by folded name first, so "b.wav" comes after "A.wav" and before "C.wav".
    std::sort(found.begin(), found.end());
    for (const auto& match : found) {
        matches.push_back(folder + match.second);
    }
    return true;
}

}  // namespace

bool ExpandInputWildcards(std::vector<std::string>& inputs, std::FILE* err) {
    std::vector<std::string> expanded;
    bool ok = true;
    for (const std::string& input : inputs) {
        // Wildcards in the folder part are not looked at; such an input passes through as written.
        if (!HasWildcard(input.substr(PatternFolder(input).size())) || PathExists(input)) {
            expanded.push_back(input);
            continue;
        }
        std::vector<std::string> matches;
        int32_t error = 0;
        if (!FindMatches(input, matches, error)) {
            PrintError(err, input + ": the folder cannot be read (" + SystemReason(error) + ")");
            ok = false;
        } else if (matches.empty()) {
            PrintError(err, input + ": no file matches this pattern");
            ok = false;
        }
        expanded.insert(expanded.end(), matches.begin(), matches.end());
    }
    inputs = std::move(expanded);
    return ok;
}

#else

bool ExpandInputWildcards(std::vector<std::string>&, std::FILE*) {
    return true;
}

#endif
