#pragma once
// setup.exe as qdxpack reads and fills it: its digest slot (vouch/digest_slot.h),
// its signature and its PE checksum, all found in the file's bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "vouch/carried_files.h"
#include "vouch/digest_slot.h"

// What a launcher program holds, as far as ship and check need to know.
struct LauncherFile {
    size_t slotOffset;         // where the digest slot starts in the file
    size_t checksumOffset;     // where the PE checksum field stands
    bool isSigned;             // an Authenticode signature is attached
    size_t certificateOffset;  // where the signature's certificate table starts; 0 when unsigned
    size_t certificateSize;
    uint64_t imageEnd;  // where the program's headers and sections end: what follows is carried or signature
    int slotVersion;    // 1 (no code page, 80 bytes) or 2
    DigestSlot slot;    // the slot as it stands; a version 1 slot's later fields read as zeros
};

// Reads program's PE headers and finds its digest slot, which must stand
// exactly once within the program's headers and sections (what setup.exe
// carries after them is never searched). Returns null with *launcher filled
// in, or what is wrong: not a Windows program, damaged headers, no slot, or
// more than one. program may be the file's first imageEnd bytes only
// (ReadProgramImage).
const char* ReadLauncherFile(const std::vector<unsigned char>& program, LauncherFile* launcher);

// Reads the headers and sections of the Windows program open as file (from
// its start) into image, without what follows them (at most 64 MiB). False
// when file is no Windows program (it does not start with "MZ" and a PE
// header), its sections reach past its end, or it cannot be read; image is
// then what could be read of its start.
bool ReadProgramImage(FILE* file, std::vector<unsigned char>* image);

// ReadLauncherFile of the program at path, reading only its headers and
// sections (ReadProgramImage), never what it carries. Returns null, or what
// is wrong, spelt in *problem.
const char* ReadLauncherOfFile(const std::string& path, LauncherFile* launcher, std::string* problem);

// The PE checksum, as the loader and signing tools compute it: 16-bit words
// summed with end-around carry, the checksum field itself counted as zero,
// plus the file's length. Takes the file in pieces, in order.
class PeChecksummer {
public:
    explicit PeChecksummer(size_t checksumOffset);
    void Add(const unsigned char* bytes, size_t length);
    // Adds stream from its start to its end, writing each block to copy as
    // well when given; *length gets the bytes read. False when a read or a
    // write fails.
    bool AddStream(FILE* stream, FILE* copy, uint64_t* length);
    uint32_t Sum() const;

private:
    size_t checksumOffset_;
    uint64_t at_;
    uint64_t sum_;
    int low_;  // the first byte of a word whose second is still to come, or -1
};

// The PE checksum of program as a whole.
uint32_t PeChecksum(const std::vector<unsigned char>& program, size_t checksumOffset);

// Writes into program's version 2 slot that it carries parts (flags and
// offsets), after FillDigestSlot; the checksum is left for the caller, who
// computes it over the whole file.
void MarkCarried(std::vector<unsigned char>* program, const LauncherFile& launcher, const CarriedParts& parts);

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
