#pragma once
// Files the digest slot vouches for, opened so that what was checked is what
// is read: one held stream, hashed whole, then read from its start.
#include <stdio.h>

#include "platform/digests.h"

enum VouchOutcome {
    VOUCHED = 0,
    VOUCH_MISSING,     // nothing exists at the path
    VOUCH_UNREADABLE,  // the file is there but cannot be opened or read through
    VOUCH_DIFFERS,     // its SHA-256 is not the one vouched for
    VOUCH_INCOMPLETE   // what it vouches for is there, but the file around it is not whole
};

// Opens path held (no other program can write, rename or delete it until the
// stream is closed) and hashes all of it. Returns the stream, at its start,
// when its SHA-256 is expected; otherwise closes it and returns null. *outcome
// says which. An expected digest of zeros matches no file.
FILE* OpenVouchedFile(const char* path, const unsigned char expected[SHA256_BYTES], VouchOutcome* outcome);
