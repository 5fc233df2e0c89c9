// Reading a digest slot's contents.
#include "vouch/digest_slot.h"

#include <string.h>

#include "format/little_endian.h"

int DigestIsEmpty(const unsigned char digest[SHA256_BYTES])
{
    // Compared against a static block of zeros, so a single nonzero byte anywhere makes the digest
    // name a file.
    static const unsigned char NO_DIGEST[SHA256_BYTES] = {};
    return memcmp(digest, NO_DIGEST, SHA256_BYTES) == 0;
}

int DigestSlotIsEmpty(const DigestSlot& slot)
{
    return DigestIsEmpty(slot.pack) && DigestIsEmpty(slot.picture);
}

uint32_t DigestSlotCodePage(const DigestSlot& slot)
{
    // Read as 4 little-endian bytes, so the number is the same whatever the host's byte order.
    return ReadUint32LE(slot.codePage);
}

uint32_t DigestSlotFlags(const DigestSlot& slot)
{
    return ReadUint32LE(slot.flags);
}
