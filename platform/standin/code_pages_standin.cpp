// Respelling names on the stand-in, whose ANSI code page is ASCII (as its
// paths are): a name respells exactly when every byte is ASCII, which every
// Windows code page reads alike.
#include "platform/code_pages.h"

#include <string.h>

int NamesReadAsTheyAre(unsigned codePage)
{
    return codePage == 0 || codePage == NAMES_ASCII;
}

int RespellName(unsigned, const char* name, int length, char* out, int size)
{
    if (length < 0 || length >= size) return -1;
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80) return -1;
    }
    memcpy(out, name, static_cast<size_t>(length));
    out[length] = '\0';
    return length;
}
