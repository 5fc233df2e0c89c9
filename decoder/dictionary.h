#pragma once
// The string dictionary that decoder and encoder share: its format constants,
// its tables, and the inline operations on children and the recency list.
#include <cstdint>

// Format constants of the string dictionary. Changing any of them changes
// which entries exist and what numbers they get, so every existing file would
// decode to different bytes.
//   DICTIONARY_SIZE    entries in all: 0..255 literal, 256..4095 string entries
//   LITERAL_COUNT      the literal entries; entry v is the one-byte string v
//   NO_ENTRY           marks a missing entry in every link
//   MAX_STRING_LENGTH  no entry's string is longer; also the decoder's buffer
const int32_t DICTIONARY_SIZE = 4096;
const int32_t LITERAL_COUNT = 256;
const int32_t NO_ENTRY = 4096;
const int32_t MAX_STRING_LENGTH = 100;

// The string table shared by decoder and encoder. Entries form a tree (each
// string entry extends its parent by byteValue) and all string entries in use
// stand in the recency list, least recently used first. Links are entry
// numbers, NO_ENTRY where there is none, kept in 16 bits: the tables every
// code walks then take half the cache lines (a third fewer level-1 misses in
// decoding). Beside the tree it keeps an index: the children of every entry,
// and the string lengths.
//
// The recency list is a ring through one slot more than there are entries:
// slot NO_ENTRY stands for both ends. Its recencyNext is recencyHead and its
// recencyPrev is recencyTail, so the least recent entry's recencyPrev and the
// most recent one's recencyNext are NO_ENTRY, as the list's rules say, and
// an empty list is the slot linked to itself. Every unlink and insert is then
// the same few stores, with no test for an end of the list: a branch fewer
// for every entry a code moves or adds.
//
// childBits is the only record of which entries have which children: bit b
// of row p (bit b % 64 of word b / 64) is set when p has a child with byte b.
// A row is cleared when a fresh number is taken into use (an entry reused
// is a leaf, so its row is empty already), and the literal rows at every
// reset, so the row of every entry in use is exact; rows of entries not
// in use are never read. At 32 bytes a row the bits of all entries fit in
// the processor's nearer caches, which is what keeps the update rule's
// per-byte test fast.
//
// childRows[p][b] is the number of the child of p with byte b, for the trie
// walks of the encoder. Only a caller that asks for them has them kept: a
// store per new entry into a table of 2 MB costs the decoder more than the
// rest of its update, and the decoder never looks a child's number up. The
// request, keepChildNumbers, is taken up by the next reset and holds until
// the reset after it, so the rows of one file are kept whole or not at all.
// A kept slot is valid only where the bit is set; the others hold whatever
// an earlier child left there. As the children of one entry have distinct
// bytes, one slot per byte holds them all. The rows stand last, so that the
// tables every code touches lie together.
//
// stringLength[n] is the length of n's string, set when n is taken into use,
// so that a string can be written front to back straight into the output.
//
// Every operation takes the dictionary it works on: the decoder keeps one
// static instance, and each of the encoder's workers one of its own.
const int32_t CHILD_WORDS = LITERAL_COUNT / 64;
struct Dictionary {
    uint16_t recencyPrev[DICTIONARY_SIZE + 1];  // next less recent entry; [NO_ENTRY]: the tail
    uint16_t recencyNext[DICTIONARY_SIZE + 1];  // next more recent entry; [NO_ENTRY]: the head
    int32_t entryCount;                         // entries below it are in use, 256..4096
    uint16_t parent[DICTIONARY_SIZE];           // the entry this one extends by one byte
    uint8_t byteValue[DICTIONARY_SIZE];         // last byte of the entry's string
    uint8_t stringLength[DICTIONARY_SIZE];
    bool keepChildNumbers;  // asked for by the caller, before a reset
    bool childNumbersKept;  // childRows is kept since the last reset
    uint64_t childBits[DICTIONARY_SIZE][CHILD_WORDS];
    uint16_t childRows[DICTIONARY_SIZE][LITERAL_COUNT];
};

// Literal entries back to single bytes without children, no string entry in
// use, empty recency list. String entries are not cleared: each is rewritten
// when taken into use.
void ResetDictionary(Dictionary* d);

