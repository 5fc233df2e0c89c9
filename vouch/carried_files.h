#pragma once
// What setup.exe carries in its own file when it is shipped as one file
// (qdxpack ship --single), and how the launcher makes sure it is whole and
// the very thing its digest slot vouches for.
//
// The file, in order:
//   the launcher program, its digest slot saying DIGEST_SLOT_CARRIED
//   the pack, exactly as qdxpack create makes it
//   the picture (a BMP file), when one was shipped
//   zeros up to a multiple of 8 bytes
//   the trailer, CARRIED_TRAILER_BYTES (a multiple of 8 too)
//   and, once signed, the signature's certificate table. Signing appends it
//   and hashes everything before it, so what is carried is signed as well;
//   the launcher finds what it carries from its slot, never from the file's
//   end, which the signature moves.
// The slot records the pack's and the picture's offsets and lengths; the
// trailer repeats them after its marker (CARRIED_TRAILER_MARKER, whose last
// byte is its version), 4 bytes each, little-endian, so that a tool can read
// a single file without the launcher's own headers and a file cut short
// shows it.
#include <stdint.h>
#include <stdio.h>

#include "vouch/digest_slot.h"
#include "vouch/vouched_files.h"

enum { CARRIED_TRAILER_MARKER_BYTES = 16, CARRIED_TRAILER_BYTES = 32, CARRIED_ALIGNMENT = 8 };

constexpr char CARRIED_TRAILER_MARKER[CARRIED_TRAILER_MARKER_BYTES + 1] = "QDX single file\x01";

// Where the carried parts lie in setup.exe; a length of 0 means none.
struct CarriedParts {
    uint32_t packOffset;
    uint32_t packLength;
    uint32_t pictureOffset;
    uint32_t pictureLength;
};

// The parts as the slot records them (offset 88).
CarriedParts CarriedPartsOf(const DigestSlot& slot);

// Where the trailer starts: after the last part, rounded up to CARRIED_ALIGNMENT.
int64_t CarriedTrailerOffset(const CarriedParts& parts);

// The four numbers as the slot (offset 88) and the trailer (offset 16) hold them.
void WriteCarriedParts(const CarriedParts& parts, unsigned char fields[16]);

// The trailer that closes parts.
void MakeCarriedTrailer(const CarriedParts& parts, unsigned char trailer[CARRIED_TRAILER_BYTES]);

// Checks what program (this program's own file, open and held) carries for
// slot: the pack's SHA-256 and the picture's must be the slot's (and no
// picture carried when the slot names none), and the trailer must stand
// where the parts end and repeat them. VOUCHED when all of that holds;
// otherwise VOUCH_MISSING when the file ends before the pack starts,
// VOUCH_DIFFERS when a part is cut short or differs, VOUCH_INCOMPLETE when
// only the trailer is missing or wrong, VOUCH_UNREADABLE when the file
// cannot be read or hashed.
VouchOutcome VouchCarriedParts(FILE* program, const DigestSlot& slot);
