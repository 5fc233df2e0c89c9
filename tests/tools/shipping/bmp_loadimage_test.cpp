// The splash picture check against the loader the launcher uses: every file
// of the public BMP suite, and damaged copies of good ones, loaded with
// LoadImageA as the launcher loads setup.bmp. Windows only; run under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdxpack/shipping/bmp_check.h"
#include "support/test_support.h"

using testing_support::Bytes;

namespace {

std::string SuiteFolder()
{
    return QDX_BMPSUITE;
}

// What LoadImageA makes of a file: whether it gives a bitmap, and whether
// that bitmap is all black, which is what Wine hands back when its GDI
// refuses the pixels after it has made the bitmap.
struct Loaded {
    bool loaded;
    bool black;
};

Loaded LoadAsTheLauncherDoes(const std::string& path)
{
    HANDLE image = LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!image) return {false, false};
    HBITMAP bitmap = static_cast<HBITMAP>(image);
    BITMAP facts = {};
    GetObjectA(bitmap, sizeof facts, &facts);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = facts.bmWidth;
    info.bmiHeader.biHeight = facts.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(facts.bmWidth) * size_t(facts.bmHeight));
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, UINT(facts.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    bool black = true;
    for (uint32_t pixel : pixels) {
        if ((pixel & 0xFFFFFF) != 0) black = false;
    }
    return {true, black || rows == 0};
}

bool StoredTopDown(const Bytes& file)
{
    return file.size() >= 26 && file[14] != 12 && (file[25] & 0x80) != 0;
}

// Files Wine loads and paints that the check refuses, each for a rule of
// Windows that Wine does not keep or for a file plainly broken. Rows with a
// folder name are files of the suite; the others are damaged copies.
struct Laxer {
    const char* name;
    const char* why;
};
const Laxer WINE_IS_LAXER[] = {
    {"b/badplanes.bmp", "Windows documents 1 plane; Wine ignores the field"},
    {"b/badpalettesize.bmp", "the colour count runs past the file; Wine reads 256 colours"},
    {"b/rgb16-880.bmp", "an empty blue mask; Wine's own SetDIBits refuses it"},
    {"b/shortfile.bmp", "pixels past the end of the file; Wine reads on past it"},
    {"planes_2", "as b/badplanes.bmp"},
    {"os2_planes_2", "as b/badplanes.bmp"},
    {"palette_past_end", "the colour count runs past the file; Wine needs no palette at 24 bits"},
    {"pixel_offset_inside_header", "a broken file; Wine paints header bytes as pixels"},
    {"pixel_offset_past_end", "a broken file; with a display Wine paints pixels from elsewhere"},
    {"cut_by_one_byte", "as b/shortfile.bmp"},
    {"rle_size_past_end", "RLE data past the end of the file; Wine decodes what there is"},
    {"empty_blue_mask", "as b/rgb16-880.bmp"},
    {"blue_mask_not_contiguous", "Windows documents contiguous masks"},
    {"masks_overlap", "Windows documents masks that do not overlap"},
};

const char* LaxerWhy(const std::string& name)
{
    for (const Laxer& row : WINE_IS_LAXER) {
        if (name == row.name) return row.why;
    }
    return nullptr;
}

// Compares the check with LoadImageA for one file; adds to disagreements a
// line naming the file when they differ in a way no table explains, and to
// explained the name when a table row explains the difference.
void Compare(const std::string& name, const std::string& path, std::vector<std::string>& disagreements,
             std::vector<std::string>& explained)
{
    Bytes file = testing_support::ReadBytes(path);
    const char* problem = BitmapProblem(file.empty() ? nullptr : file.data(), file.size(), nullptr);
    Loaded wine = LoadAsTheLauncherDoes(path);
    std::string said = problem ? problem : "accepted";
    if (!problem) {
        if (!wine.loaded) {
            disagreements.push_back(name + ": accepted, but LoadImageA refuses it");
        } else if (wine.black && !StoredTopDown(file)) {
            // Wine paints a top-down bitmap black through LoadImageA; Windows shows it.
            disagreements.push_back(name + ": accepted, but LoadImageA paints it black");
        }
        return;
    }
    if (!wine.loaded || wine.black) return;
    if (LaxerWhy(name)) {
        explained.push_back(name);
        return;
    }
    disagreements.push_back(name + ": refused (" + said + "), but LoadImageA loads and paints it");
}

std::string Report(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

class BitmapLoadImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::Exists(SuiteFolder())) GTEST_SKIP() << "no BMP suite at " << SuiteFolder();
    }
};

