// qdxpack ship PAYLOAD OUTDIR: one command from a payload folder to a
// launcher folder ready to ship.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qdxpack/shipping/bmp_check.h"
#include "qdxpack/commands/commands.h"
#include "qdxpack/shipping/embedded_launcher.h"
#include "qdxpack/shipping/launcher_file.h"
#include "qdxpack/files/output_file.h"
#include "qdxpack/commands/pack_tool.h"
#include "format/little_endian.h"
#include "platform/code_pages.h"
#include "platform/platform.h"
#include "platform/streams.h"
#include "qdxpack/files/safe_files.h"

const char SHIP_HELP[] =
    "Makes OUTDIR a launcher folder ready to ship: setup.exe, setup.bmp and\n"
    "Pack.qdx. Pack.qdx is made from PAYLOAD as create makes it (its options\n"
    "apply) and then checked as check does; PAYLOAD must hold Installer.exe at\n"
    "its top. setup.exe is the launcher built with this qdxpack, or the one\n"
    "--launcher names (a signed or customised one). setup.bmp is the picture\n"
    "--splash names, refused unless it is a bitmap the launcher can load and\n"
    "show; without --splash there is no picture and the launcher shows a plain\n"
    "window. An OUTDIR that holds anything is refused unless --force is given;\n"
    "then the three files are replaced together, once all are complete: a run\n"
    "that fails or is interrupted leaves them all as they were. OUTDIR may not\n"
    "be PAYLOAD or lie inside it.\n"
    "setup.exe vouches for the Pack.qdx and setup.bmp laid out beside it: ship\n"
    "writes their SHA-256 digests into its digest slot, and the launcher then\n"
    "uses no other pack or picture. Sign setup.exe after ship, never before: a\n"
    "signed --launcher is refused unless its slot already names these files.\n"
    "--single makes OUTDIR hold one file instead, setup.exe, that carries the\n"
    "pack and the picture in itself and vouches for them the same way: for a\n"
    "download people may run from inside a ZIP. Sign it after ship as well; the\n"
    "signature then covers what it carries.\n";

