// Exact ANSI spellings of the paths Windows gives in Unicode.
#include "platform/exact_paths.h"

#include <wchar.h>

namespace {

// Room for a path of MAX_PATH characters with its terminator.
const DWORD WIDE_PATH_SIZE = MAX_PATH + 1;

// wide in the ANSI code page into out when that spelling reads back as the
// same path. No best-fit letters and no default character: a UTF-8 code page
// spells every path, others only what they hold. Returns the length or 0.
DWORD ToExactAnsi(const wchar_t* wide, char* out, DWORD size)
{
    bool utf8 = GetACP() == CP_UTF8;
    BOOL usedDefault = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, out, static_cast<int>(size),
                                    nullptr, utf8 ? nullptr : &usedDefault);
    if (bytes <= 0 || usedDefault) return 0;
    wchar_t back[WIDE_PATH_SIZE];
    int chars = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out, -1, back, WIDE_PATH_SIZE);
    if (chars <= 0 || wcscmp(back, wide) != 0) return 0;
    return static_cast<DWORD>(bytes - 1);
}

// The path as it stands, else in its short form (short names may be turned
// off on a volume, and then there is none).
DWORD ExactOrShort(const wchar_t* wide, char* out, DWORD size)
{
    DWORD length = ToExactAnsi(wide, out, size);
    if (length == 0) {
        wchar_t shortForm[WIDE_PATH_SIZE];
        DWORD shortLength = GetShortPathNameW(wide, shortForm, WIDE_PATH_SIZE);
        if (shortLength > 0 && shortLength < WIDE_PATH_SIZE) length = ToExactAnsi(shortForm, out, size);
    }
    if (length == 0 && size > 0) out[0] = '\0';
    return length;
}

}  // namespace

DWORD GetExactTempPath(DWORD size, char* out)
{
    wchar_t wide[WIDE_PATH_SIZE];
    DWORD length = GetTempPathW(WIDE_PATH_SIZE, wide);
    if (length == 0 || length >= WIDE_PATH_SIZE) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    return ExactOrShort(wide, out, size);
}

DWORD GetExactModuleFileName(char* out, DWORD size)
{
    wchar_t wide[WIDE_PATH_SIZE];
    DWORD length = GetModuleFileNameW(nullptr, wide, WIDE_PATH_SIZE);
    if (length == 0 || length >= WIDE_PATH_SIZE) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    return ExactOrShort(wide, out, size);
}
