#pragma once
// The digest slot: a fixed block in setup.exe through which the program
// vouches for the pack and the picture shipped beside it. qdxpack ship fills
// it before the program is signed, so the signature covers it; the launcher
// then uses no Pack.qdx or setup.bmp whose SHA-256 differs from it.
//
// Layout (DIGEST_SLOT_BYTES = 80 bytes, in the program's data, found by
// searching the file for the marker, which stands there exactly once):
//   offset  0  16 bytes  DIGEST_SLOT_MARKER ("QDX digest slot" and a version byte 1)
//   offset 16  32 bytes  SHA-256 of Pack.qdx
//   offset 48  32 bytes  SHA-256 of setup.bmp; zeros when none was shipped
// A slot whose 64 digest bytes are all zero is empty, as it is in the build:
// such a launcher checks nothing and runs any pack, as it always has.
#include "platform/digests.h"

enum {
    DIGEST_SLOT_MARKER_BYTES = 16,
    DIGEST_SLOT_PACK_OFFSET = 16,
    DIGEST_SLOT_PICTURE_OFFSET = 48,
    DIGEST_SLOT_BYTES = 80
};

// The marker as its 16 bytes; the literal's terminator is not part of it.
constexpr char DIGEST_SLOT_MARKER[DIGEST_SLOT_MARKER_BYTES + 1] = "QDX digest slot\x01";

struct DigestSlot {
    unsigned char marker[DIGEST_SLOT_MARKER_BYTES];
    unsigned char pack[SHA256_BYTES];
    unsigned char picture[SHA256_BYTES];
};
static_assert(sizeof(DigestSlot) == DIGEST_SLOT_BYTES, "the slot has no padding");

// A copy of this program's own slot, as qdxpack ship left it.
void ReadDigestSlot(DigestSlot* slot);

// 1 when both digests are all zero: nobody vouched for anything.
int DigestSlotIsEmpty(const DigestSlot& slot);

// 1 when digest is all zero: the slot names no such file.
int DigestIsEmpty(const unsigned char digest[SHA256_BYTES]);