namespace {

const char SIGNED_LAUNCHER_REFUSED[] =
    "is signed: filling its digest slot would break the signature; ship with the unsigned launcher, then sign "
    "the setup.exe that ship lays out";

// The launcher folder's files.
const char* const SHIPPED_FILES[] = {"Pack.qdx", "setup.bmp", "setup.exe"};

// Writes bytes as path, replacing a file there only once complete.
bool WriteWhole(const std::string& path, const unsigned char* bytes, size_t length)
{
    Output output;
    if (!OpenOutput(path.c_str(), OUTPUT_FILES_ONLY, nullptr, &output)) return false;
    if (length > 0 && fwrite(bytes, 1, length, output.stream) != length) {
        ReportFileError(path.c_str(), ("cannot be written: " + SystemWords(errno)).c_str());
        AbandonOutput(&output);
        return false;
    }
    return FinishOutput(&output);
}

// Whether folder (made or not yet) is the folder container or lies inside
// it, told by identity: every folder from the nearest existing one up to the
// root, as the file system resolves it, is compared with container.
bool LiesInside(const std::string& folder, const FileFacts& container)
{
    std::error_code error;
    std::filesystem::path at = std::filesystem::absolute(folder, error);
    if (error) return false;
    // A path this system cannot spell back in narrow characters is taken as not inside.
    try {
        while (LookAt(at.string().c_str(), true).kind == KIND_MISSING && at.has_relative_path()) at = at.parent_path();
        at = std::filesystem::canonical(at, error);
        if (error) return false;
        for (;; at = at.parent_path()) {
            if (SameFile(LookAt(at.string().c_str(), true), container)) return true;
            if (at == at.parent_path()) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

// Checks, before anything is written, that every file ship lays out in
// outdir can be replaced there; reports each that cannot.
bool ShippedFilesReplaceable(const std::string& outdir, bool withPicture)
{
    bool replaceable = true;
    for (const char* name : SHIPPED_FILES) {
        if (!withPicture && strcmp(name, "setup.bmp") == 0) continue;
        std::string path = outdir + PATH_SEPARATOR + name;
        replaceable = OutputReplaceable(path.c_str(), OUTPUT_FILES_ONLY, nullptr) && replaceable;
    }
    return replaceable;
}

// A signed setup.exe in outdir is about to be replaced by one that is not
// (unless the launcher given is the signed one itself): says so.
void WarnOfSignedSetup(const std::string& outdir, const LauncherFile& replacement)
{
    const std::string setup = outdir + PATH_SEPARATOR + "setup.exe";
    std::string problem;
    LauncherFile facts;
    if (replacement.isSigned || LookAt(setup.c_str(), false).kind != KIND_REGULAR ||
        ReadLauncherOfFile(setup, &facts, &problem) != nullptr || !facts.isSigned) {
        return;
    }
    fprintf(stderr, "qdxpack: warning: %s is signed; the setup.exe that replaces it is not: sign it again\n",
            ShowName(setup).c_str());
}

// Writes setup as one file that carries the pack and the picture (the part
// files of the batch behind packStream and pictureStream, which may be
// null): the launcher, its slot filled already and now marked carried, then
// the pack, the picture, zeros to a multiple of 8 and the trailer, with the
// PE checksum over all of it. setup becomes a part file of the batch.
bool WriteSingleSetup(const std::string& setup, FILE* packStream, FILE* pictureStream,
                      std::vector<unsigned char>* launcherBytes, const LauncherFile& facts)
{
    std::vector<unsigned char>& launcher = *launcherBytes;
    const int64_t packLength = StreamLength(packStream);
    const int64_t pictureLength = pictureStream != nullptr ? StreamLength(pictureStream) : 0;
    const int64_t total =
        static_cast<int64_t>(launcher.size()) + packLength + pictureLength + CARRIED_ALIGNMENT + CARRIED_TRAILER_BYTES;
    if (packLength <= 0 || pictureLength < 0) {
        ReportFileError(setup.c_str(), "cannot be written: the pack or the picture cannot be measured");
        return false;
    }
    if (total > UINT32_MAX) {
        ReportFileError(setup.c_str(),
                        "would be 4 GiB or more with its pack, larger than a Windows program can be; ship a "
                        "folder instead (without --single)");
        return false;
    }
    CarriedParts parts = {};
    parts.packOffset = static_cast<uint32_t>(launcher.size());
    parts.packLength = static_cast<uint32_t>(packLength);
    if (pictureLength > 0) {
        parts.pictureOffset = parts.packOffset + parts.packLength;
        parts.pictureLength = static_cast<uint32_t>(pictureLength);
    }
    MarkCarried(&launcher, facts, parts);
    const int64_t trailerOffset = CarriedTrailerOffset(parts);
    const int64_t partsEnd = static_cast<int64_t>(parts.packOffset) + parts.packLength + parts.pictureLength;
    const std::vector<unsigned char> zeros(static_cast<size_t>(trailerOffset - partsEnd), 0);
    unsigned char trailer[CARRIED_TRAILER_BYTES];
    MakeCarriedTrailer(parts, trailer);

    Output output;
    if (!OpenOutput(setup.c_str(), OUTPUT_FILES_ONLY, nullptr, &output)) return false;
    PeChecksummer checksum(facts.checksumOffset);
    checksum.Add(launcher.data(), launcher.size());
    uint64_t packCopied = 0;
    uint64_t pictureCopied = 0;
    bool written = fwrite(launcher.data(), 1, launcher.size(), output.stream) == launcher.size() &&
                   checksum.AddStream(packStream, output.stream, &packCopied) &&
                   (pictureStream == nullptr || checksum.AddStream(pictureStream, output.stream, &pictureCopied));
    if (!zeros.empty()) checksum.Add(zeros.data(), zeros.size());
    checksum.Add(trailer, sizeof trailer);
    written = written && packCopied == parts.packLength && pictureCopied == parts.pictureLength &&
              (zeros.empty() || fwrite(zeros.data(), 1, zeros.size(), output.stream) == zeros.size()) &&
              fwrite(trailer, 1, sizeof trailer, output.stream) == sizeof trailer;
    // The checksum goes into the launcher's headers, written first.
    unsigned char sum[4];
    WriteUint32LE(sum, checksum.Sum());
    written = written && SeekStream(output.stream, static_cast<int64_t>(facts.checksumOffset)) == 0 &&
              fwrite(sum, 1, sizeof sum, output.stream) == sizeof sum;
    if (!written) {
        // A part file that changed length while it was copied is no write error.
        const bool changed = packCopied != parts.packLength || pictureCopied != parts.pictureLength;
        ReportFileError(setup.c_str(), changed
                                           ? "cannot be written: the pack or the picture changed while it was copied"
                                           : ("cannot be written: " + SystemWords(errno)).c_str());
        AbandonOutput(&output);
        return false;
    }
    return FinishOutput(&output);
}

// Writes Pack.qdx made from payload, the picture (when given) and the
// launcher, vouching for both, into outdir, each as a part file of the open
// batch: what follows a file reads its part. Returns the exit code.
int LayOutPending(const std::string& outdir, const char* payload, const std::vector<unsigned char>& picture,
                  std::vector<unsigned char>* launcherBytes, const LauncherFile& facts, const char* launcherName)
{
    std::vector<unsigned char>& launcher = *launcherBytes;
    std::string problem;
    std::string pack = outdir + PATH_SEPARATOR + "Pack.qdx";
    std::string picturePath = outdir + PATH_SEPARATOR + "setup.bmp";
    const std::string setup = outdir + PATH_SEPARATOR + "setup.exe";
    unsigned namesCodePage = 0;
    // A single setup.exe carries the pack: no Pack.qdx is laid out.
    int created = CreatePack(payload, pack.c_str(), true, &namesCodePage, options.single ? setup.c_str() : nullptr);
    if (created != EXIT_SUCCEEDED) return created;
    if (facts.slotVersion < 2 && namesCodePage != NAMES_ASCII && !options.quiet) {
        fprintf(stderr,
                "qdxpack: warning: %s records no code page (an older launcher): it installs the names right only on "
                "Windows whose ANSI code page is %u\n",
                launcherName, namesCodePage);
    }
    // The check and the digests read the files this run wrote, through their
    // own open streams: never a name looked up again, which another program
    // that can write outdir could have replaced meanwhile.
    FILE* packStream = PendingStreamOf(pack);
    FILE* made = packStream != nullptr ? ReadAgain(packStream) : nullptr;
    if (made == nullptr) {
        ReportFileError(pack.c_str(), ("cannot be read back: " + SystemWords(errno)).c_str());
        return EXIT_FAILED;
    }
    bool quiet = options.quiet;
    options.quiet = true;
    int checked = CheckOpenPack(made, pack.c_str(), &WHOLE_FILE);
    options.quiet = quiet;
    if (checked != EXIT_SUCCEEDED) return checked;
    if (!picture.empty() && !WriteWhole(picturePath, picture.data(), picture.size())) return EXIT_FAILED;
    // setup.exe vouches for the Pack.qdx and setup.bmp about to be laid out.
    unsigned char packDigest[SHA256_BYTES];
    unsigned char pictureDigest[SHA256_BYTES] = {};
    if (!StreamSha256(packStream, packDigest)) {
        ReportFileError(pack.c_str(), "cannot be read to compute its SHA-256");
        return EXIT_FAILED;
    }
    if (!picture.empty() && !StreamSha256(PendingStreamOf(picturePath), pictureDigest)) {
        ReportFileError(picturePath.c_str(), "cannot be read to compute its SHA-256");
        return EXIT_FAILED;
    }
    if (facts.isSigned) {
        if (memcmp(facts.slot.pack, packDigest, SHA256_BYTES) != 0 ||
            memcmp(facts.slot.picture, pictureDigest, SHA256_BYTES) != 0 ||
            (facts.slotVersion >= 2 && DigestSlotCodePage(facts.slot) != namesCodePage)) {
            ReportFileError(launcherName, (std::string(SIGNED_LAUNCHER_REFUSED) +
                                           "; its slot names another Pack.qdx or setup.bmp than those laid out in " +
                                           ShowName(outdir))
                                              .c_str());
            return EXIT_FAILED;
        }
    } else {
        FillDigestSlot(&launcher, facts, packDigest, pictureDigest, namesCodePage);
    }
    if (!options.single) return WriteWhole(setup, launcher.data(), launcher.size()) ? EXIT_SUCCEEDED : EXIT_FAILED;
    // setup.exe carries the very part files that were checked and hashed,
    // which then go: only setup.exe is published.
    if (!WriteSingleSetup(setup, packStream, picture.empty() ? nullptr : PendingStreamOf(picturePath), &launcher,
                          facts)) {
        return EXIT_FAILED;
    }
    DropPending(pack);
    DropPending(picturePath);
    return EXIT_SUCCEEDED;
}

// LayOutPending, then all its files published together, each complete, or
// none. Returns the exit code.
int LayOut(const std::string& outdir, const char* payload, const std::vector<unsigned char>& picture,
           std::vector<unsigned char>* launcherBytes, const LauncherFile& facts, const char* launcherName)
{
    BeginBatch();
    int laidOut = LayOutPending(outdir, payload, picture, launcherBytes, facts, launcherName);
    if (laidOut != EXIT_SUCCEEDED) {
        AbandonBatch();
        return laidOut;
    }
    if (!PublishBatch()) return EXIT_FAILED;
    if (options.single) {
        // Left by an earlier ship of the folder; the single setup.exe never reads them.
        for (const char* name : {"Pack.qdx", "setup.bmp"}) {
            const std::string beside = outdir + PATH_SEPARATOR + name;
            if (LookAt(beside.c_str(), false).kind == KIND_MISSING) continue;
            fprintf(stderr, "qdxpack: warning: %s stays beside setup.exe, which carries its own and never reads it\n",
                    ShowName(beside).c_str());
        }
        if (!options.quiet) {
            printf("%s: ready to ship: setup.exe carries Pack.qdx%s and vouches for %s; sign it now\n",
                   ShowName(outdir).c_str(), picture.empty() ? " and shows no picture" : " and its picture",
                   picture.empty() ? "it" : "both");
        }
        return EXIT_SUCCEEDED;
    }
    if (!options.quiet) {
        printf("%s: ready to ship: setup.exe%s, Pack.qdx; setup.exe vouches for %s; sign it now\n",
               ShowName(outdir).c_str(), picture.empty() ? "" : ", setup.bmp",
               picture.empty() ? "Pack.qdx and shows no picture" : "both");
    }
    return EXIT_SUCCEEDED;
}

}  // namespace

int RunShip(const char* command, int operandCount, char** operands)
{
    if (!HasOperands(command, operandCount, 2)) return EXIT_USAGE;
    const char* payload = operands[0];
    std::string outdir = FolderOperand(operands[1]);

    bool exists = false;
    if (!OutputFolderUsable(outdir, &exists)) return EXIT_FAILED;
    // A launcher folder inside the payload would be packed by the next ship.
    FileFacts payloadFacts = LookAt(payload, true);
    if (payloadFacts.kind == KIND_FOLDER && LiesInside(outdir, payloadFacts)) {
        bool itself = SameFile(LookAt(outdir.c_str(), true), payloadFacts);
        ReportFileError(outdir.c_str(),
                        (std::string(itself ? "is the payload folder " : "lies inside the payload folder ") + payload +
                         "; the next ship would pack the launcher folder itself")
                            .c_str());
        return EXIT_FAILED;
    }

    // The picture and the launcher are checked before anything is written.
    std::vector<unsigned char> picture;
    std::string problem;
    if (!options.splash.empty()) {
        BitmapFacts facts;
        const char* bitmapProblem = nullptr;
        if (!ReadWholeFile(options.splash, &picture, &problem)) {
            ReportFileError(options.splash.c_str(), problem.c_str());
            return EXIT_FAILED;
        }
        bitmapProblem = BitmapProblem(picture.data(), picture.size(), &facts);
        if (bitmapProblem != nullptr) {
            ReportFileError(options.splash.c_str(),
                            (std::string("is not a picture the launcher can show: it ") + bitmapProblem).c_str());
            return EXIT_FAILED;
        }
        if (facts.width > 1024 || facts.height > 768) {
            fprintf(stderr, "qdxpack: warning: %s is %d by %d pixels, larger than 1024 by 768; small screens cut it\n",
                    ShowName(options.splash).c_str(), facts.width, facts.height);
        }
    }
    std::vector<unsigned char> launcher;
    if (!options.launcher.empty()) {
        if (!ReadWholeFile(options.launcher, &launcher, &problem)) {
            ReportFileError(options.launcher.c_str(), problem.c_str());
            return EXIT_FAILED;
        }
    } else if (EMBEDDED_LAUNCHER_SIZE > 0) {
        launcher.assign(EMBEDDED_LAUNCHER, EMBEDDED_LAUNCHER + EMBEDDED_LAUNCHER_SIZE);
    } else {
        ReportFileError("setup.exe", "this qdxpack was built without the launcher; give --launcher setup.exe");
        return EXIT_FAILED;
    }
    const char* launcherName = options.launcher.empty() ? "the built-in setup.exe" : options.launcher.c_str();
    LauncherFile facts;
    const char* launcherProblem = ReadLauncherFile(launcher, &facts);
    if (launcherProblem != nullptr) {
        ReportFileError(launcherName, launcherProblem);
        return EXIT_FAILED;
    }
    // A signed launcher can only be shipped as it is, with the very files its
    // slot names; an empty slot can never name them.
    if (facts.isSigned && DigestSlotIsEmpty(facts.slot)) {
        ReportFileError(launcherName, SIGNED_LAUNCHER_REFUSED);
        return EXIT_FAILED;
    }
    if (options.single && facts.isSigned) {
        ReportFileError(launcherName,
                        "is signed: --single adds the pack to it, which would break the signature; ship with the "
                        "unsigned launcher, then sign the setup.exe that ship lays out");
        return EXIT_FAILED;
    }
    // A launcher that carries a pack (made by ship --single) would go on
    // carrying it: its slot says so, whatever is laid out beside it.
    if (DigestSlotFlags(facts.slot) != 0) {
        ReportFileError(launcherName,
                        "carries a pack already (made by ship --single): ship with the launcher as it was built");
        return EXIT_FAILED;
    }
    if (launcher.size() < facts.imageEnd) {
        ReportFileError(launcherName, "is cut short: its sections reach past its end");
        return EXIT_FAILED;
    }
    if (options.single && (facts.slotVersion < 2 || launcher.size() != facts.imageEnd)) {
        ReportFileError(launcherName, facts.slotVersion < 2
                                          ? "is an older launcher that cannot carry its pack; --single needs the "
                                            "launcher of this qdxpack"
                                          : "has something after its program already; --single needs the "
                                            "launcher as it was built");
        return EXIT_FAILED;
    }

    if (exists && !ShippedFilesReplaceable(outdir, !picture.empty())) return EXIT_FAILED;
    WarnOfSignedSetup(outdir, facts);
    if (!exists) {
        if (!MakeOutputFolder(outdir)) return EXIT_FAILED;
        RemoveOnInterruptIfEmpty(outdir);
    }
    int laidOut = LayOut(outdir, payload, picture, &launcher, facts, launcherName);
    // A folder this run made holds nothing of a run that failed.
    if (laidOut != EXIT_SUCCEEDED && !exists) {
        std::error_code ignored;
        std::filesystem::remove(outdir, ignored);  // only when empty
    }
    KeepAfterInterrupt(outdir);
    // Only once the folder stands, so that it never hides a real error.
    if (laidOut == EXIT_SUCCEEDED && picture.empty() && !options.quiet) {
        fprintf(stderr, "qdxpack: warning: no --splash: the launcher will show a plain window\n");
    }
    return laidOut;
}
