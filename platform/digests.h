#pragma once
// SHA-256 from the system: CryptoAPI on Windows, the C library's crypto
// library (OpenSSL's libcrypto) in the stand-in. Nothing of our own hashes.
#include <stdint.h>
#include <stdio.h>

enum { SHA256_BYTES = 32 };

// The SHA-256 digest of everything stream holds, from its start to its end,
// read through it. Leaves the stream at its start again. Returns 1, or 0
// when the stream cannot be read or the system offers no SHA-256; digest is
// then undefined.
int StreamSha256(FILE* stream, unsigned char digest[SHA256_BYTES]);

// The SHA-256 digest of the length bytes of stream from position start.
// Returns 0 as StreamSha256 does, and also when the stream ends before
// them. Leaves the stream at its start again.
int StreamRangeSha256(FILE* stream, int64_t start, int64_t length, unsigned char digest[SHA256_BYTES]);
