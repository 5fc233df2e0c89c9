// The update after each code over a buffer of slots: AddExtensions, the one
// out-of-line form of the rule in decoder/dictionary_update.h.
#include "decoder/dictionary_update.h"

void AddExtensions(Dictionary* d, const int32_t* string, int32_t length, int32_t prevCode, int32_t prevLen)
{
    AddExtensionsOf(d, string, length, prevCode, prevLen);
}