// The least recent string entry (recencyHead) and the most recent one
// (recencyTail); NO_ENTRY while the list is empty.
inline int32_t RecencyHead(const Dictionary* d)
{
    return d->recencyNext[NO_ENTRY];
}
inline int32_t RecencyTail(const Dictionary* d)
{
    return d->recencyPrev[NO_ENTRY];
}

// The word of p's child bits that holds byte b (0..255), and b's bit in it.
inline uint64_t& ChildWord(Dictionary* d, int32_t p, int32_t b)
{
    return d->childBits[p][(b & 0xFF) >> 6];
}
inline uint64_t ChildWord(const Dictionary* d, int32_t p, int32_t b)
{
    return d->childBits[p][(b & 0xFF) >> 6];
}
inline uint64_t ChildBit(int32_t b)
{
    return uint64_t(1) << (b & 63);
}

// Whether p has a child whose byteValue is b (0..255).
inline bool HasChild(const Dictionary* d, int32_t p, int32_t b)
{
    return (ChildWord(d, p, b) & ChildBit(b)) != 0;
}

// The child of p with byte b when the rows are not kept: a search of every
// entry in use, for checks and tools, never for a hot path.
int32_t SearchChild(const Dictionary* d, int32_t p, int32_t b);

// The child of p whose byteValue is b (0..255), or NO_ENTRY. Fast while the
// child numbers are kept (see Dictionary), correct either way.
inline int32_t FindChild(const Dictionary* d, int32_t p, int32_t b)
{
    if (!HasChild(d, p, b)) return NO_ENTRY;
    return d->childNumbersKept ? d->childRows[p][b & 0xFF] : SearchChild(d, p, b);
}

// Makes n an entry extending p by b, with the children it has: from now on
// FindChild(p, b) gives n. n must be the child of no entry, and p must have
// no child with byte b. keepNumber says whether the child numbers are kept
// (childNumbersKept), passed by callers that know it for a whole loop.
inline void LinkChild(Dictionary* d, int32_t p, int32_t n, int32_t b, bool keepNumber)
{
    b &= 0xFF;
    ChildWord(d, p, b) |= ChildBit(b);
    if (keepNumber) d->childRows[p][b] = static_cast<uint16_t>(n);
    d->stringLength[n] = static_cast<uint8_t>(d->stringLength[p] + 1);
    d->byteValue[n] = static_cast<uint8_t>(b);
    d->parent[n] = static_cast<uint16_t>(p);
}

// Empties n's row of child bits, which may hold what n had in an earlier
// file or an earlier use.
inline void ClearChildren(Dictionary* d, int32_t n)
{
    for (uint64_t& word : d->childBits[n]) {
        word = 0;
    }
}

// LinkChild for an n taken into use: it starts without children.
inline void AddChild(Dictionary* d, int32_t p, int32_t n, int32_t b)
{
    ClearChildren(d, n);
    LinkChild(d, p, n, b, d->childNumbersKept);
}

// Takes n out of its parent's children; n's own fields stay as they are.
inline void UnlinkChild(Dictionary* d, int32_t n)
{
    ChildWord(d, d->parent[n], d->byteValue[n]) &= ~ChildBit(d->byteValue[n]);
}

// Takes n out of the recency list. n must be in the list; its own links
// stay as they are.
inline void RecencyUnlink(Dictionary* d, int32_t n)
{
    const int32_t less = d->recencyPrev[n];
    const int32_t more = d->recencyNext[n];
    d->recencyNext[less] = static_cast<uint16_t>(more);
    d->recencyPrev[more] = static_cast<uint16_t>(less);
}

// Puts n, which is not in the list, right before `before` (an entry in the
// list, or NO_ENTRY for the most recent end).
inline void RecencyInsertBefore(Dictionary* d, int32_t n, int32_t before)
{
    const int32_t less = d->recencyPrev[before];
    d->recencyPrev[n] = static_cast<uint16_t>(less);
    d->recencyNext[n] = static_cast<uint16_t>(before);
    d->recencyNext[less] = static_cast<uint16_t>(n);
    d->recencyPrev[before] = static_cast<uint16_t>(n);
}
