// The string dictionary and its child index: the tables, the reset and the
// slow search for a child. The update after each code, which changes the
// tables, is decoder/dictionary_update.h's.
#include "decoder/dictionary.h"

void ResetDictionary(Dictionary* d)
{
    for (int32_t v = 0; v < LITERAL_COUNT; ++v) {
        d->parent[v] = NO_ENTRY;
        d->byteValue[v] = static_cast<uint8_t>(v);
    }
    d->entryCount = LITERAL_COUNT;
    d->recencyNext[NO_ENTRY] = NO_ENTRY;
    d->recencyPrev[NO_ENTRY] = NO_ENTRY;
    d->childNumbersKept = d->keepChildNumbers;
    for (int32_t v = 0; v < LITERAL_COUNT; ++v) {
        d->stringLength[v] = 1;
        for (uint64_t& word : d->childBits[v]) {
            word = 0;
        }
    }
}

int32_t SearchChild(const Dictionary* d, int32_t p, int32_t b)
{
    for (int32_t n = LITERAL_COUNT; n < d->entryCount; ++n) {
        if (d->parent[n] == p && d->byteValue[n] == (b & 0xFF)) return n;
    }
    return NO_ENTRY;
}
