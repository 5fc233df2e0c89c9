// SHA-256 through OpenSSL's libcrypto, as Debian ships it.
#include "platform/digests.h"

#include <openssl/evp.h>

namespace {

const size_t HASH_BLOCK = 16384;

int HashStream(EVP_MD_CTX* context, FILE* stream)
{
    unsigned char buffer[HASH_BLOCK];
    if (fseek(stream, 0, SEEK_SET) != 0) return 0;
    size_t got;
    while ((got = fread(buffer, 1, HASH_BLOCK, stream)) > 0) {
        if (EVP_DigestUpdate(context, buffer, got) != 1) return 0;
    }
    return !ferror(stream);
}

}  // namespace

int StreamSha256(FILE* stream, unsigned char digest[SHA256_BYTES])
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return 0;
    unsigned int length = 0;
    int hashed = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 && HashStream(context, stream) &&
                 EVP_DigestFinal_ex(context, digest, &length) == 1 && length == SHA256_BYTES;
    EVP_MD_CTX_free(context);
    return fseek(stream, 0, SEEK_SET) == 0 && hashed;
}
