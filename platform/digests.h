#pragma once
// SHA-256 from the system: CryptoAPI on Windows, the C library's crypto
// library (OpenSSL's libcrypto) in the stand-in. Nothing of our own hashes.
#include <stdint.h>
#include <stdio.h>

enum { SHA256_BYTES = 32 };

// The SHA-256 digest of the length bytes of stream from position start, or
// of everything from start to the stream's end when length is negative,
// read through it. Leaves the stream at its start again. Returns 1, or 0
// when the stream cannot be read, ends before length bytes, or the system
// offers no SHA-256; digest is then undefined.
int StreamRangeSha256(FILE* stream, int64_t start, int64_t length, unsigned char digest[SHA256_BYTES]);

// The SHA-256 digest of everything stream holds, from its start to its end.
inline int StreamSha256(FILE* stream, unsigned char digest[SHA256_BYTES])
{
    return StreamRangeSha256(stream, 0, -1, digest);
}
