// The layout of what setup.exe carries, and the launcher's check of it.
#include "vouch/carried_files.h"

#include <string.h>

#include "format/little_endian.h"
#include "platform/streams.h"

CarriedParts CarriedPartsOf(const DigestSlot& slot)
{
    CarriedParts parts;
    parts.packOffset = ReadUint32LE(slot.carried);
    parts.packLength = ReadUint32LE(slot.carried + 4);
    parts.pictureOffset = ReadUint32LE(slot.carried + 8);
    parts.pictureLength = ReadUint32LE(slot.carried + 12);
    return parts;
}

int64_t CarriedTrailerOffset(const CarriedParts& parts)
{
    int64_t end = static_cast<int64_t>(parts.packOffset) + parts.packLength;
    int64_t pictureEnd = static_cast<int64_t>(parts.pictureOffset) + parts.pictureLength;
    if (parts.pictureLength > 0 && pictureEnd > end) end = pictureEnd;
    // A mask, not a division: no 64-bit division routine joins the launcher.
    return (end + CARRIED_ALIGNMENT - 1) & ~static_cast<int64_t>(CARRIED_ALIGNMENT - 1);
}

void WriteCarriedParts(const CarriedParts& parts, unsigned char fields[16])
{
    WriteUint32LE(fields, parts.packOffset);
    WriteUint32LE(fields + 4, parts.packLength);
    WriteUint32LE(fields + 8, parts.pictureOffset);
    WriteUint32LE(fields + 12, parts.pictureLength);
}

void MakeCarriedTrailer(const CarriedParts& parts, unsigned char trailer[CARRIED_TRAILER_BYTES])
{
    memcpy(trailer, CARRIED_TRAILER_MARKER, CARRIED_TRAILER_MARKER_BYTES);
    WriteCarriedParts(parts, trailer + CARRIED_TRAILER_MARKER_BYTES);
}

namespace {

// Whether length bytes of program (fileLength bytes long) from offset have
// the SHA-256 expected. Bytes the file does not hold differ; bytes it holds
// that cannot be hashed are unreadable, as a Pack.qdx that cannot be.
VouchOutcome VouchRange(FILE* program, int64_t fileLength, uint32_t offset, uint32_t length,
                        const unsigned char expected[SHA256_BYTES])
{
    if (static_cast<int64_t>(offset) + length > fileLength) return VOUCH_DIFFERS;
    unsigned char digest[SHA256_BYTES];
    if (!StreamRangeSha256(program, offset, length, digest)) return VOUCH_UNREADABLE;
    return memcmp(digest, expected, SHA256_BYTES) == 0 ? VOUCHED : VOUCH_DIFFERS;
}

}  // namespace

VouchOutcome VouchCarriedParts(FILE* program, const DigestSlot& slot)
{
    const CarriedParts parts = CarriedPartsOf(slot);
    const int64_t fileLength = StreamLength(program);
    if (fileLength < 0) return VOUCH_UNREADABLE;
    if (parts.packLength == 0 || parts.packOffset >= fileLength) return VOUCH_MISSING;
    VouchOutcome outcome = VouchRange(program, fileLength, parts.packOffset, parts.packLength, slot.pack);
    // A picture the slot names must be carried, and none it does not name.
    if (outcome == VOUCHED && (parts.pictureLength > 0 || !DigestIsEmpty(slot.picture))) {
        outcome = VouchRange(program, fileLength, parts.pictureOffset, parts.pictureLength, slot.picture);
    }
    if (outcome != VOUCHED) return outcome;
    unsigned char expected[CARRIED_TRAILER_BYTES];
    unsigned char found[CARRIED_TRAILER_BYTES];
    MakeCarriedTrailer(parts, expected);
    bool whole = SeekStream(program, CarriedTrailerOffset(parts)) == 0 &&
                 fread(found, 1, sizeof found, program) == sizeof found && memcmp(found, expected, sizeof found) == 0;
    return whole ? VOUCHED : ferror(program) ? VOUCH_UNREADABLE : VOUCH_INCOMPLETE;
}
