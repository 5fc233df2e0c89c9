// SHA-256 through CryptoAPI (Windows XP SP3 and later): the AES provider,
// which has CALG_SHA_256, without a key container.
#include "platform/digests.h"

#include "platform/platform.h"

namespace {

const size_t HASH_BLOCK = 16384;

// Feeds length bytes of stream from start into hash; a negative length
// reaches to the stream's end.
int HashStream(HCRYPTHASH hash, FILE* stream, int64_t start, int64_t length)
{
    // On the stack: the splash thread and the main thread may hash at once.
    unsigned char buffer[HASH_BLOCK];
    if (_fseeki64(stream, start, SEEK_SET) != 0) return 0;
    for (;;) {
        size_t want =
            length >= 0 && length < static_cast<int64_t>(HASH_BLOCK) ? static_cast<size_t>(length) : HASH_BLOCK;
        size_t got = want > 0 ? fread(buffer, 1, want, stream) : 0;
        if (got == 0) break;
        if (!CryptHashData(hash, buffer, static_cast<DWORD>(got), 0)) return 0;
        if (length > 0) length -= static_cast<int64_t>(got);
    }
    return !ferror(stream) && length <= 0;
}

}  // namespace

int StreamRangeSha256(FILE* stream, int64_t start, int64_t length, unsigned char digest[SHA256_BYTES])
{
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return 0;
    int hashed = 0;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        DWORD digestLength = SHA256_BYTES;
        hashed = HashStream(hash, stream, start, length) &&
                 CryptGetHashParam(hash, HP_HASHVAL, digest, &digestLength, 0) && digestLength == SHA256_BYTES;
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return fseek(stream, 0, SEEK_SET) == 0 && hashed;
}