TEST_F(BitmapLoadImage, AcceptsWhatLoadImageAShowsInTheSuite)
{
    std::vector<std::string> disagreements, explained;
    int files = 0;
    for (const char* folder : {"g", "q", "b"}) {
        std::string path = SuiteFolder() + "\\" + folder;
        for (const std::string& name : testing_support::ListNames(path)) {
            Compare(std::string(folder) + "/" + name, path + "\\" + name, disagreements, explained);
            ++files;
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_TRUE(disagreements.empty()) << Report(disagreements);
    for (const Laxer& row : WINE_IS_LAXER) {
        if (row.name[1] != '/') continue;
        bool found = false;
        for (const std::string& name : explained) found = found || name == row.name;
        EXPECT_TRUE(found) << row.name << " is no longer one that Wine loads and the check refuses";
    }
}

// A change to a good file of the suite: a little-endian field at a byte
// offset, and a new length (0 keeps it; below 0 drops that many bytes).
// None makes pixels that run pages past the end of the file: Wine's
// LoadImageA reads on past the end and faults there (an OS/2 file made
// 32 bits a pixel did), which is why the check refuses a file cut short.
struct Damage {
    const char* name;
    const char* base;
    size_t at;
    size_t size;
    uint64_t value;
    long length;
};
const Damage DAMAGES[] = {
    {"good_copy", "g/rgb24.bmp", 0, 0, 0, 0},
    {"no_signature", "g/rgb24.bmp", 0, 2, 0x4d42 ^ 0x0101, 0},
    {"header_size_16", "g/rgb24.bmp", 14, 4, 16, 0},
    {"header_size_52", "g/rgb24.bmp", 14, 4, 52, 0},
    {"header_size_56", "g/rgb24.bmp", 14, 4, 56, 0},
    {"header_size_64", "g/rgb24.bmp", 14, 4, 64, 0},
    {"header_size_41", "g/rgb24.bmp", 14, 4, 41, 0},
    {"width_0", "g/rgb24.bmp", 18, 4, 0, 0},
    {"width_negative", "g/rgb24.bmp", 18, 4, 0xffffff81, 0},
    {"width_past_limit", "g/rgb24.bmp", 18, 4, 16385, 0},
    {"height_0", "g/rgb24.bmp", 22, 4, 0, 0},
    {"height_most_negative", "g/rgb24.bmp", 22, 4, 0x80000000, 0},
    {"planes_0", "g/rgb24.bmp", 26, 2, 0, 0},
    {"planes_2", "g/rgb24.bmp", 26, 2, 2, 0},
    {"bit_count_2", "g/rgb24.bmp", 28, 2, 2, 0},
    {"bit_count_7", "g/rgb24.bmp", 28, 2, 7, 0},
    {"bit_count_48", "g/rgb24.bmp", 28, 2, 48, 0},
    {"compression_7", "g/rgb24.bmp", 30, 4, 7, 0},
    {"compression_jpeg", "g/rgb24.bmp", 30, 4, 4, 0},
    {"rle8_with_24_bits", "g/rgb24.bmp", 30, 4, 1, 0},
    {"masks_with_24_bits", "g/rgb24.bmp", 30, 4, 3, 0},
    {"palette_past_end", "g/rgb24.bmp", 46, 4, 0x01000000, 0},
    {"pixel_offset_past_end", "g/rgb24.bmp", 10, 4, 100000, 0},
    {"pixel_offset_inside_header", "g/rgb24.bmp", 10, 4, 30, 0},
    {"cut_by_one_byte", "g/rgb24.bmp", 0, 0, 0, -1},
    {"cut_to_half", "g/rgb24.bmp", 0, 0, 0, -12000},
    {"cut_inside_header", "g/rgb24.bmp", 0, 0, 0, 40},
    {"rle_top_down", "g/pal8rle.bmp", 22, 4, 0xffffffc0, 0},
    {"rle_without_size", "g/pal8rle.bmp", 34, 4, 0, 0},
    {"rle_size_past_end", "g/pal8rle.bmp", 34, 4, 100000, 0},
    {"rle4_with_8_bits", "g/pal8rle.bmp", 30, 4, 2, 0},
    {"os2_planes_2", "g/pal8os2.bmp", 22, 2, 2, 0},
    {"os2_16_bit", "g/pal8os2.bmp", 24, 2, 16, 0},
    {"empty_blue_mask", "g/rgb16-565.bmp", 62, 4, 0, 0},
    {"blue_mask_not_contiguous", "g/rgb16-565.bmp", 62, 4, 0x15, 0},
    {"masks_overlap", "g/rgb16-565.bmp", 62, 4, 0x3f, 0},
    {"masks_with_1_bit", "g/rgb16-565.bmp", 28, 2, 1, 0},
};

TEST_F(BitmapLoadImage, AcceptsWhatLoadImageAShowsAmongDamagedCopies)
{
    testing_support::ScratchFolder scratch("bmp");
    std::vector<std::string> disagreements, explained;
    for (const Damage& damage : DAMAGES) {
        Bytes file = testing_support::ReadBytes(SuiteFolder() + "\\" + damage.base);
        for (size_t i = 0; i < damage.size && damage.at + i < file.size(); ++i) {
            file[damage.at + i] = uint8_t(damage.value >> (8 * i));
        }
        if (damage.length > 0) file.resize(size_t(damage.length));
        if (damage.length < 0) file.resize(file.size() - size_t(-damage.length));
        std::string path = scratch / (std::string(damage.name) + ".bmp");
        testing_support::WriteBytes(path, file);
        Compare(damage.name, path, disagreements, explained);
    }
    // What Wine makes of some broken copies depends on its display driver,
    // so their rows explain a difference without demanding one.
    EXPECT_TRUE(disagreements.empty()) << Report(disagreements);
}

}  // namespace
