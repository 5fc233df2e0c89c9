// The splash picture's check: the rules by which LoadImageA loads a bitmap
// file, taken stricter where Wine loads what Windows refuses. The fields it
// ignores, as LoadImageA does: the file size in the file header, its reserved
// words, the pixel density, the important-colour count, and the image size of
// an uncompressed bitmap.
#include "qdxpack/shipping/bmp_check.h"

#include <cstdarg>
#include <cstdio>

#include "format/little_endian.h"

namespace {

// Bitmap file layout (wingdi.h); every field is little-endian.
//   FILE_HEADER_SIZE  BITMAPFILEHEADER: "BM", file size, two reserved words,
//                     then at PIXEL_OFFSET_AT the offset of the pixels
//   CORE_HEADER_SIZE  BITMAPCOREHEADER (OS/2 1.x): unsigned 16-bit width and
//                     height, no compression, 3-byte palette entries
//   INFO_HEADER_SIZE  BITMAPINFOHEADER; V4_HEADER_SIZE and V5_HEADER_SIZE
//                     extend it and hold the colour masks at MASKS_AT
//   MASKS_SIZE        red, green and blue masks; a 40-byte header with
//                     BI_BITFIELDS is followed by them
// Header sizes Wine's LoadImageA refuses, though other readers know them:
// 16 and 64 (OS/2 2.x) and 52 and 56 (the rare V2 and V3 info headers).
const size_t FILE_HEADER_SIZE = 14;
const size_t PIXEL_OFFSET_AT = 10;
const uint32_t CORE_HEADER_SIZE = 12;
const uint32_t INFO_HEADER_SIZE = 40;
const uint32_t V4_HEADER_SIZE = 108;
const uint32_t V5_HEADER_SIZE = 124;
const uint32_t MASKS_AT = 40;
const uint32_t MASKS_SIZE = 12;

// Compression values of the info headers.
const uint32_t COMPRESS_NONE = 0;            // BI_RGB
const uint32_t COMPRESS_RLE8 = 1;            // BI_RLE8, 8 bits a pixel, bottom-up only
const uint32_t COMPRESS_RLE4 = 2;            // BI_RLE4, 4 bits a pixel, bottom-up only
const uint32_t COMPRESS_BITFIELDS = 3;       // BI_BITFIELDS, 16 or 32 bits a pixel
const uint32_t COMPRESS_JPEG = 4;            // BI_JPEG, only passed through to printers
const uint32_t COMPRESS_PNG = 5;             // BI_PNG, likewise
const uint32_t COMPRESS_ALPHABITFIELDS = 6;  // Windows CE only

// The phrase returned by the last call on this thread.
thread_local char said[200];

const char* Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

const char* Say(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(said, sizeof said, format, arguments);
    va_end(arguments);
    return said;
}

// value in decimal with commas between groups of three digits, in text.
struct Grouped {
    char text[32];
    explicit Grouped(uint64_t value)
    {
        char digits[24];
        int count = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
        int at = 0;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && (count - i) % 3 == 0) text[at++] = ',';
            text[at++] = digits[i];
        }
        text[at] = '\0';
    }
};

bool StartsWith(const unsigned char* bytes, size_t length, const char* prefix, size_t prefixLength)
{
    if (length < prefixLength) return false;
    for (size_t i = 0; i < prefixLength; ++i) {
        if (bytes[i] != static_cast<unsigned char>(prefix[i])) return false;
    }
    return true;
}

// The fields of either header kind, widened so nothing overflows later.
struct Header {
    uint32_t size;
    int64_t width;
    int64_t height;  // negative when stored top-down
    uint32_t planes;
    uint32_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    uint32_t colourCount;  // as stored; 0 means the default
    uint64_t pixelOffset;
};

// Reads the header; the caller has checked that the file holds all of it.
Header ReadHeader(const unsigned char* bytes)
{
    const unsigned char* info = bytes + FILE_HEADER_SIZE;
    Header header = {};
    header.size = ReadUint32LE(info);
    header.pixelOffset = ReadUint32LE(bytes + PIXEL_OFFSET_AT);
    if (header.size == CORE_HEADER_SIZE) {
        header.width = ReadUint16LE(info + 4);
        header.height = ReadUint16LE(info + 6);
        header.planes = ReadUint16LE(info + 8);
        header.bitCount = ReadUint16LE(info + 10);
        header.compression = COMPRESS_NONE;
        return header;
    }
    header.width = static_cast<int32_t>(ReadUint32LE(info + 4));
    header.height = static_cast<int32_t>(ReadUint32LE(info + 8));
    header.planes = ReadUint16LE(info + 12);
    header.bitCount = ReadUint16LE(info + 14);
    header.compression = ReadUint32LE(info + 16);
    header.imageSize = ReadUint32LE(info + 20);
    header.colourCount = ReadUint32LE(info + 32);
    return header;
}

