#pragma once
// The update rule after each code, for the decoder's own units only: one
// body for AddExtensions over the slots of a string buffer and for the
// decoder's step over plain bytes, so that both run the same rule.
#include <cstdint>

#include "decoder/dictionary.h"

// AddExtensions (see dictionary.h) over a string of any integer element.
// KEEP_NUMBERS is the dictionary's childNumbersKept, decided once by the
// caller so that no addition tests it.
template <bool KEEP_NUMBERS, typename Byte>
inline void AddExtensionsOf(Dictionary* d, const Byte* string, int32_t length, int32_t prevCode, int32_t prevLen)
{
    if (prevCode == NO_ENTRY) return;
    // Position i would add an entry of prevLen + 1 bytes, but the rule stops
    // at the first i with prevLen + i + 1 > MAX_STRING_LENGTH.
    const int32_t room = MAX_STRING_LENGTH - prevLen;
    const int32_t end = length < room ? length : room;
    // Where each new entry goes in the recency list: for a literal parent
    // the most recent end, for a string parent right before the parent (at
    // the head when the parent is it). The same place for every entry of
    // the call, as prevCode is never reused within it.
    const int32_t before = prevCode < LITERAL_COUNT ? NO_ENTRY : prevCode;
    for (int32_t i = 0; i < end; ++i) {
        const int32_t b = static_cast<int32_t>(string[i]) & 0xFF;
        if (HasChild(d, prevCode, b)) continue;
        int32_t n;
        if (d->entryCount < DICTIONARY_SIZE) {
            // A fresh number: its row of child bits is what an earlier file
            // left there.
            n = d->entryCount;
            d->entryCount += 1;
            ClearChildren(d, n);
        } else {
            // Full: the least recent entry is a leaf (every ancestor is more
            // recent), so its number can take on the new string, and its
            // row of child bits is empty already.
            n = RecencyHead(d);
            if (n == prevCode) return;
            RecencyUnlink(d, n);
            UnlinkChild(d, n);
        }
        LinkChild(d, prevCode, n, b, KEEP_NUMBERS);
        RecencyInsertBefore(d, n, before);
    }
}

template <typename Byte>
inline void AddExtensionsOf(Dictionary* d, const Byte* string, int32_t length, int32_t prevCode, int32_t prevLen)
{
    if (d->childNumbersKept) {
        AddExtensionsOf<true>(d, string, length, prevCode, prevLen);
    } else {
        AddExtensionsOf<false>(d, string, length, prevCode, prevLen);
    }
}
