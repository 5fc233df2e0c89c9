// The test helpers both platforms share: scratch folders, file bytes, tree
// snapshots, a small bitmap, and packs built from rows.
#include "support/test_support.h"

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

namespace {
// The counter is atomic, so scratch folders made at the same moment on different threads still get
// different names.
std::atomic<int> scratchCounter{0};
}

const std::string& OriginalTempFolder()
{
    // The static is captured on the first call only. Scratch folders call this before any
    // SetTempFolder, so later changes to TMP or TMPDIR do not move it, and RestoreTempFolder
    // returns to the starting value.
    static const std::string original = fs::temp_directory_path().string();
    return original;
}

void RestoreTempFolder()
{
    SetTempFolder(OriginalTempFolder());
}

ScratchFolder::ScratchFolder(const char* tag)
{
    // Each name combines the clock count taken modulo 1000000007 with a counter. create_directory
    // returns false without an error when the name already exists, and the loop then tries the
    // next counter value; any real error throws.
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        fs::path candidate =
            fs::path(OriginalTempFolder()) / ("qdxtest-" + std::string(tag) + "-" + std::to_string(now % 1000000007) +
                                              "-" + std::to_string(scratchCounter++));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.string();
            return;
        }
        if (error) throw std::runtime_error("cannot make scratch folder " + candidate.string());
    }
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    // Read-only leftovers of tests must not keep the scratch folder alive.
    for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::error_code ignored;
        // Links are skipped because fs::permissions follows them and would change the target, such
        // as a canary folder outside the scratch tree. Errors are collected, never thrown, so the
        // destructor cannot throw.
        if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, error);
}

std::string ScratchFolder::operator/(const std::string& relative) const
{
    return Join(path_, relative);
}

std::string Join(const std::string& folder, const std::string& relative)
{
    // make_preferred turns '/' into '\\' on Windows, so Join("C:\\s", "bin/plugins") gives
    // "C:\\s\\bin\\plugins".
    return (fs::path(folder) / fs::path(relative).make_preferred()).string();
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text)
{
    WriteBytes(path, TextBytes(text));
}

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // The extra parentheses stop the declaration from being read as a function declaration.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

void MakeFolders(const std::string& path)
{
    fs::create_directories(path);
}

Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Tree SnapshotTree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    // Keys use '/' on every platform, so two trees compare equal exactly when they hold the same
    // entries with the same contents. A link is recorded as "<link>" and is not entered.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink()) {
            tree[relative] = "<link>";
            it.disable_recursion_pending();
        } else if (it->is_directory()) {
            tree[relative] = "<dir>";
        } else {
            Bytes bytes = ReadBytes(it->path().string());
            tree[relative] = std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

std::vector<std::string> ListNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

void PutUint32(Bytes& bytes, uint32_t value)
{
    // The value is written low byte first, so 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes SmallBitmap24(uint32_t width, uint32_t height, uint8_t fill)
{
    // Each row is padded to a multiple of 4 bytes. For width 5: 15 bytes, plus 3 gives 18, masked
    // to 16.
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * height;
    Bytes file = {'B', 'M'};
    // The 54 bytes are the 14-byte file header plus the 40-byte info header. The zero that follows
    // fills the two reserved fields.
    PutUint32(file, 54 + imageBytes);
    PutUint32(file, 0);
    PutUint32(file, 54);  // where the pixels start
    PutUint32(file, 40);  // the info header's size
    PutUint32(file, width);
    PutUint32(file, height);
    // The plane count 1 takes the low 16 bits and the bit depth 24 the high 16 bits.
    PutUint32(file, 1 | (24 << 16));  // planes, bits per pixel
    // These zeros are compression, image size, both resolutions and both colour counts.
    for (int i = 0; i < 6; ++i) PutUint32(file, 0);
    file.insert(file.end(), imageBytes, fill);
    return file;
}

namespace {
void PutRows(Bytes& bytes, const std::vector<PackRow>& rows)
{
    // Each table is a row count, then for each row the name's length, its bytes without a
    // terminator, the offset and the size.
    PutUint32(bytes, static_cast<uint32_t>(rows.size()));
    for (const PackRow& row : rows) {
        PutUint32(bytes, static_cast<uint32_t>(row.name.size()));
        bytes.insert(bytes.end(), row.name.begin(), row.name.end());
        PutUint32(bytes, row.offset);
        PutUint32(bytes, row.size);
    }
}
}  // namespace

Bytes PackImage::Build() const
{
    Bytes bytes;
    PutRows(bytes, folders);
    PutRows(bytes, files);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

void PackImage::Folder(const std::string& name)
{
    folders.push_back({name, 0, 0});
}

void PackImage::File(const std::string& name, const Bytes& stored)
{
    // The offset is the data size before the append, so offsets count from the start of the data
    // area. For example, a 7-byte first file sits at 0 and the next at 7.
    files.push_back({name, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(stored.size())});
    data.insert(data.end(), stored.begin(), stored.end());
}

int AsExitStatus(unsigned long code)
{
#ifdef _WIN32
    return static_cast<int>(code);
#else
    // Only the low 8 bits survive elsewhere, so 256 arrives as 0.
    return static_cast<int>(code & 0xFF);
#endif
}

}  // namespace testing_support
