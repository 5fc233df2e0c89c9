// Opening a file that the digest slot vouches for.
#include "vouch/vouched_files.h"

#include <errno.h>
#include <string.h>

#include "platform/streams.h"

FILE* OpenVouchedFile(const char* path, const unsigned char expected[SHA256_BYTES], VouchOutcome* outcome)
{
    FILE* file = OpenHeldForReading(path);
    if (file == nullptr) {
        *outcome = errno == ENOENT ? VOUCH_MISSING : VOUCH_UNREADABLE;
        return nullptr;
    }
    unsigned char digest[SHA256_BYTES];
    *outcome = !StreamSha256(file, digest)                   ? VOUCH_UNREADABLE
               : memcmp(digest, expected, SHA256_BYTES) != 0 ? VOUCH_DIFFERS
                                                             : VOUCHED;
    if (*outcome == VOUCHED) return file;
    // The caller owns and must close only a stream that matched.
    fclose(file);
    return nullptr;
}
