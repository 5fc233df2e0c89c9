// qdxpack check PACK: everything the launcher would meet, checked ahead.
#include <algorithm>
#include <map>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "qdxpack/commands/commands.h"
#include "decoder/decoder.h"
#include "format/little_endian.h"
#include "qdxpack/names/code_page.h"
#include "qdxpack/names/create_names.h"
#include "qdxpack/shipping/launcher_file.h"
#include "qdxpack/commands/pack_tool.h"
#include "platform/code_pages.h"
#include "platform/platform.h"
#include "platform/streams.h"
#include "qdxpack/files/safe_files.h"
#include "vouch/carried_files.h"

const char CHECK_HELP[] =
    "Checks PACK as the launcher would read it: both tables, every name (the\n"
    "launcher skips names that could leave its folder or that Windows treats\n"
    "specially), that each folder comes after its parent and each file's folder\n"
    "is in the table, that every entry lies inside the pack, and it decodes\n"
    "every entry completely, that no two rows share stored bytes, and that no\n"
    "name holds a NUL or control byte. Prints each problem with the row's name\n"
    "(control bytes and bytes above 0x7F escaped, or as UTF-8 with --codepage N);\n"
    "exits 0 only when the pack is sound.\n"
    "Given a launcher folder DIR (as ship lays it out), it also reads the digest\n"
    "slot of DIR/setup.exe and says whether DIR/Pack.qdx and DIR/setup.bmp are\n"
    "the files it vouches for, naming each that differs, then checks the pack.\n";

