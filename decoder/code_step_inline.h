#pragma once
// The step of one code as an inline body, for the decoder's own units: the
// decoder's loop runs it in place, without a call per code, and
// TakeCodeInto, which the encoder calls, is the same body.
#include <cstdint>

#include "decoder/code_step.h"
#include "decoder/dictionary.h"
#include "decoder/dictionary_update.h"

// Makes node, a string entry in the list, the most recent one. Through the
// ring's end slot (see Dictionary) this needs no test for either end, and
// moving the tail itself leaves the list as it was.
inline void MoveToMostRecent(Dictionary* d, int32_t node)
{
    RecencyUnlink(d, node);
    RecencyInsertBefore(d, node, NO_ENTRY);
}

// TakeCodeInto (see code_step.h), for a dictionary whose childNumbersKept
// is KEEP_NUMBERS.
template <bool KEEP_NUMBERS>
inline int32_t TakeCodeStep(Dictionary* d, CodeStep* step, int32_t code, uint8_t* out)
{
    // Walks from code up to its root: each string entry on the way becomes
    // the most recent, and each byte goes to its place in out, the last byte
    // first. A string of n bytes has n - 1 string entries on its path, then
    // its literal, which has no place in the list; the walk counts them off
    // by the recorded length, so literal and index codes take one path.
    const int32_t recorded = d->stringLength[code];
    const int32_t length = recorded < MAX_STRING_LENGTH ? recorded : MAX_STRING_LENGTH;
    int32_t node = code;
    const int32_t prevCode = step->prevCode;
    // The first code of a file has no update, and strings of more than 64
    // bytes, which are rare, take the update that tests every byte.
    if (prevCode == NO_ENTRY || length > 64) {
        for (int32_t position = length - 1; position > 0; --position) {
            MoveToMostRecent(d, node);
            out[position] = d->byteValue[node];
            node = d->parent[node];
        }
        out[0] = d->byteValue[node];
        AddExtensionsOf<KEEP_NUMBERS>(d, out, length, prevCode, step->prevLen);
    } else {
        // The walk also notes, without a branch, which bytes prevCode has a
        // child for already (the moves change no child bits): the bit of
        // each position is shifted in last byte first, so that it ends at
        // bit `position`.
        const uint64_t* row = d->childBits[prevCode];
        uint64_t having = 0;
        for (int32_t position = length - 1; position > 0; --position) {
            MoveToMostRecent(d, node);
            const uint32_t b = d->byteValue[node];
            out[position] = static_cast<uint8_t>(b);
            having = (having << 1) | ((row[b >> 6] >> (b & 63)) & 1);
            node = d->parent[node];
        }
        const uint32_t b = d->byteValue[node];
        out[0] = static_cast<uint8_t>(b);
        having = (having << 1) | ((row[b >> 6] >> (b & 63)) & 1);
        AddLackingExtensions<KEEP_NUMBERS>(d, out, length, prevCode, step->prevLen, ~having);
    }
    step->prevCode = code;
    step->prevLen = length;
    return length;
}
