// Finding and filling the digest slot of a launcher program, and the PE
// fields around it.
#include "qdxpack/shipping/launcher_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "format/little_endian.h"
#include "qdxpack/files/safe_files.h"

namespace {

// Where a Windows program keeps what qdxpack reads: the new header's
// position in the DOS header, and fields of the optional header after
// "PE\0\0" and the 20-byte file header.
const size_t NEW_HEADER_POINTER = 0x3C;
const size_t FILE_HEADER_BYTES = 20;
const uint16_t PE32_MAGIC = 0x10B;
const uint16_t PE32_PLUS_MAGIC = 0x20B;
// CheckSum sits at this offset within the optional header in both PE32 and PE32+.
const size_t CHECKSUM_FIELD = 64;
const size_t HEADERS_SIZE_FIELD = 60;
// This is the index of the security (certificate table) entry among the data directories, each of
// which is 8 bytes: a position, then a size.
const size_t SECURITY_DIRECTORY = 4;
const size_t SECTION_HEADER_BYTES = 40;
// The headers are read first; the section table stands within them.
const size_t HEADER_READ = 4096;
// No launcher program comes near this; a larger image is not one.
const size_t IMAGE_LIMIT = 64u << 20;

// Where the section table ends, from the file header: the headers to read
// before ImageEndOf can tell where the sections end.
uint64_t SectionTableEnd(const std::vector<unsigned char>& program, size_t pe, size_t optional)
{
    // These are NumberOfSections and SizeOfOptionalHeader from the file header; the caller has
    // checked that pe + 22 lies inside program. For example, an optional header at 152 that is 224
    // bytes long, with 5 sections, gives 152 + 224 + 200 = 576.
    const uint64_t sections = ReadUint16LE(&program[pe + 4 + 2]);
    const uint64_t optionalBytes = ReadUint16LE(&program[pe + 4 + 16]);
    return optional + optionalBytes + sections * SECTION_HEADER_BYTES;
}

// Where the headers and sections of the program end, from its section
// table; 0 when the table does not stand within program. Summed in 64 bits,
// so that the 32-bit tool reads a hostile table as the 64-bit one does.
uint64_t ImageEndOf(const std::vector<unsigned char>& program, size_t pe, size_t optional, size_t optionalBytes)
{
    const size_t sections = ReadUint16LE(&program[pe + 4 + 2]);
    const size_t table = optional + optionalBytes;
    // The test divides instead of multiplying sections by 40, so it forms no product; a table
    // outside program gives 0.
    if (table > program.size() || (program.size() - table) / SECTION_HEADER_BYTES < sections) return 0;
    // SizeOfHeaders starts the end when the optional header holds that field; otherwise only the
    // sections decide.
    uint64_t end =
        optional + HEADERS_SIZE_FIELD + 4 <= program.size() ? ReadUint32LE(&program[optional + HEADERS_SIZE_FIELD]) : 0;
    for (size_t i = 0; i < sections; ++i) {
        const unsigned char* section = &program[table + i * SECTION_HEADER_BYTES];
        const uint64_t rawSize = ReadUint32LE(section + 16);
        const uint64_t rawStart = ReadUint32LE(section + 20);
        // A section with no raw data takes no bytes in the file, so it cannot push the end out.
        if (rawSize > 0 && rawStart + rawSize > end) end = rawStart + rawSize;
    }
    // The end never falls short of the section table itself, which makes it nonzero here and
    // leaves 0 to mean failure.
    return std::max<uint64_t>(end, table + sections * SECTION_HEADER_BYTES);
}

}  // namespace

