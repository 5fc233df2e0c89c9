#pragma once
// The launcher's exit code: what a deployment tool or a script learns of a
// run. When the installer ran, its own exit code is passed on unchanged
// (0, 3010, 1641, 1602, ...). Every failure of the launcher's own has a
// Win32 error code of its own, never 0:
//
//   2     ERROR_FILE_NOT_FOUND           no Pack.qdx beside the launcher; a launcher that
//                                        carries its pack ends before it
//   3     ERROR_PATH_NOT_FOUND           no usable temporary folder: none known, or
//                                        no install or staging folder could be made there
//   13    ERROR_INVALID_DATA             setup.exe vouches for a pack (its digest slot is
//                                        filled) and Pack.qdx is not that pack, or the pack
//                                        or picture it carries is cut short or changed
//   29    ERROR_WRITE_FAULT              a file of the unpack could not be written or
//                                        read back, for a reason other than a full disk
//   110   ERROR_OPEN_FAILED              Pack.qdx (or, for a launcher that carries its pack,
//                                        its own file) is there but cannot be opened or read
//   112   ERROR_DISK_FULL                the disk filled up while unpacking
//   206   ERROR_FILENAME_EXCED_RANGE     a path in the temporary folder would be longer
//                                        than 259 bytes
//   1392  ERROR_FILE_CORRUPT             the pack is damaged or incomplete, or the trailer
//                                        after what setup.exe carries is missing or wrong
//   1603  ERROR_INSTALL_FAILURE          the installer ran, but its exit code could not be read
//   1620  ERROR_INSTALL_PACKAGE_INVALID  the pack unpacked completely but holds no
//                                        Installer.exe at its top
//   other                                the installer could not be started: the error
//                                        CreateProcessA gave (740 ERROR_ELEVATION_REQUIRED,
//                                        1260 blocked by policy, 193 not a program, ...)
#include "pack/extract_outcome.h"
#include "platform/platform.h"

// The exit code of a run whose unpack came to outcome (not EXTRACT_COMPLETE).
DWORD ExitCodeOfUnpack(ExtractOutcome outcome);

// The exit code of a run whose installer could not be started, from the
// error CreateProcessA gave. "Not found" means the pack held no installer.
DWORD ExitCodeOfFailedStart(DWORD startError);
