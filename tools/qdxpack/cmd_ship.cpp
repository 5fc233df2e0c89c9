// qdxpack ship PAYLOAD OUTDIR: one command from a payload folder to a
// launcher folder ready to ship.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_check.h"
#include "commands.h"
#include "embedded_launcher.h"
#include "output_file.h"
#include "pack_tool.h"
#include "platform/platform.h"

const char SHIP_HELP[] =
    "Makes OUTDIR a launcher folder ready to ship: setup.exe, setup.bmp and\n"
    "Pack.qdx. Pack.qdx is made from PAYLOAD as create makes it (its options\n"
    "apply) and then checked as check does; PAYLOAD must hold Installer.exe at\n"
    "its top. setup.exe is the launcher built with this qdxpack, or the one\n"
    "--launcher names (a signed or customised one). setup.bmp is the picture\n"
    "--splash names, refused unless it is a bitmap the launcher can load and\n"
    "show; without --splash there is no picture and the launcher shows a plain\n"
    "window. An OUTDIR that holds anything is refused unless --force is given;\n"
    "then the three files are replaced, each only once complete.\n";

namespace {

// Refuses anything but a regular file, then reads it in one call into a buffer sized from the size
// LookAt reported. If fewer bytes arrive than that size, the read fails with "cannot be read".
// *problem is set only on failure.
bool ReadWhole(const std::string& path, std::vector<unsigned char>* bytes, std::string* problem)
{
    FileFacts facts = LookAt(path.c_str(), true);
    if (facts.kind != KIND_REGULAR) {
        *problem = facts.kind == KIND_MISSING ? "does not exist" : "is not a regular file";
        return false;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *problem = "cannot be opened: " + SystemWords(errno);
        return false;
    }
    bytes->resize(static_cast<size_t>(facts.size));
    // An empty file succeeds without calling fread, since data() of an empty vector need not point
    // anywhere.
    bool read = bytes->empty() || fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    fclose(file);
    if (!read) *problem = "cannot be read";
    return read;
}

// Writes bytes as path, replacing a file there only once complete.
bool WriteWhole(const std::string& path, const unsigned char* bytes, size_t length)
{
    // OUTPUT_FILES_ONLY is passed to OpenOutput. On a short write the output is abandoned, so a
    // partial file never takes the name. This function itself reports only the write failure,
    // while a false return from OpenOutput or FinishOutput is passed on without a message here.
    Output output;
    if (!OpenOutput(path.c_str(), OUTPUT_FILES_ONLY, nullptr, &output)) return false;
    if (length > 0 && fwrite(bytes, 1, length, output.stream) != length) {
        ReportFileError(path.c_str(), ("cannot be written: " + SystemWords(errno)).c_str());
        AbandonOutput(&output);
        return false;
    }
    return FinishOutput(&output);
}

}  // namespace

// Runs in an order that writes nothing until every input is known good: the output folder is
// checked first, then the splash picture and the launcher are read and checked, and only then is
// the folder made, the pack created and checked, and setup.bmp and setup.exe written. Any failure
// before the folder is made leaves the disk untouched.
int RunShip(const char* command, int operandCount, char** operands)
{
    if (!HasOperands(command, operandCount, 2)) return EXIT_USAGE;
    const char* payload = operands[0];
    std::string outdir = FolderOperand(operands[1]);

    bool exists = false;
    // exists decides whether the folder is made later; it is not made yet, so a bad picture or
    // launcher leaves no folder behind.
    if (!OutputFolderUsable(outdir, &exists)) return EXIT_FAILED;

    // The picture and the launcher are checked before anything is written.
    std::vector<unsigned char> picture;
    std::string problem;
    if (!options.splash.empty()) {
        BitmapFacts facts;
        const char* bitmapProblem = nullptr;
        if (!ReadWhole(options.splash, &picture, &problem)) {
            ReportFileError(options.splash.c_str(), problem.c_str());
            return EXIT_FAILED;
        }
        bitmapProblem = BitmapProblem(picture.data(), picture.size(), &facts);
        if (bitmapProblem != nullptr) {
            ReportFileError(options.splash.c_str(),
                            (std::string("is not a picture the launcher can show: it ") + bitmapProblem).c_str());
            return EXIT_FAILED;
        }
        // Size only warns: a 1280 by 1024 picture is still shipped.
        if (facts.width > 1024 || facts.height > 768) {
            fprintf(stderr, "qdxpack: warning: %s is %d by %d pixels, larger than 1024 by 768; small screens cut it\n",
                    ShowName(options.splash).c_str(), facts.width, facts.height);
        }
    } else if (!options.quiet) {
        fprintf(stderr, "qdxpack: warning: no --splash: the launcher will show a plain window\n");
    }
    std::vector<unsigned char> launcher;
    if (!options.launcher.empty()) {
        if (!ReadWhole(options.launcher, &launcher, &problem)) {
            ReportFileError(options.launcher.c_str(), problem.c_str());
            return EXIT_FAILED;
        }
        // Only the first two bytes are checked, so a one-byte file or a text file is refused, but
        // any file starting with "MZ" passes.
        if (launcher.size() < 2 || launcher[0] != 'M' || launcher[1] != 'Z') {
            ReportFileError(options.launcher.c_str(), "is not a Windows program");
            return EXIT_FAILED;
        }
    } else if (EMBEDDED_LAUNCHER_SIZE > 0) {
        launcher.assign(EMBEDDED_LAUNCHER, EMBEDDED_LAUNCHER + EMBEDDED_LAUNCHER_SIZE);
    } else {
        ReportFileError("setup.exe", "this qdxpack was built without the launcher; give --launcher setup.exe");
        return EXIT_FAILED;
    }

    if (!exists && !MakeOutputFolder(outdir)) return EXIT_FAILED;
    std::string pack = outdir + PATH_SEPARATOR + "Pack.qdx";
    int created = CreatePack(payload, pack.c_str(), true);
    if (created != EXIT_SUCCEEDED) return created;
    // check runs with quiet forced on so that its summary line is not printed. The caller's
    // setting is restored before either result is acted on.
    bool quiet = options.quiet;
    options.quiet = true;
    // RunCheck takes char**, so the string's own buffer is passed; pack outlives the call.
    char* checkOperands[] = {&pack[0]};
    int checked = RunCheck("check", 1, checkOperands);
    options.quiet = quiet;
    if (checked != EXIT_SUCCEEDED) return checked;
    // setup.bmp is written only when --splash gave a picture.
    if (!picture.empty() && !WriteWhole(outdir + PATH_SEPARATOR + "setup.bmp", picture.data(), picture.size())) {
        return EXIT_FAILED;
    }
    // setup.exe goes last, only after the pack has been made and passed check.
    if (!WriteWhole(outdir + PATH_SEPARATOR + "setup.exe", launcher.data(), launcher.size())) return EXIT_FAILED;
    if (!options.quiet) {
        printf("%s: ready to ship: setup.exe%s, Pack.qdx\n", ShowName(outdir).c_str(),
               picture.empty() ? "" : ", setup.bmp");
    }
    return EXIT_SUCCEEDED;
}