// Null when length holds a signature and a header size LoadImageA knows.
const char* SignatureProblem(const unsigned char* bytes, size_t length)
{
    if (length == 0) return "is empty";
    if (!StartsWith(bytes, length, "BM", 2)) {
        if (StartsWith(bytes, length, "\x89PNG", 4)) return "has no BM signature (a PNG renamed?)";
        if (StartsWith(bytes, length, "\xFF\xD8\xFF", 3)) return "has no BM signature (a JPEG renamed?)";
        if (StartsWith(bytes, length, "GIF8", 4)) return "has no BM signature (a GIF renamed?)";
        return "has no BM signature";
    }
    if (length < FILE_HEADER_SIZE + 4) {
        return Say("is cut short: its headers need at least 18 bytes, the file holds %u",
                   static_cast<unsigned>(length));
    }
    uint32_t size = ReadUint32LE(bytes + FILE_HEADER_SIZE);
    switch (size) {
    case CORE_HEADER_SIZE:
    case INFO_HEADER_SIZE:
    case V4_HEADER_SIZE:
    case V5_HEADER_SIZE: break;
    case 16:
    case 64: return Say("has an OS/2 2.x header (%u bytes), which LoadImageA does not load", size);
    case 52:
    case 56:
        return Say(
            "has a %u-byte header, which LoadImageA does not load; save it with a 40-, "
            "108- or 124-byte one",
            size);
    default: return Say("has a header size of %s bytes, which no bitmap has", Grouped(size).text);
    }
    uint64_t headersEnd = FILE_HEADER_SIZE + uint64_t(size);
    if (length < headersEnd) {
        return Say("is cut short: its headers need %s bytes, the file holds %s", Grouped(headersEnd).text,
                   Grouped(length).text);
    }
    return nullptr;
}

// Null when planes, bit count and compression make a pixel format LoadImageA
// shows.
const char* FormatProblem(const Header& header)
{
    if (header.planes != 1) return Say("has %s planes; a bitmap has 1", Grouped(header.planes).text);
    switch (header.compression) {
    case COMPRESS_JPEG: return "holds a JPEG (BI_JPEG), which LoadImageA does not show";
    case COMPRESS_PNG: return "holds a PNG (BI_PNG), which LoadImageA does not show";
    case COMPRESS_ALPHABITFIELDS: return "uses BI_ALPHABITFIELDS, which only Windows CE loads";
    }
    uint32_t bits = header.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Say("has %s bits per pixel; LoadImageA takes 1, 4, 8, 16, 24 or 32", Grouped(bits).text);
    }
    if (header.size == CORE_HEADER_SIZE && (bits == 16 || bits == 32)) {
        return Say("has %u bits per pixel in an OS/2 1.x header, which allows 1, 4, 8 or 24", bits);
    }
    switch (header.compression) {
    case COMPRESS_NONE: return nullptr;
    case COMPRESS_RLE8:
        if (bits == 8) return nullptr;
        return Say("is RLE8-compressed with %u bits per pixel; RLE8 needs 8", bits);
    case COMPRESS_RLE4:
        if (bits == 4) return nullptr;
        return Say("is RLE4-compressed with %u bits per pixel; RLE4 needs 4", bits);
    case COMPRESS_BITFIELDS:
        if (bits == 16 || bits == 32) return nullptr;
        return Say("has colour masks (BI_BITFIELDS) with %u bits per pixel; masks need 16 or 32", bits);
    }
    return Say("has compression %s, which LoadImageA does not know", Grouped(header.compression).text);
}

// Null when the size is one a splash picture may have.
const char* SizeProblem(const Header& header)
{
    if (header.width <= 0) {
        return Say("is %lld pixels wide; the width must be positive", static_cast<long long>(header.width));
    }
    if (header.height == 0) return "is 0 pixels high";
    bool compressed = header.compression == COMPRESS_RLE8 || header.compression == COMPRESS_RLE4;
    if (header.height < 0 && compressed) return "is stored top-down and RLE-compressed, which Windows does not allow";
    int64_t height = header.height < 0 ? -header.height : header.height;
    if (header.width > MAX_BITMAP_SIDE) {
        return Say("is %s pixels wide; a splash picture may be at most %s", Grouped(uint64_t(header.width)).text,
                   Grouped(MAX_BITMAP_SIDE).text);
    }
    if (height > MAX_BITMAP_SIDE) {
        return Say("is %s pixels high; a splash picture may be at most %s", Grouped(uint64_t(height)).text,
                   Grouped(MAX_BITMAP_SIDE).text);
    }
    if (header.width * height > MAX_BITMAP_PIXELS) {
        return Say("has %s pixels; a splash picture may have at most %s", Grouped(uint64_t(header.width * height)).text,
                   Grouped(MAX_BITMAP_PIXELS).text);
    }
    return nullptr;
}