const char* ReadLauncherFile(const std::vector<unsigned char>& program, LauncherFile* launcher)
{
    if (program.size() < NEW_HEADER_POINTER + 4 || program[0] != 'M' || program[1] != 'Z') {
        return "is not a Windows program";
    }
    size_t pe = ReadUint32LE(&program[NEW_HEADER_POINTER]);
    size_t optional = pe + 4 + FILE_HEADER_BYTES;
    // The 4 signature bytes, the 20-byte file header and the 2-byte magic must all lie inside
    // program before any of them is read.
    if (pe > program.size() || program.size() - pe < 4 + FILE_HEADER_BYTES + 2 ||
        memcmp(&program[pe], "PE\0\0", 4) != 0) {
        return "is not a Windows program: it has no PE header";
    }
    uint16_t magic = ReadUint16LE(&program[optional]);
    // NumberOfRvaAndSizes stands at 92 in PE32 and at 108 in PE32+, and the data directories
    // follow it.
    size_t directoryCountField = optional + (magic == PE32_PLUS_MAGIC ? 108 : 92);
    size_t directories = directoryCountField + 4;
    if (magic != PE32_MAGIC && magic != PE32_PLUS_MAGIC) return "has a PE header of a kind this qdxpack does not know";
    size_t optionalBytes = ReadUint16LE(&program[pe + 4 + 16]);
    // Both the file and SizeOfOptionalHeader must reach the start of the directories, so the count
    // read next lies inside both.
    if (program.size() < directories || optionalBytes < directories - optional) return "has a PE header cut short";
    size_t directoryCount = ReadUint32LE(&program[directoryCountField]);
    size_t security = directories + SECURITY_DIRECTORY * 8;
    // A program counts as signed only when a fifth directory exists, its 8-byte entry lies inside
    // both the optional header and the file, and that entry's size is nonzero.
    launcher->isSigned = directoryCount > SECURITY_DIRECTORY && security + 8 <= optional + optionalBytes &&
                         security + 8 <= program.size() && ReadUint32LE(&program[security + 4]) != 0;
    launcher->certificateOffset = launcher->isSigned ? ReadUint32LE(&program[security]) : 0;
    launcher->certificateSize = launcher->isSigned ? ReadUint32LE(&program[security + 4]) : 0;
    launcher->checksumOffset = optional + CHECKSUM_FIELD;
    launcher->imageEnd = ImageEndOf(program, pe, optional, optionalBytes);
    if (launcher->imageEnd == 0) return "has a section table cut short";

    // The marker without its version byte: launchers of either version.
    const unsigned char* marker = reinterpret_cast<const unsigned char*>(DIGEST_SLOT_MARKER);
    const size_t stem = DIGEST_SLOT_MARKER_BYTES - 1;
    // The search stops at the image's end or the buffer's end, whichever comes first, so carried
    // data is never taken for a slot.
    const auto imageEnd =
        program.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(launcher->imageEnd, program.size()));
    auto found = std::search(program.begin(), imageEnd, marker, marker + stem);
    if (found == imageEnd) return "has no digest slot: it is not a launcher that can vouch for its pack";
    // A second match anywhere after the first one's first byte is refused, even one that overlaps
    // it.
    if (std::search(found + 1, imageEnd, marker, marker + stem) != imageEnd) return "holds more than one digest slot";
    launcher->slotOffset = static_cast<size_t>(found - program.begin());
    // The whole marker, version byte included, must lie inside program before that byte is read.
    if (program.size() - launcher->slotOffset < DIGEST_SLOT_MARKER_BYTES) return "ends inside its digest slot";
    launcher->slotVersion = program[launcher->slotOffset + stem];
    if (launcher->slotVersion != 1 && launcher->slotVersion != DIGEST_SLOT_VERSION) {
        return "has a digest slot of a version this qdxpack does not know; a newer qdxpack ships it";
    }
    const size_t slotBytes = launcher->slotVersion == 1 ? DIGEST_SLOT_V1_BYTES : DIGEST_SLOT_BYTES;
    if (program.size() - launcher->slotOffset < slotBytes) return "ends inside its digest slot";
    // The slot is zeroed first so that a shorter version 1 slot leaves DigestSlot's later fields
    // as zeros.
    memset(&launcher->slot, 0, sizeof launcher->slot);
    memcpy(&launcher->slot, &program[launcher->slotOffset], slotBytes);
    return nullptr;
}

namespace {

// Reads file's bytes from image's end up to end (at most IMAGE_LIMIT);
// false when the file ends first or end is past the limit.
bool ReadUpTo(FILE* file, uint64_t end, std::vector<unsigned char>* image)
{
    if (end > IMAGE_LIMIT) return false;
    const size_t had = image->size();
    if (end <= had) return true;
    image->resize(static_cast<size_t>(end));
    // fread continues from the stream's position, which equals had because each read follows the
    // last. A short read shrinks image to what actually arrived.
    image->resize(had + fread(image->data() + had, 1, static_cast<size_t>(end) - had, file));
    return image->size() == end;
}

}  // namespace

bool ReadProgramImage(FILE* file, std::vector<unsigned char>* image)
{
    image->assign(HEADER_READ, 0);
    if (fseek(file, 0, SEEK_SET) != 0) return false;
    image->resize(fread(image->data(), 1, HEADER_READ, file));
    if (image->size() < NEW_HEADER_POINTER + 4 || (*image)[0] != 'M' || (*image)[1] != 'Z') return false;
    const size_t pe = ReadUint32LE(&(*image)[NEW_HEADER_POINTER]);
    // The signature, file header and magic must lie within the first read, so that SectionTableEnd
    // can read its fields.
    if (pe > image->size() || image->size() - pe < 4 + FILE_HEADER_BYTES + 2) return false;
    const size_t optional = pe + 4 + FILE_HEADER_BYTES;
    // A section table may reach past the first read.
    if (!ReadUpTo(file, SectionTableEnd(*image, pe, optional), image)) return false;
    // For example, SizeOfHeaders 0x400 and a last section at 0x6000 with 0x1200 raw bytes give an
    // end of 0x7200, so 29,184 bytes are read in all.
    const uint64_t end = ImageEndOf(*image, pe, optional, ReadUint16LE(&(*image)[pe + 4 + 16]));
    return end != 0 && ReadUpTo(file, end, image);
}

