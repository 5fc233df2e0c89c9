#pragma once
// The update rule after each code, for the decoder's own units only: one
// body for AddExtensions over the slots of a string buffer and for the
// decoder's step over plain bytes, so that both run the same rule.
#include <cstdint>

#include "decoder/dictionary.h"

// The update after each code: adds the missing extensions of prevCode's string
// by string[0], string[1], ... (length bytes, 1..100) as children of prevCode,
// reusing the least recent entry once the table is full. prevCode is NO_ENTRY
// (nothing is added) or an entry in use whose string is prevLen bytes long.
// Over a buffer of slots, as the decoder's string buffer holds them; the
// inline forms below are the same rule for the decoder's own step.
void AddExtensions(Dictionary* d, const int32_t* string, int32_t length, int32_t prevCode, int32_t prevLen);

// The end of the positions an update looks at: position i would add an
// entry of prevLen + 1 bytes, but the rule stops at the first i with
// prevLen + i + 1 > MAX_STRING_LENGTH.
inline int32_t UpdateEnd(int32_t length, int32_t prevLen)
{
    const int32_t room = MAX_STRING_LENGTH - prevLen;
    return length < room ? length : room;
}

// Where each new entry of an update goes in the recency list: for a literal
// parent the most recent end, for a string parent right before the parent
// (at the head when the parent is it). The same place for every entry of
// the update, as prevCode is never reused within it.
inline int32_t UpdatePlace(int32_t prevCode)
{
    return prevCode < LITERAL_COUNT ? NO_ENTRY : prevCode;
}

// What adding one extension came to.
enum Addition {
    ADDED,               // the entry is in place
    ADDED_OVER_SIBLING,  // in place, on the number of a child of prevCode,
                         // whose byte prevCode now lacks again
    STOPPED              // the least recent entry is prevCode: the update ends
};

// Adds the extension of prevCode by b, which prevCode lacks, placed before
// `place` in the recency list.
template <bool KEEP_NUMBERS>
inline Addition AddExtension(Dictionary* d, int32_t prevCode, int32_t b, int32_t place)
{
    int32_t n;
    Addition added = ADDED;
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
        if (n == prevCode) return STOPPED;
        RecencyUnlink(d, n);
        if (d->parent[n] == prevCode) added = ADDED_OVER_SIBLING;
        UnlinkChild(d, n);
    }
    LinkChild(d, prevCode, n, b, KEEP_NUMBERS);
    RecencyInsertBefore(d, n, place);
    return added;
}

// AddExtensions (see dictionary.h) over positions from..end - 1 of a
// string of any integer element. KEEP_NUMBERS is the dictionary's
// childNumbersKept, decided once by the caller so that no addition tests it.
template <bool KEEP_NUMBERS, typename Byte>
inline void AddExtensionsFrom(Dictionary* d, const Byte* string, int32_t from, int32_t end, int32_t prevCode)
{
    const int32_t place = UpdatePlace(prevCode);
    for (int32_t i = from; i < end; ++i) {
        const int32_t b = static_cast<int32_t>(string[i]) & 0xFF;
        if (HasChild(d, prevCode, b)) continue;
        if (AddExtension<KEEP_NUMBERS>(d, prevCode, b, place) == STOPPED) return;
    }
}

// AddExtensions over the whole string: nothing for a file's first code.
template <bool KEEP_NUMBERS, typename Byte>
inline void AddExtensionsOf(Dictionary* d, const Byte* string, int32_t length, int32_t prevCode, int32_t prevLen)
{
    if (prevCode == NO_ENTRY) return;
    AddExtensionsFrom<KEEP_NUMBERS>(d, string, 0, UpdateEnd(length, prevLen), prevCode);
}

// The same update, given `lacking`: bit i set for each position i < 64 whose
// byte prevCode lacked a child for before the update began. Only those
// positions are looked at, so the test of every byte, which goes either way,
// is left to the positions that may add; a later one of the same byte
// finds the child the first added. A child of prevCode reused on the way
// gives its byte back to the positions after it, which are then all looked
// at. prevCode is an entry in use, and length at most 64.
template <bool KEEP_NUMBERS>
inline void AddLackingExtensions(Dictionary* d, const uint8_t* string, int32_t length, int32_t prevCode,
                                 int32_t prevLen, uint64_t lacking)
{
    const int32_t end = UpdateEnd(length, prevLen);
    if (end < 64) lacking &= (uint64_t(1) << end) - 1;
    const int32_t place = UpdatePlace(prevCode);
    while (lacking != 0) {
        const int32_t i = __builtin_ctzll(lacking);
        lacking &= lacking - 1;
        const int32_t b = string[i];
        if (HasChild(d, prevCode, b)) continue;
        const Addition added = AddExtension<KEEP_NUMBERS>(d, prevCode, b, place);
        if (added == STOPPED) return;
        if (added == ADDED_OVER_SIBLING) {
            AddExtensionsFrom<KEEP_NUMBERS>(d, string, i + 1, end, prevCode);
            return;
        }
    }
}

// The same, for a caller that does not know childNumbersKept.
template <typename Byte>
inline void AddExtensionsOf(Dictionary* d, const Byte* string, int32_t length, int32_t prevCode, int32_t prevLen)
{
    if (d->childNumbersKept) {
        AddExtensionsOf<true>(d, string, length, prevCode, prevLen);
    } else {
        AddExtensionsOf<false>(d, string, length, prevCode, prevLen);
    }
}
