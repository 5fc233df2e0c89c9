// This program's own digest slot. A file of its own, so that only programs
// that read their slot (the launcher) carry one: qdxpack links the rest of
// this folder and must hold no slot that could be taken for the launcher's.
#include "vouch/digest_slot.h"

#include <string.h>

namespace {

// Empty in the build; qdxpack ship writes the digests into the program file.
const DigestSlot launcherDigestSlot = {
    {DIGEST_SLOT_MARKER[0], DIGEST_SLOT_MARKER[1], DIGEST_SLOT_MARKER[2], DIGEST_SLOT_MARKER[3], DIGEST_SLOT_MARKER[4],
     DIGEST_SLOT_MARKER[5], DIGEST_SLOT_MARKER[6], DIGEST_SLOT_MARKER[7], DIGEST_SLOT_MARKER[8], DIGEST_SLOT_MARKER[9],
     DIGEST_SLOT_MARKER[10], DIGEST_SLOT_MARKER[11], DIGEST_SLOT_MARKER[12], DIGEST_SLOT_MARKER[13],
     DIGEST_SLOT_MARKER[14], DIGEST_SLOT_MARKER[15]},
    {},
    {},
    {},
    {},
    {},
    {}};

}  // namespace

void ReadDigestSlot(DigestSlot* slot)
{
    const DigestSlot* stored = &launcherDigestSlot;
    // The compiler cannot tell where stored points after this, so it reads
    // the bytes the program file holds instead of the zeros it compiled.
    __asm__("" : "+r"(stored));
    memcpy(slot, stored, sizeof *slot);
}