const char* MaskName(int index)
{
    static const char* const names[] = {"red", "green", "blue"};
    return names[index];
}

// Null when each of the red, green and blue masks at masks is a run of
// set bits within the pixel, and no two share a bit. Wine takes any masks
// but an empty one; Windows documents these rules.
const char* MaskProblem(const unsigned char* masks, uint32_t bitCount)
{
    uint32_t seen = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t mask = ReadUint32LE(masks + 4 * i);
        if (mask == 0) return Say("has an empty %s mask", MaskName(i));
        if (bitCount < 32 && (mask >> bitCount) != 0) {
            return Say("has a %s mask 0x%x wider than its %u bits per pixel", MaskName(i), mask, bitCount);
        }
        uint32_t shifted = mask;
        while ((shifted & 1) == 0) shifted >>= 1;
        if ((shifted & (shifted + 1)) != 0) {
            return Say("has a %s mask 0x%x whose bits are not contiguous", MaskName(i), mask);
        }
        if ((seen & mask) != 0) return "has colour masks that overlap";
        seen |= mask;
    }
    return nullptr;
}

// Null when the masks, the palette and the pixels the header describes all
// lie inside the file. The pixels may overlap the palette's end, as in OS/2
// files whose palette is shorter than their bit count allows.
const char* LayoutProblem(const unsigned char* bytes, size_t length, const Header& header)
{
    uint64_t tablesAt = FILE_HEADER_SIZE + uint64_t(header.size);
    if (header.compression == COMPRESS_BITFIELDS) {
        if (header.size == INFO_HEADER_SIZE) {
            if (length < tablesAt + MASKS_SIZE) return "is cut short inside its colour masks";
            const char* problem = MaskProblem(bytes + tablesAt, header.bitCount);
            if (problem) return problem;
            tablesAt += MASKS_SIZE;
        } else {
            const char* problem = MaskProblem(bytes + FILE_HEADER_SIZE + MASKS_AT, header.bitCount);
            if (problem) return problem;
        }
    }
    uint64_t colours = header.colourCount;
    if (colours == 0 && header.bitCount <= 8) colours = uint64_t(1) << header.bitCount;
    uint64_t entrySize = header.size == CORE_HEADER_SIZE ? 3 : 4;
    if (tablesAt + colours * entrySize > length) {
        return Say("has a palette of %s colours, which does not fit in the file", Grouped(colours).text);
    }
    if (header.pixelOffset < tablesAt) {
        return Say("has its pixels start at byte %s, inside its headers", Grouped(header.pixelOffset).text);
    }
    if (header.pixelOffset >= length) {
        return Say("has its pixels start at byte %s, past its end (%s bytes)", Grouped(header.pixelOffset).text,
                   Grouped(length).text);
    }
    uint64_t held = length - header.pixelOffset;
    uint64_t needed = header.imageSize;
    if (header.compression == COMPRESS_RLE8 || header.compression == COMPRESS_RLE4) {
        if (needed == 0) return "is RLE-compressed but gives no size for its pixels";
    } else {
        // Rows are padded to whole 32-bit words.
        uint64_t rowSize = (uint64_t(header.width) * header.bitCount + 31) / 32 * 4;
        uint64_t rows = uint64_t(header.height < 0 ? -header.height : header.height);
        needed = rowSize * rows;
    }
    if (needed > held) {
        return Say("is cut short: the header says %s bytes of pixels, the file holds %s", Grouped(needed).text,
                   Grouped(held).text);
    }
    return nullptr;
}

}  // namespace

const char* BitmapProblem(const unsigned char* bytes, size_t length, BitmapFacts* facts)
{
    const char* problem = SignatureProblem(bytes, length);
    if (problem) return problem;
    Header header = ReadHeader(bytes);
    problem = FormatProblem(header);
    if (!problem) problem = SizeProblem(header);
    if (!problem) problem = LayoutProblem(bytes, length, header);
    if (problem) return problem;
    if (facts) {
        facts->width = static_cast<int32_t>(header.width);
        facts->height = static_cast<int32_t>(header.height < 0 ? -header.height : header.height);
        facts->bitCount = static_cast<uint16_t>(header.bitCount);
        facts->compression = header.compression;
    }
    return nullptr;
}
