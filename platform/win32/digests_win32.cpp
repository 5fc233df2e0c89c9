// SHA-256 through CryptoAPI (Windows XP SP3 and later): the AES provider,
// which has CALG_SHA_256, without a key container.
#include "platform/digests.h"

#include "platform/platform.h"

namespace {

const size_t HASH_BLOCK = 16384;

// Feeds everything from stream's start to its end into hash.
int HashStream(HCRYPTHASH hash, FILE* stream)
{
    // On the stack: the splash thread and the main thread may hash at once.
    unsigned char buffer[HASH_BLOCK];
    if (fseek(stream, 0, SEEK_SET) != 0) return 0;
    size_t got;
    while ((got = fread(buffer, 1, HASH_BLOCK, stream)) > 0) {
        if (!CryptHashData(hash, buffer, static_cast<DWORD>(got), 0)) return 0;
    }
    return !ferror(stream);
}

}  // namespace

int StreamSha256(FILE* stream, unsigned char digest[SHA256_BYTES])
{
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return 0;
    int hashed = 0;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        DWORD length = SHA256_BYTES;
        hashed = HashStream(hash, stream) && CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) &&
                 length == SHA256_BYTES;
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return fseek(stream, 0, SEEK_SET) == 0 && hashed;
}
