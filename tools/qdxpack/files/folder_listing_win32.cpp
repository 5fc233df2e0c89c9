// Listing a folder on Windows through the wide API: each name in UTF-8 and in
// an exact ANSI spelling (or its short name) to open it by; and the ANSI code
// page as the default.
#include "qdxpack/files/folder_listing.h"

#include <wchar.h>
#include <windows.h>

#include "qdxpack/names/code_page.h"

namespace {

// wide in code page into out, only when it reads back the same.
bool Spell(UINT codePage, const wchar_t* wide, std::string* out)
{
    BOOL usedDefault = FALSE;
    bool utf8 = codePage == CP_UTF8;
    // Sized with length -1, so bytes counts the terminating NUL; usedDefault is passed only for
    // ANSI because the API takes none for UTF-8, and WC_NO_BEST_FIT_CHARS makes a letter without
    // an exact spelling set it rather than become a lookalike.
    int bytes = WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr,
                                    utf8 ? nullptr : &usedDefault);
    if (bytes <= 0 || usedDefault) return false;
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, &text[0], bytes, nullptr,
                        utf8 ? nullptr : &usedDefault);
    if (usedDefault) return false;
    // Converting back and comparing with the wide original refuses any spelling that does not read
    // back the same.
    int chars = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    std::wstring back(static_cast<size_t>(chars > 0 ? chars : 1), L'\0');
    if (chars <= 0 || MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.c_str(), -1, &back[0], chars) <= 0 ||
        wcscmp(back.c_str(), wide) != 0) {
        return false;
    }
    // Drops the counted NUL: a name "ab" gives bytes 3 and a text of length 2.
    text.resize(static_cast<size_t>(bytes - 1));
    *out = text;
    return true;
}

}  // namespace

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries)
{
    std::wstring pattern;
    // The folder path is read in the ANSI code page; chars counts its NUL, cut off before "\\*" is
    // appended.
    int chars = MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, nullptr, 0);
    if (chars <= 0) return false;
    pattern.assign(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, &pattern[0], chars);
    pattern.resize(static_cast<size_t>(chars - 1));
    pattern += L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
    // A search that matches nothing reports file-not-found and counts as a folder listed empty;
    // any other failure means it cannot be listed.
    if (listing == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
        FolderEntry entry;
        entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // An empty name or local tells the caller no exact spelling exists; the short name is
        // tried when the long one has no ANSI spelling.
        if (!Spell(CP_UTF8, found.cFileName, &entry.name)) entry.name.clear();
        if (!Spell(CP_ACP, found.cFileName, &entry.local) &&
            (found.cAlternateFileName[0] == L'\0' || !Spell(CP_ACP, found.cAlternateFileName, &entry.local))) {
            entry.local.clear();
        }
        entries->push_back(entry);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    return true;
}

int DefaultCodePage()
{
    // An ANSI code page the tool cannot convert gives 0: ASCII names only.
    int codePage = static_cast<int>(GetACP());
    return IsSupportedCodePage(codePage) ? codePage : 0;
}
