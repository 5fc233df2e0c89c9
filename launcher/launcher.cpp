// The launcher's whole job (RunLauncher), the unpack of a vouched pack, and the
// paths of Pack.qdx and Installer.exe.
#include "launcher/launcher.h"

#include "launcher/exit_codes.h"
#include "launcher/installer_process.h"
#include "launcher/temp_folders.h"
#include "pack/pack_reader.h"
#include "platform/program_folder.h"
#include "splash/splash.h"
#include "platform/streams.h"
#include "vouch/carried_files.h"
#include "vouch/digest_slot.h"
#include "vouch/vouched_files.h"

const char INSTALLER_NAME[] = "Installer.exe";

void LocatePackFile(char* out)
{
    FileBesideProgram(out, "Pack.qdx");
}

int MakeInstallerCommand(char* out, const char* installFolder)
{
    if (installFolder[0] == '\0') {
        out[0] = '\0';
        return 0;
    }
    return FormatPath(out, PATH_BUFFER_SIZE, "%s%c%s", installFolder, PATH_SEPARATOR, INSTALLER_NAME);
}

namespace {

// Why a pack was not vouched for, as the unpack's outcome.
ExtractOutcome OutcomeOfRefusal(VouchOutcome refused)
{
    switch (refused) {
    case VOUCH_MISSING: return EXTRACT_PACK_MISSING;
    case VOUCH_UNREADABLE: return EXTRACT_PACK_UNREADABLE;
    case VOUCH_INCOMPLETE: return EXTRACT_PACK_DAMAGED;
    default: return EXTRACT_PACK_NOT_VOUCHED;
    }
}

}  // namespace

ExtractOutcome ExtractVouchedPack(const char* packPath, const unsigned char digest[SHA256_BYTES],
                                  const char* installFolder, unsigned namesCodePage)
{
    VouchOutcome vouched = VOUCH_UNREADABLE;
    FILE* pack = OpenVouchedFile(packPath, digest, &vouched);
    if (vouched != VOUCHED) return OutcomeOfRefusal(vouched);
    return ExtractOpenPack(pack, packPath, installFolder, nullptr, namesCodePage);
}

ExtractOutcome ExtractCarriedPack(FILE* program, const DigestSlot& slot, const char* installFolder)
{
    if (program == nullptr) return EXTRACT_PACK_UNREADABLE;
    VouchOutcome vouched = VouchCarriedParts(program, slot);
    if (vouched != VOUCHED) {
        fclose(program);
        return OutcomeOfRefusal(vouched);
    }
    const CarriedParts parts = CarriedPartsOf(slot);
    const PackPlace place = {parts.packOffset, parts.packLength};
    return ExtractOpenPack(program, "setup.exe", installFolder, nullptr, DigestSlotCodePage(slot), place);
}

namespace {

// Starts the installer from the complete install folder and waits for it to
// end. Returns its exit code, or the launcher's code for a failed start.
DWORD RunInstaller(const char* installFolder)
{
    char installerCommand[PATH_BUFFER_SIZE];
    if (!MakeInstallerCommand(installerCommand, installFolder)) return ERROR_FILENAME_EXCED_RANGE;
    HANDLE installer = LaunchInstaller(installerCommand);
    if (installer == nullptr) return ExitCodeOfFailedStart(GetLastError());
    WaitForSingleObject(installer, INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(installer, &exitCode)) return ERROR_INSTALL_FAILURE;
    return exitCode;
}

}  // namespace

int RunLauncher(HINSTANCE instance)
{
    char packPath[PATH_BUFFER_SIZE];
    char installFolder[PATH_BUFFER_SIZE];

    // Filled by qdxpack ship, or empty: then any pack is unpacked, as always.
    DigestSlot slot;
    ReadDigestSlot(&slot);
    bool vouched = !DigestSlotIsEmpty(slot);

    // Always SW_SHOW, whatever show command the program was started with.
    HWND splash = ShowSplash(instance, SW_SHOW);
    LocatePackFile(packPath);
    // Held from here until it is removed, after the installer has ended.
    HANDLE installHold = MakeUniqueTempFolder(installFolder);
    // Without a folder of our own nothing is unpacked, started or deleted.
    bool haveFolder = installFolder[0] != '\0';
    // A pack carried in this file is read from it, never from a file
    // beside it; a slot with flags this launcher does not know is refused.
    const uint32_t flags = vouched ? DigestSlotFlags(slot) : 0;
    ExtractOutcome unpacked =
        !haveFolder                    ? EXTRACT_NO_TEMP_FOLDER
        : !vouched                     ? ExtractPack(packPath, installFolder)
        : flags == DIGEST_SLOT_CARRIED ? ExtractCarriedPack(OpenOwnProgramHeld(), slot, installFolder)
        : flags != 0                   ? EXTRACT_PACK_NOT_VOUCHED
                     : ExtractVouchedPack(packPath, slot.pack, installFolder, DigestSlotCodePage(slot));

    // Sent, not posted: the splash thread has taken it when this returns.
    // A null splash window makes it a no-op.
    SendMessageA(splash, WM_DESTROY, 0, 0);

    // The installer starts only from a complete unpack.
    DWORD exitCode = unpacked == EXTRACT_COMPLETE ? RunInstaller(installFolder) : ExitCodeOfUnpack(unpacked);

    if (haveFolder) RemoveHeldTree(installFolder, installHold);
    return static_cast<int>(exitCode);
}
