#pragma once
// Scratch files and memory streams for the fuzz targets. The code under test
// reads and writes stdio streams, so each input reaches it as a stream over
// memory (fmemopen, open_memstream) rather than through files on a disk;
// where the C library has no such streams (Windows), as an anonymous
// temporary file.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

namespace fuzz_support {

// A path unique to this process and tag, in /dev/shm where it exists (a
// file system in memory) and otherwise in the temporary folder.
std::string ScratchPath(const char* tag);

// A stream that reads exactly data[0..size), from its start. Aborts when
// none can be made.
FILE* OpenInputStream(const uint8_t* data, size_t size);

// A stream whose bytes are kept in memory.
class OutputStream {
public:
    OutputStream();
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    FILE* stream() const { return stream_; }
    // Closes the stream and gives every byte written to it.
    std::string Close();

private:
    FILE* stream_;
    char* buffer_;
    size_t size_;
};

// Writes size bytes to path; aborts on failure, which would hide every input.
void WriteWhole(const std::string& path, const uint8_t* data, size_t size);

// The bytes at path, or an empty string with *exists false.
std::string ReadWhole(const std::string& path, bool* exists);

// Prints what went wrong and aborts, so the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

}  // namespace fuzz_support
