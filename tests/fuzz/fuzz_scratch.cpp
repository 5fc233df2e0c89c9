// Scratch paths, input and output streams over memory, scratch files written
// and read whole, and the abort that reports a finding, for the fuzz targets.
#include "fuzz_scratch.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
// On Windows the process id comes from _getpid and elsewhere from getpid; the macro lets
// ScratchPath call either one the same way.
#define QDX_PROCESS_ID _getpid
#else
#include <unistd.h>
#define QDX_PROCESS_ID getpid
#endif

namespace fuzz_support {

std::string ScratchPath(const char* tag)
{
    std::error_code error;
    std::filesystem::path folder = "/dev/shm";
    // /dev/shm is used only if it is a folder; otherwise the system temporary folder is tried, and
    // if that reports an error, the current folder.
    if (!std::filesystem::is_directory(folder, error)) folder = std::filesystem::temp_directory_path(error);
    if (error) folder = ".";
    // For process id 4321 and tag "pack-root" the name is qdxfuzz-4321-pack-root, so fuzzer
    // processes running side by side never share a path.
    return (folder / ("qdxfuzz-" + std::to_string(QDX_PROCESS_ID()) + "-" + tag)).string();
}

FILE* OpenInputStream(const uint8_t* data, size_t size)
{
#ifdef _WIN32
    // The bytes are copied into an anonymous temporary file and rewound, so reading starts at byte
    // 0; an empty input skips the write.
    FILE* stream = tmpfile();
    if (stream == nullptr || (size > 0 && fwrite(data, 1, size, stream) != size) || fseek(stream, 0, SEEK_SET) != 0) {
        Fail("cannot make an input stream");
    }
#else
    // fmemopen takes no empty buffer; an empty input reads as an empty file.
    FILE* stream = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fopen("/dev/null", "rb");
    if (stream == nullptr) Fail("cannot make an input stream");
#endif
    return stream;
}

// Elsewhere open_memstream owns buffer_ and size_ and updates them as the stream is flushed or
// closed; on Windows they stay null and 0.
OutputStream::OutputStream() : stream_(nullptr), buffer_(nullptr), size_(0)
{
#ifdef _WIN32
    stream_ = tmpfile();
#else
    stream_ = open_memstream(&buffer_, &size_);
#endif
    if (stream_ == nullptr) Fail("cannot make an output stream");
}

OutputStream::~OutputStream()
{
    // After Close stream_ is null, so the stream is never closed twice; free on a null buffer_
    // does nothing.
    if (stream_ != nullptr) fclose(stream_);
    free(buffer_);
}

std::string OutputStream::Close()
{
    std::string bytes;
#ifdef _WIN32
    if (fseek(stream_, 0, SEEK_SET) != 0) Fail("cannot read an output stream back");
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, stream_)) > 0) bytes.append(block, got);
    fclose(stream_);
#else
    // Closing flushes the memory stream, and only after that do buffer_ and size_ hold the final
    // bytes; a null buffer_ reads as empty.
    if (fclose(stream_) != 0) Fail("cannot close an output stream");
    bytes.assign(buffer_ != nullptr ? buffer_ : "", size_);
#endif
    stream_ = nullptr;
    return bytes;
}

void WriteWhole(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    // The short-circuit keeps fclose off a null file, and an empty write still leaves an empty
    // file at path.
    if (file == nullptr || (size > 0 && fwrite(data, 1, size, file) != size) || fclose(file) != 0) {
        Fail("cannot write a scratch file");
    }
}

std::string ReadWhole(const std::string& path, bool* exists)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    *exists = file != nullptr;
    if (file == nullptr) return bytes;
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    fclose(file);
    return bytes;
}

void Fail(const char* what)
{
    fprintf(stderr, "fuzz target failed: %s\n", what);
    // abort does not flush stdio buffers, so the message is flushed first to reach the fuzzer's
    // log.
    fflush(stderr);
    abort();
}

}  // namespace fuzz_support