const char* ReadLauncherOfFile(const std::string& path, LauncherFile* launcher, std::string* problem)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *problem = errno == ENOENT ? "does not exist" : "cannot be opened: " + SystemWords(errno);
        return problem->c_str();
    }
    std::vector<unsigned char> image;
    const bool program = ReadProgramImage(file, &image);
    // ferror must be asked before fclose. A read error also makes program false, so it is reported
    // first as the more telling cause.
    const bool unreadable = ferror(file) != 0;
    fclose(file);
    if (unreadable) {
        *problem = "cannot be read";
    } else if (!program) {
        *problem = "is not a Windows program, or its sections reach past its end";
    } else {
        const char* found = ReadLauncherFile(image, launcher);
        if (found == nullptr) return nullptr;
        *problem = found;
    }
    // The returned pointer is *problem's own text, so it stays valid only while *problem is
    // unchanged.
    return problem->c_str();
}

PeChecksummer::PeChecksummer(size_t checksumOffset) : checksumOffset_(checksumOffset), at_(0), sum_(0), low_(-1) {}

void PeChecksummer::Add(const unsigned char* bytes, size_t length)
{
    // at_ counts bytes across all calls, so the checksum field is found by its position in the
    // whole file; pieces must therefore start at the file's start and come in order.
    for (size_t i = 0; i < length; ++i, ++at_) {
        // The checksum field counts as zeros.
        const unsigned value = at_ >= checksumOffset_ && at_ < checksumOffset_ + 4 ? 0 : bytes[i];
        if (low_ < 0) {
            low_ = static_cast<int>(value);
            continue;
        }
        // Words are little-endian, with the held byte as the low half. The fold keeps sum_ at or
        // below 0xFFFF: for example, 0xFFFF + 0x0002 = 0x10001 folds to 0x0002.
        sum_ += static_cast<unsigned>(low_) | value << 8;
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
        low_ = -1;
    }
}

bool PeChecksummer::AddStream(FILE* stream, FILE* copy, uint64_t* length)
{
    *length = 0;
    // The stream is reread from its start, but at_ is not reset, so positions continue from any
    // bytes added before.
    if (fseek(stream, 0, SEEK_SET) != 0) return false;
    std::vector<unsigned char> block(1 << 16);
    size_t got;
    while ((got = fread(block.data(), 1, block.size(), stream)) > 0) {
        Add(block.data(), got);
        if (copy != nullptr && fwrite(block.data(), 1, got, copy) != got) return false;
        *length += got;
    }
    // The loop ends on end-of-file or on a read error; only ferror tells the two apart.
    return !ferror(stream);
}

uint32_t PeChecksummer::Sum() const
{
    uint64_t sum = sum_;
    // An odd length leaves one byte held, and it counts as a word whose high byte is zero.
    if (low_ >= 0) sum += static_cast<unsigned>(low_);
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The second fold takes up any carry the first one leaves.
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The byte count is added last and truncated to 32 bits.
    return static_cast<uint32_t>(sum + at_);
}

uint32_t PeChecksum(const std::vector<unsigned char>& program, size_t checksumOffset)
{
    PeChecksummer checksum(checksumOffset);
    // program must be the whole file for this to equal the checksum the loader computes.
    checksum.Add(program.data(), program.size());
    return checksum.Sum();
}

void MarkCarried(std::vector<unsigned char>* program, const LauncherFile& launcher, const CarriedParts& parts)
{
    unsigned char* slot = &(*program)[launcher.slotOffset];
    // The flags word becomes the carried flag alone, and the PE checksum is stale until the caller
    // recomputes it.
    WriteUint32LE(slot + DIGEST_SLOT_FLAGS_OFFSET, DIGEST_SLOT_CARRIED);
    WriteCarriedParts(parts, slot + DIGEST_SLOT_CARRIED_OFFSET);
}

void FillDigestSlot(std::vector<unsigned char>* program, const LauncherFile& launcher,
                    const unsigned char pack[SHA256_BYTES], const unsigned char picture[SHA256_BYTES],
                    uint32_t namesCodePage)
{
    std::vector<unsigned char>& bytes = *program;
    memcpy(&bytes[launcher.slotOffset + DIGEST_SLOT_PACK_OFFSET], pack, SHA256_BYTES);
    memcpy(&bytes[launcher.slotOffset + DIGEST_SLOT_PICTURE_OFFSET], picture, SHA256_BYTES);
    // A version 1 slot has no code page field, so namesCodePage is dropped for it.
    if (launcher.slotVersion >= 2) {
        WriteUint32LE(&bytes[launcher.slotOffset + DIGEST_SLOT_CODE_PAGE_OFFSET], namesCodePage);
    }
    // The checksum is computed last because every slot write changes the sum; its own field counts
    // as zero, so whatever value stood there before has no effect.
    WriteUint32LE(&bytes[launcher.checksumOffset], PeChecksum(bytes, launcher.checksumOffset));
}

bool DigestOfFile(const std::string& path, unsigned char digest[SHA256_BYTES], std::string* problem)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *problem = errno == ENOENT ? "does not exist" : "cannot be opened: " + SystemWords(errno);
        return false;
    }
    // A nonzero result from StreamSha256 is taken as success; the file is closed either way before
    // the result is reported.
    bool hashed = StreamSha256(file, digest) != 0;
    fclose(file);
    if (!hashed) *problem = "cannot be read to compute its SHA-256";
    return hashed;
}
