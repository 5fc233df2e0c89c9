#pragma once
// What a splash picture must be for the launcher to show it: a bitmap file
// that LoadImageA(NULL, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE) loads and
// that BitBlt can paint at its own size.
#include <cstddef>
#include <cstdint>

// The largest picture accepted: no side longer than MAX_BITMAP_SIDE pixels
// and no more than MAX_BITMAP_PIXELS pixels in all (256 MB once the launcher
// holds it at 32 bits a pixel), so a small RLE file cannot ask for gigabytes.
const int32_t MAX_BITMAP_SIDE = 16384;
const int64_t MAX_BITMAP_PIXELS = 8192 * 8192;

// The facts of a picture that passed.
struct BitmapFacts {
    int32_t width;
    int32_t height;        // as shown: positive whether stored bottom-up or top-down
    uint16_t bitCount;     // 1, 4, 8, 16, 24 or 32
    uint32_t compression;  // 0 none (BI_RGB), 1 BI_RLE8, 2 BI_RLE4, 3 BI_BITFIELDS
};

// Takes the whole file, length bytes at bytes, and reads nothing outside it.
// Returns null when it is a bitmap that LoadImageA loads from a file, with
// *facts filled in (facts may be null); otherwise a short lower-case phrase
// to follow the file's name, such as "has no BM signature", and *facts is
// left untouched. The phrase stays valid until the next call on the same
// thread. Where Wine's LoadImageA is laxer than Windows (planes, masks, a
// file cut short), the stricter rule is applied.
const char* BitmapProblem(const unsigned char* bytes, size_t length, BitmapFacts* facts);
