// Finding and filling the digest slot of a launcher program, and the PE
// fields around it.
#include "launcher_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "format/little_endian.h"
#include "pack_tool.h"
#include "safe_files.h"

namespace {

// Where a Windows program keeps what qdxpack reads: the new header's
// position in the DOS header, and fields of the optional header after
// "PE\0\0" and the 20-byte file header.
const size_t NEW_HEADER_POINTER = 0x3C;
const size_t FILE_HEADER_BYTES = 20;
const uint16_t PE32_MAGIC = 0x10B;
const uint16_t PE32_PLUS_MAGIC = 0x20B;
const size_t CHECKSUM_FIELD = 64;
const size_t SECURITY_DIRECTORY = 4;

}  // namespace

const char* ReadLauncherFile(const std::vector<unsigned char>& program, LauncherFile* launcher)
{
    if (program.size() < NEW_HEADER_POINTER + 4 || program[0] != 'M' || program[1] != 'Z') {
        return "is not a Windows program";
    }
    size_t pe = ReadUint32LE(&program[NEW_HEADER_POINTER]);
    size_t optional = pe + 4 + FILE_HEADER_BYTES;
    if (pe > program.size() || program.size() - pe < 4 + FILE_HEADER_BYTES + 2 ||
        memcmp(&program[pe], "PE\0\0", 4) != 0) {
        return "is not a Windows program: it has no PE header";
    }
    uint16_t magic = ReadUint16LE(&program[optional]);
    size_t directoryCountField = optional + (magic == PE32_PLUS_MAGIC ? 108 : 92);
    size_t directories = directoryCountField + 4;
    if (magic != PE32_MAGIC && magic != PE32_PLUS_MAGIC) return "has a PE header of a kind this qdxpack does not know";
    size_t optionalBytes = ReadUint16LE(&program[pe + 4 + 16]);
    if (program.size() < directories || optionalBytes < directories - optional) return "has a PE header cut short";
    size_t directoryCount = ReadUint32LE(&program[directoryCountField]);
    size_t security = directories + SECURITY_DIRECTORY * 8;
    launcher->isSigned = directoryCount > SECURITY_DIRECTORY && security + 8 <= optional + optionalBytes &&
                         security + 8 <= program.size() && ReadUint32LE(&program[security + 4]) != 0;
    launcher->checksumOffset = optional + CHECKSUM_FIELD;

    // The marker without its version byte: launchers of either version.
    const unsigned char* marker = reinterpret_cast<const unsigned char*>(DIGEST_SLOT_MARKER);
    const size_t stem = DIGEST_SLOT_MARKER_BYTES - 1;
    auto found = std::search(program.begin(), program.end(), marker, marker + stem);
    if (found == program.end()) return "has no digest slot: it is not a launcher that can vouch for its pack";
    if (std::search(found + 1, program.end(), marker, marker + stem) != program.end()) {
        return "holds more than one digest slot";
    }
    launcher->slotOffset = static_cast<size_t>(found - program.begin());
    if (program.size() - launcher->slotOffset < DIGEST_SLOT_MARKER_BYTES) return "ends inside its digest slot";
    launcher->slotVersion = program[launcher->slotOffset + stem];
    if (launcher->slotVersion != 1 && launcher->slotVersion != DIGEST_SLOT_VERSION) {
        return "has a digest slot of a version this qdxpack does not know; a newer qdxpack ships it";
    }
    const size_t slotBytes = launcher->slotVersion == 1 ? DIGEST_SLOT_V1_BYTES : DIGEST_SLOT_BYTES;
    if (program.size() - launcher->slotOffset < slotBytes) return "ends inside its digest slot";
    memset(&launcher->slot, 0, sizeof launcher->slot);
    memcpy(&launcher->slot, &program[launcher->slotOffset], slotBytes);
    return nullptr;
}

uint32_t PeChecksum(const std::vector<unsigned char>& program, size_t checksumOffset)
{
    uint64_t sum = 0;
    for (size_t at = 0; at < program.size(); at += 2) {
        if (at >= checksumOffset && at < checksumOffset + 4) continue;
        uint32_t word = program[at];
        if (at + 1 < program.size()) word |= static_cast<uint32_t>(program[at + 1]) << 8;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + program.size());
}

void FillDigestSlot(std::vector<unsigned char>* program, const LauncherFile& launcher,
                    const unsigned char pack[SHA256_BYTES], const unsigned char picture[SHA256_BYTES],
                    uint32_t namesCodePage)
{
    std::vector<unsigned char>& bytes = *program;
    memcpy(&bytes[launcher.slotOffset + DIGEST_SLOT_PACK_OFFSET], pack, SHA256_BYTES);
    memcpy(&bytes[launcher.slotOffset + DIGEST_SLOT_PICTURE_OFFSET], picture, SHA256_BYTES);
    if (launcher.slotVersion >= 2) {
        WriteUint32LE(&bytes[launcher.slotOffset + DIGEST_SLOT_CODE_PAGE_OFFSET], namesCodePage);
    }
    WriteUint32LE(&bytes[launcher.checksumOffset], PeChecksum(bytes, launcher.checksumOffset));
}

bool DigestOfFile(const std::string& path, unsigned char digest[SHA256_BYTES], std::string* problem)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *problem = errno == ENOENT ? "does not exist" : "cannot be opened: " + SystemWords(errno);
        return false;
    }
    bool hashed = StreamSha256(file, digest) != 0;
    fclose(file);
    if (!hashed) *problem = "cannot be read to compute its SHA-256";
    return hashed;
}