namespace {

std::string ParentOf(const std::string& name)
{
    size_t cut = name.find_last_of('\\');
    return cut == 0 || cut == std::string::npos ? std::string() : name.substr(0, cut);
}

std::string Folded(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The key under which two stored names are one to Windows: their letters in
// upper case, read in the code page given with --codepage; without one, only
// the ASCII letters, as bytes (a double-byte code page's trail bytes then
// count as letters too).
std::string TwinKey(const std::string& stored)
{
    std::string utf8;
    if (options.codePage != 0 && CodePageToUtf8(options.codePage, stored, &utf8)) return CaseTwinKey(utf8);
    std::string upper = stored;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Where a file row's stored bytes lie in the pack.
struct StoredEntry {
    int64_t start;
    int64_t end;
    const PackEntry* row;
};

struct Checker {
    const char* packPath;
    int problems;

    void Problem(const char* kind, const PackEntry& row, const std::string& description)
    {
        ClearProgressLine();
        fprintf(stderr, "qdxpack: %s: %s row '%s': %s\n", ShowName(packPath).c_str(), kind, ShowStored(row).c_str(),
                description.c_str());
        ++problems;
    }

    // The checks every row's name gets; returns true when the name is usable.
    // folders holds the folder rows so far as they are spelt, foldedFolders
    // the same names in lower case.
    bool CheckName(const char* kind, const PackEntry& row, const std::set<std::string>& folders,
                   const std::set<std::string>& foldedFolders, std::set<std::string>* seen)
    {
        // The launcher reads a name only up to a NUL byte: what it would make is not what is stored.
        const char* problem = strlen(row.name) != static_cast<size_t>(row.nameLength)
                                  ? "has a NUL byte; the launcher would make only the part before it"
                                  : PackNameProblem(row.name);
        if (problem != nullptr) {
            Problem(kind, row, problem);
            return false;
        }
        if (strlen(row.name) > static_cast<size_t>(MAX_CREATE_NAME_LENGTH)) {
            Problem(kind, row, "is longer than 179 bytes and may not fit below the launcher's folders");
        }
        if (!seen->insert(TwinKey(row.name)).second) {
            Problem(kind, row, "the same name (ignoring case) stands in an earlier row");
        }
        std::string parent = ParentOf(row.name);
        // Windows would find a folder spelt in other letters, a file system
        // that tells case apart would not: a pack sound for one only is not
        // sound.
        if (!parent.empty() && folders.count(parent) == 0) {
            Problem(kind, row,
                    foldedFolders.count(TwinKey(parent)) != 0
                        ? "its folder stands in the folder table before it only in other letter case"
                        : "its folder is not in the folder table before it");
        }
        return true;
    }

    // Decodes one stored entry completely, from a copy of exactly its bytes.
    void CheckEntry(FILE* pack, const PackEntry& row, int64_t position)
    {
        ScratchFile source;
        ScratchFile output;
        errno = 0;
        FILE* copy = source.Open();
        FILE* decoded = copy != nullptr ? output.Open() : nullptr;
        if (copy == nullptr || decoded == nullptr) {
            Problem("file", row, "no scratch file to decode into" + ScratchFileProblem(errno));
            return;
        }
        // Exactly the entry's bytes, so that the decoder cannot read past them.
        errno = 0;
        bool copied = SeekStream(pack, position) == 0;
        std::vector<unsigned char> block(1u << 16);
        for (uint32_t left = row.size; copied && left > 0;) {
            const size_t want = left < block.size() ? left : block.size();
            copied = fread(block.data(), 1, want, pack) == want && fwrite(block.data(), 1, want, copy) == want;
            left -= static_cast<uint32_t>(want);
        }
        if (!copied || fflush(copy) != 0 || SeekStream(copy, 0) != 0) {
            int error = errno;
            Problem("file", row,
                    "cannot copy the stored entry to a scratch file" + (error != 0 ? ": " + SystemWords(error) : ""));
            return;
        }
        int decodedWhole = DecompressStream(copy, decoded);
        source.Close();
        if (!decodedWhole) {
            char text[200];
            FormatDecodeFailure(&lastDecodeFailure, text, sizeof text);
            Problem("file", row, text);
            return;
        }
        fflush(decoded);
        const int64_t produced = StreamPosition(decoded);
        if (produced >= 0 && static_cast<uint64_t>(produced) != lastDecodeFailure.uncompressedSize) {
            char text[160];
            snprintf(text, sizeof text, "decodes to %llu bytes although its length field says %llu",
                     static_cast<unsigned long long>(produced),
                     static_cast<unsigned long long>(lastDecodeFailure.uncompressedSize));
            Problem("file", row, text);
        }
    }
};

// Whether the file at path is the one digest names; reports it when not.
bool MatchesVouched(const std::string& path, const unsigned char digest[SHA256_BYTES], const char* consequence)
{
    unsigned char found[SHA256_BYTES];
    std::string problem;
    if (!DigestOfFile(path, found, &problem)) {
        ReportFileError(path.c_str(), (problem + "; setup.exe vouches for it").c_str());
        return false;
    }
    if (memcmp(found, digest, SHA256_BYTES) != 0) {
        ReportFileError(path.c_str(), (std::string("is not the file setup.exe vouches for: ") + consequence).c_str());
        return false;
    }
    return true;
}

// What the slot says of the names' code page, for subject (a folder or a setup.exe).
void SayCodePage(const std::string& subject, const LauncherFile& launcher)
{
    const uint32_t codePage = DigestSlotCodePage(launcher.slot);
    if (launcher.slotVersion < 2 || codePage == 0) {
        printf(
            "%s: setup.exe records no code page for the names: they install right only where the ANSI code "
            "page is the one they were packed in\n",
            ShowName(subject).c_str());
    } else if (codePage == NAMES_ASCII) {
        printf("%s: every name is ASCII: it installs right on Windows of any code page\n", ShowName(subject).c_str());
    } else {
        printf(
            "%s: names in code page %u: on Windows of another code page the launcher respells them, or "
            "installs nothing (exit code 1113) when one has no exact spelling there\n",
            ShowName(subject).c_str(), static_cast<unsigned>(codePage));
    }
}

// check DIR: the launcher folder's digests, then its pack.
int CheckLauncherFolder(const std::string& dir)
{
    std::string setup = dir + PATH_SEPARATOR + "setup.exe";
    std::string pack = dir + PATH_SEPARATOR + "Pack.qdx";
    std::string picture = dir + PATH_SEPARATOR + "setup.bmp";
    // Only its headers and sections: a single setup.exe may carry gigabytes.
    std::string problem;
    LauncherFile launcher;
    if (ReadLauncherOfFile(setup, &launcher, &problem) != nullptr) {
        ReportFileError(setup.c_str(), problem.c_str());
        return EXIT_FAILED;
    }
    bool matches = true;
    bool showsPicture = false;
    if (!DigestSlotIsEmpty(launcher.slot) && DigestSlotFlags(launcher.slot) == DIGEST_SLOT_CARRIED) {
        for (const std::string& beside : {pack, picture}) {
            if (LookAt(beside.c_str(), false).kind == KIND_MISSING) continue;
            fprintf(stderr, "qdxpack: warning: %s: setup.exe carries its own and never reads it\n",
                    ShowName(beside).c_str());
        }
        char* setupOperand[] = {&setup[0]};
        return RunCheck("check", 1, setupOperand);
    }
    if (!DigestSlotIsEmpty(launcher.slot) && DigestSlotFlags(launcher.slot) != 0) {
        ReportFileError(setup.c_str(),
                        "its digest slot has flags this qdxpack does not know; the launcher refuses it (exit code 13)");
        return EXIT_FAILED;
    }
    if (DigestSlotIsEmpty(launcher.slot)) {
        fprintf(stderr, "qdxpack: warning: %s: its digest slot is empty: it runs any Pack.qdx beside it\n",
                ShowName(setup).c_str());
    } else {
        matches =
            MatchesVouched(pack, launcher.slot.pack, "the launcher will unpack nothing and end with exit code 13");
        if (!DigestIsEmpty(launcher.slot.picture)) {
            showsPicture = MatchesVouched(picture, launcher.slot.picture, "the launcher will show no picture");
            matches = showsPicture && matches;
        } else if (LookAt(picture.c_str(), false).kind != KIND_MISSING) {
            fprintf(stderr, "qdxpack: warning: %s: setup.exe vouches for no picture and will not show it\n",
                    ShowName(picture).c_str());
        }
    }
    // As the launcher reads it: a Pack.qdx from its start, whatever it holds.
    FILE* packFile = fopen(pack.c_str(), "rb");
    int checked = EXIT_FAILED;
    if (packFile == nullptr) {
        ReportFileError(pack.c_str(), ("cannot be opened: " + SystemWords(errno)).c_str());
    } else {
        checked = CheckOpenPack(packFile, pack.c_str(), &WHOLE_FILE);
    }
    if (!matches) return EXIT_FAILED;
    if (!options.quiet && !DigestSlotIsEmpty(launcher.slot)) {
        printf("%s: setup.exe%s vouches for Pack.qdx%s, and %s\n", ShowName(dir).c_str(),
               launcher.isSigned ? " (signed)" : "", showsPicture ? " and setup.bmp" : "",
               showsPicture ? "both match" : "it matches");
        SayCodePage(dir, launcher);
    }
    return checked;
}

// What ship wrote around the parts a single setup.exe carries, which its
// slot does not vouch for: zeros before the trailer, and, while it is not
// signed (then the signature covers every byte, and signers set the checksum
// their own way), the PE checksum over the whole file (0 when none was
// written). Null when both are as ship wrote them; a changed byte there means
// the file was changed after ship.
const char* AroundCarriedProblem(FILE* file, const LauncherFile& launcher, const CarriedParts& parts)
{
    const int64_t partsEnd = std::max<int64_t>(static_cast<int64_t>(parts.packOffset) + parts.packLength,
                                               static_cast<int64_t>(parts.pictureOffset) + parts.pictureLength);
    // At most 7 zeros, which the trailer's check has found in the file.
    unsigned char padding[CARRIED_ALIGNMENT] = {};
    const size_t paddingLength = static_cast<size_t>(CarriedTrailerOffset(parts) - partsEnd);
    unsigned char stored[4];
    PeChecksummer checksum(launcher.checksumOffset);
    uint64_t length = 0;
    if (SeekStream(file, partsEnd) != 0 || fread(padding, 1, paddingLength, file) != paddingLength ||
        SeekStream(file, static_cast<int64_t>(launcher.checksumOffset)) != 0 ||
        fread(stored, 1, sizeof stored, file) != sizeof stored || !checksum.AddStream(file, nullptr, &length)) {
        return "cannot be read through";
    }
    static const unsigned char ZEROS[CARRIED_ALIGNMENT] = {};
    if (memcmp(padding, ZEROS, paddingLength) != 0) {
        return "has bytes other than zeros before its trailer: it was changed after ship";
    }
    const uint32_t written = ReadUint32LE(stored);
    if (!launcher.isSigned && written != 0 && written != checksum.Sum()) {
        return "has a PE checksum that does not match its bytes: it was changed after ship (the launcher, not what "
               "it carries)";
    }
    return nullptr;
}

// check SETUP.EXE of ship --single: what it carries, as the launcher checks
// it, then the pack it carries.
int CheckSingleFile(FILE* file, const char* path, const LauncherFile& launcher, const PackPlace& place)
{
    const CarriedParts parts = CarriedPartsOf(launcher.slot);
    const int64_t carriedEnd = CarriedTrailerOffset(parts) + CARRIED_TRAILER_BYTES;
    const char* problem = nullptr;
    switch (VouchCarriedParts(file, launcher.slot)) {
    case VOUCHED: break;
    case VOUCH_MISSING:
        problem = "carries no pack where its digest slot says: the launcher will end with exit code 2";
        break;
    case VOUCH_UNREADABLE: problem = "cannot be read through"; break;
    case VOUCH_DIFFERS:
        problem =
            "carries a pack or picture that is cut short or is not the one its digest slot vouches for: the "
            "launcher will unpack nothing and end with exit code 13";
        break;
    case VOUCH_INCOMPLETE:
        problem =
            "ends without the trailer of what it carries (cut short, or changed after ship): the launcher "
            "will unpack nothing and end with exit code 1392";
        break;
    }
    if (problem == nullptr && launcher.isSigned && static_cast<int64_t>(launcher.certificateOffset) < carriedEnd) {
        problem = "has a signature that does not cover all it carries";
    }
    if (problem == nullptr) problem = AroundCarriedProblem(file, launcher, parts);
    if (problem != nullptr) {
        ReportFileError(path, problem);
        fclose(file);
        return EXIT_FAILED;
    }
    int checked = CheckOpenPack(file, path, &place);
    if (checked == EXIT_SUCCEEDED && !options.quiet) {
        printf("%s:%s carries Pack.qdx%s and vouches for %s, and %s\n", ShowName(path).c_str(),
               launcher.isSigned ? " signed," : " not signed,",
               parts.pictureLength > 0 ? " and its picture" : " and no picture",
               parts.pictureLength > 0 ? "both" : "it", parts.pictureLength > 0 ? "both match" : "it matches");
        SayCodePage(path, launcher);
    }
    return checked;
}

}  // namespace

int RunCheck(const char* command, int operandCount, char** operands)
{
    if (!HasOperands(command, operandCount, 1)) return EXIT_USAGE;
    if (LookAt(operands[0], true).kind == KIND_FOLDER) return CheckLauncherFolder(FolderOperand(operands[0]));
    FILE* pack = fopen(operands[0], "rb");
    if (pack == nullptr) {
        ReportFileError(operands[0], ("cannot be opened: " + SystemWords(errno)).c_str());
        return EXIT_FAILED;
    }
    PackPlace place;
    LauncherFile launcher;
    launcher.slotVersion = 0;
    const char* problem = PlaceOfPack(pack, &place, &launcher);
    if (problem != nullptr) {
        ReportFileError(operands[0], problem);
        fclose(pack);
        return EXIT_FAILED;
    }
    // Placed once: a single setup.exe is checked around its pack, then the pack.
    if (launcher.slotVersion != 0) return CheckSingleFile(pack, operands[0], launcher, place);
    return CheckOpenPack(pack, operands[0], &place);
}

int CheckOpenPack(FILE* opened, const char* packPath, const PackPlace* place)
{
    Checker checker = {packPath, 0};
    PackTables tables;
    FILE* pack = ReadPackTables(opened, checker.packPath, &tables, place);
    if (pack == nullptr) return EXIT_FAILED;

    std::set<std::string> folders;
    std::set<std::string> foldedFolders;
    std::set<std::string> seen;
    for (const PackEntry* row = tables.folders.head; row != nullptr; row = row->next) {
        if (checker.CheckName("folder", *row, folders, foldedFolders, &seen)) {
            folders.insert(row->name);
            foldedFolders.insert(TwinKey(row->name));
        }
    }
    bool hasInstaller = false;
    std::vector<StoredEntry> entries;
    for (const PackEntry* row = tables.files.head; row != nullptr; row = row->next) {
        if (!checker.CheckName("file", *row, folders, foldedFolders, &seen)) continue;
        if (Folded(row->name) == "\\installer.exe") hasInstaller = true;
        int64_t position = 0;
        const char* problem = nullptr;
        if (!LocateEntry(tables, *row, &position, &problem)) {
            checker.Problem("file", *row, problem);
            continue;
        }
        checker.CheckEntry(pack, *row, position);
        if (row->size > 0) entries.push_back({position, position + row->size, row});
    }
    // Names Windows may take for one through a short-name alias, folder by folder.
    struct KindOfRow {
        const char* kind;
        const PackEntry* row;
    };
    std::map<std::string, std::vector<KindOfRow>> byFolder;
    for (const PackEntry* row = tables.folders.head; row != nullptr; row = row->next) {
        byFolder[ParentOf(row->name)].push_back({"folder", row});
    }
    for (const PackEntry* row = tables.files.head; row != nullptr; row = row->next) {
        byFolder[ParentOf(row->name)].push_back({"file", row});
    }
    for (const auto& folder : byFolder) {
        std::vector<std::string> names;
        for (const KindOfRow& entry : folder.second) {
            const char* cut = strrchr(entry.row->name, '\\');
            names.push_back(cut != nullptr ? cut + 1 : entry.row->name);
        }
        for (const auto& clash : ShortAliasClashes(names)) {
            const KindOfRow& alias = folder.second[clash.first];
            checker.Problem(alias.kind, *alias.row,
                            "its name has the form of a Windows short name, which '" +
                                ShowStored(*folder.second[clash.second].row) +
                                "' may have as its alias: Windows would unpack one over the other");
        }
    }
    // Entries shared by rows multiply what a small pack unpacks to; create
    // never writes them.
    std::sort(entries.begin(), entries.end(),
              [](const StoredEntry& a, const StoredEntry& b) { return a.start < b.start; });
    // In order of their start, an entry overlaps an earlier one exactly when
    // it starts before the farthest end reached so far.
    const StoredEntry* reaching = entries.empty() ? nullptr : &entries[0];
    for (size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].start < reaching->end) {
            checker.Problem("file", *entries[i].row,
                            "its stored entry overlaps that of '" + ShowStored(*reaching->row) + "'");
        }
        if (entries[i].end > reaching->end) reaching = &entries[i];
    }
    fclose(pack);
    if (!hasInstaller) {
        fprintf(stderr, "qdxpack: warning: %s has no \\Installer.exe; the launcher will start nothing\n",
                ShowName(checker.packPath).c_str());
    }
    if (checker.problems > 0) {
        fprintf(stderr, "qdxpack: %s: %d %s\n", ShowName(checker.packPath).c_str(), checker.problems,
                checker.problems == 1 ? "problem" : "problems");
        return EXIT_FAILED;
    }
    if (!options.quiet) {
        printf("%s: sound: %d folders, %d files\n", ShowName(checker.packPath).c_str(), tables.folders.count,
               tables.files.count);
    }
    return EXIT_SUCCEEDED;
}
