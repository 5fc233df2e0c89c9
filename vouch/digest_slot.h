#pragma once
// The digest slot: a fixed block in setup.exe through which the program
// vouches for the pack and the picture shipped beside it. qdxpack ship fills
// it before the program is signed, so the signature covers it; the launcher
// then uses no Pack.qdx or setup.bmp whose SHA-256 differs from it.
//
// Layout (version 2, DIGEST_SLOT_BYTES = 128 bytes, in the program's data,
// found by searching the file for the marker, which stands there exactly
// once; numbers little-endian):
//   offset   0  16 bytes  DIGEST_SLOT_MARKER ("QDX digest slot" and the version byte)
//   offset  16  32 bytes  SHA-256 of Pack.qdx
//   offset  48  32 bytes  SHA-256 of setup.bmp; zeros when none was shipped
//   offset  80   4 bytes  the code page of the pack's names: 0 none recorded
//                         (they are used as they are), NAMES_ASCII when every
//                         name is ASCII (any code page reads them alike), or
//                         the Windows code page they are spelt in
//   offset  84   4 bytes  flags: DIGEST_SLOT_CARRIED when the pack and the
//                         picture are carried in setup.exe's own file
//   offset  88  16 bytes  what setup.exe carries: the pack's offset in the
//                         file and its length, then the picture's, 4 bytes
//                         each; zeros when nothing is carried
//   offset 104  24 bytes  zeros, kept for later versions
// Version 1 (DIGEST_SLOT_V1_BYTES = 80, version byte 1) ends after the
// picture's digest: it records no code page and carries nothing. qdxpack
// reads and fills both versions; this launcher holds version 2.
// A slot whose 64 digest bytes are all zero is empty, as it is in the build:
// such a launcher checks nothing and runs any pack, as it always has.
#include <stdint.h>

#include "platform/code_pages.h"
#include "platform/digests.h"

enum {
    DIGEST_SLOT_MARKER_BYTES = 16,
    DIGEST_SLOT_PACK_OFFSET = 16,
    DIGEST_SLOT_PICTURE_OFFSET = 48,
    DIGEST_SLOT_CODE_PAGE_OFFSET = 80,
    DIGEST_SLOT_FLAGS_OFFSET = 84,
    DIGEST_SLOT_CARRIED_OFFSET = 88,
    DIGEST_SLOT_V1_BYTES = 80,
    DIGEST_SLOT_BYTES = 128
};

// The version byte of this build's slot, the marker's last byte.
const int DIGEST_SLOT_VERSION = 2;

// The flags this launcher knows; a slot with any other bit set is refused.
const uint32_t DIGEST_SLOT_CARRIED = 1;

// The marker as its 16 bytes; the literal's terminator is not part of it.
constexpr char DIGEST_SLOT_MARKER[DIGEST_SLOT_MARKER_BYTES + 1] = "QDX digest slot\x02";

struct DigestSlot {
    unsigned char marker[DIGEST_SLOT_MARKER_BYTES];
    unsigned char pack[SHA256_BYTES];
    unsigned char picture[SHA256_BYTES];
    unsigned char codePage[4];
    unsigned char flags[4];
    unsigned char carried[16];
    unsigned char reserved[24];
};
static_assert(sizeof(DigestSlot) == DIGEST_SLOT_BYTES, "the slot has no padding");

// A copy of this program's own slot, as qdxpack ship left it.
void ReadDigestSlot(DigestSlot* slot);

// 1 when both digests are all zero: nobody vouched for anything.
int DigestSlotIsEmpty(const DigestSlot& slot);

// 1 when digest is all zero: the slot names no such file.
int DigestIsEmpty(const unsigned char digest[SHA256_BYTES]);

// The code page the slot records for the pack's names, and its flags.
uint32_t DigestSlotCodePage(const DigestSlot& slot);
uint32_t DigestSlotFlags(const DigestSlot& slot);
