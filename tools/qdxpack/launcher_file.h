#pragma once
// setup.exe as qdxpack reads and fills it: its digest slot (vouch/digest_slot.h),
// its signature and its PE checksum, all found in the file's bytes.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "vouch/digest_slot.h"

// What a launcher program holds, as far as ship and check need to know.
struct LauncherFile {
    size_t slotOffset;      // where the digest slot starts in the file
    size_t checksumOffset;  // where the PE checksum field stands
    bool isSigned;          // an Authenticode signature is attached
    int slotVersion;        // 1 (no code page, 80 bytes) or 2
    DigestSlot slot;        // the slot as it stands; a version 1 slot's later fields read as zeros
};

// Reads program's PE headers and finds its digest slot, which must stand
// exactly once. Returns null with *launcher filled in, or what is wrong: not
// a Windows program, damaged headers, no slot, or more than one.
const char* ReadLauncherFile(const std::vector<unsigned char>& program, LauncherFile* launcher);

// The PE checksum of program, as the loader and signing tools compute it:
// 16-bit words summed with end-around carry, the checksum field itself
// counted as zero, plus the file's length.
uint32_t PeChecksum(const std::vector<unsigned char>& program, size_t checksumOffset);

// Writes the two digests and, into a version 2 slot, the code page of the
// pack's names into the slot of program (found by ReadLauncherFile), and
// recomputes its PE checksum. Filling with the same values again gives the
// same bytes.
void FillDigestSlot(std::vector<unsigned char>* program, const LauncherFile& launcher,
                    const unsigned char pack[SHA256_BYTES], const unsigned char picture[SHA256_BYTES],
                    uint32_t namesCodePage);

// The SHA-256 of the file at path into digest; false with *problem set when
// it cannot be opened or read.
bool DigestOfFile(const std::string& path, unsigned char digest[SHA256_BYTES], std::string* problem);
