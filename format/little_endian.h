#pragma once
// The one spelling of the formats' little-endian integers: the 4-byte length
// field of a compressed file, every count and row field of a pack's tables,
// and the fields of the Windows headers qdxpack reads (PE, BMP). Least
// significant byte first, no alignment. Header only, so the launcher, the
// decoder, the encoder and qdxpack all use it without a library between them.
#include <stdint.h>

enum { UINT32_FIELD_BYTES = 4, UINT16_FIELD_BYTES = 2 };

// The value of the 4 bytes at bytes.
inline uint32_t ReadUint32LE(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The value of the 2 bytes at bytes.
inline uint16_t ReadUint16LE(const unsigned char* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// value as 4 bytes at bytes.
inline void WriteUint32LE(unsigned char* bytes, uint32_t value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}
