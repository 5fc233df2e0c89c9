#pragma once
// Folders that the launcher makes for itself and holds while it uses them,
// so that no other program can move them away or put a link in their place.
#include "platform/platform.h"

// Whether this process runs with an elevated token: an administrator's full
// rights, which the installer it starts inherits.
int ProcessIsElevated();

// Makes the folder path, which must not exist yet, and opens it in the same
// step, so that the handle is to the folder this call made and to nothing
// put in its place. The handle shares reading and writing but not deletion:
// while it is open no program can rename, move or delete the folder, or put
// a link in its place; files inside stay free to change. With adminsOnly the
// folder grants access to Administrators and SYSTEM only (see
// ADMINS_ONLY_FOLDER), and everything made inside inherits that; otherwise
// it gets default security. Returns the handle, or null with GetLastError
// set: ERROR_ALREADY_EXISTS when the name is taken, or was taken over
// between making and opening.
HANDLE MakeHeldFolder(const char* path, int adminsOnly);

// Lets go of a folder held by MakeHeldFolder. A null hold does nothing.
void ReleaseHeldFolder(HANDLE hold);

// The security of a folder an elevated launcher makes, in SDDL: a DACL
// protected from the parent's entries ("P") that grants full access
// (FA) to SYSTEM (SY) and the Administrators (BA), inherited by files and
// folders inside (OICI). An elevated installer runs from such a folder; the
// user's own programs, which run unelevated, can neither plant nor change
// anything in it.
extern const char ADMINS_ONLY_FOLDER[];
