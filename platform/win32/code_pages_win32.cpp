// Respelling names between code pages through the system's own tables.
#include "platform/code_pages.h"

#include <string.h>

namespace {

// The longest name in UTF-16 code units: a pack's name has at most 259
// bytes, and no code page spells a letter in fewer bytes than UTF-16 units.
const int WIDE_NAME_SIZE = 264;

}  // namespace

int NamesReadAsTheyAre(unsigned codePage)
{
    return codePage == 0 || codePage == NAMES_ASCII || codePage == GetACP();
}

int RespellName(unsigned codePage, const char* name, int length, char* out, int size)
{
    if (length == 0) {
        if (size < 1) return -1;
        out[0] = '\0';
        return 0;
    }
    wchar_t wide[WIDE_NAME_SIZE];
    int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name, length, wide, WIDE_NAME_SIZE);
    if (units <= 0) return -1;
    // UTF-8 as the ANSI code page takes neither flag nor a default-character report.
    const bool utf8 = GetACP() == CP_UTF8;
    BOOL usedDefault = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, units, out, size - 1, nullptr,
                                    utf8 ? nullptr : &usedDefault);
    if (bytes <= 0 || usedDefault) return -1;
    out[bytes] = '\0';
    wchar_t back[WIDE_NAME_SIZE];
    int backUnits = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out, bytes, back, WIDE_NAME_SIZE);
    if (backUnits != units || memcmp(back, wide, sizeof(wchar_t) * static_cast<size_t>(units)) != 0) return -1;
    return bytes;
}
