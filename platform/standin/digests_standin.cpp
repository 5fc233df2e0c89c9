// SHA-256 through OpenSSL's libcrypto, as Debian ships it.
#include "platform/digests.h"

#include <openssl/evp.h>

namespace {

const size_t HASH_BLOCK = 16384;

// Feeds length bytes of stream from start into context; a negative length
// reaches to the stream's end.
int HashStream(EVP_MD_CTX* context, FILE* stream, int64_t start, int64_t length)
{
    unsigned char buffer[HASH_BLOCK];
    if (fseeko(stream, static_cast<off_t>(start), SEEK_SET) != 0) return 0;
    for (;;) {
        size_t want =
            length >= 0 && length < static_cast<int64_t>(HASH_BLOCK) ? static_cast<size_t>(length) : HASH_BLOCK;
        size_t got = want > 0 ? fread(buffer, 1, want, stream) : 0;
        if (got == 0) break;
        if (EVP_DigestUpdate(context, buffer, got) != 1) return 0;
        if (length > 0) length -= static_cast<int64_t>(got);
    }
    return !ferror(stream) && length <= 0;
}

}  // namespace

int StreamRangeSha256(FILE* stream, int64_t start, int64_t length, unsigned char digest[SHA256_BYTES])
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return 0;
    unsigned int digestLength = 0;
    int hashed = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 && HashStream(context, stream, start, length) &&
                 EVP_DigestFinal_ex(context, digest, &digestLength) == 1 && digestLength == SHA256_BYTES;
    EVP_MD_CTX_free(context);
    return fseek(stream, 0, SEEK_SET) == 0 && hashed;
}
