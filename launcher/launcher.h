#pragma once
// The launcher's whole job, the unpack of a pack it vouches for, and where it
// finds the pack and the installer.
#include "pack/extract_outcome.h"
#include "platform/digests.h"
#include "platform/platform.h"
#include "vouch/digest_slot.h"

#include <stdio.h>

// The launcher's whole job, run once from the program's entry: show the
// splash, find the pack beside the program (or, when the digest slot says
// so, the one carried in the program's own file), make a fresh install folder,
// unpack into it, close the splash, start the installer from the folder,
// wait for it to end, delete the folder. The installer starts only from a
// complete unpack. Returns the installer's exit code when it ran, otherwise
// the code of the launcher's own failure (launcher/exit_codes.h), never 0.
int RunLauncher(HINSTANCE instance);

// Unpacks the pack at packPath into installFolder, as ExtractPack does, only
// when its SHA-256 is digest: the pack is opened once, held against writes,
// renames and deletion, hashed whole, and unpacked from that same stream.
// A pack that differs gives EXTRACT_PACK_NOT_VOUCHED, and nothing is staged
// or unpacked. Its names are spelt in namesCodePage (see ExtractPack).
ExtractOutcome ExtractVouchedPack(const char* packPath, const unsigned char digest[SHA256_BYTES],
                                  const char* installFolder, unsigned namesCodePage = 0);

// Unpacks the pack this program carries in its own file, program (open and
// held, or null when it could not be opened), into installFolder, once
// VouchCarriedParts finds what it carries whole and vouched for: the pack is
// then read from that same stream, which stays held until the unpack is
// done. Otherwise nothing is staged or unpacked: EXTRACT_PACK_MISSING when
// the file ends before the pack, EXTRACT_PACK_NOT_VOUCHED when the pack or
// the picture is cut short or differs, EXTRACT_PACK_DAMAGED when the trailer
// is missing or wrong, EXTRACT_PACK_UNREADABLE when it cannot be read.
// Closes program.
ExtractOutcome ExtractCarriedPack(FILE* program, const DigestSlot& slot, const char* installFolder);

// Leaves "<launcher folder><sep>Pack.qdx" in out (264 bytes); the folder is
// the program file's own, never the current working folder. When the module
// path does not fit, or has no separator, out is left empty (no pack opens).
void LocatePackFile(char* out);

// Leaves "<installFolder><sep>Installer.exe" in out (264 bytes) and returns
// 1. Returns 0 with out empty when installFolder is empty or the command
// would not fit; then no installer is started.
int MakeInstallerCommand(char* out, const char* installFolder);

// The installer's name at the top of the install folder.
extern const char INSTALLER_NAME[];
