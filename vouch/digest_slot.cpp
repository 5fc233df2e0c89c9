// Reading a digest slot's contents.
#include "vouch/digest_slot.h"

#include <string.h>

int DigestSlotIsEmpty(const DigestSlot& slot)
{
    static const unsigned char NO_DIGESTS[2 * SHA256_BYTES] = {};
    static_assert(DIGEST_SLOT_PICTURE_OFFSET == DIGEST_SLOT_PACK_OFFSET + SHA256_BYTES, "the digests are adjacent");
    return memcmp(slot.pack, NO_DIGESTS, sizeof NO_DIGESTS) == 0;
}
