#pragma once
// Stream and file facts that the two platforms spell differently.
#include <stdint.h>
#include <stdio.h>

// The length of the file behind an open stream, or -1 when it cannot be
// told. The stream's position is left where it was.
int64_t StreamLength(FILE* stream);

// The stream's position as a 64-bit number, or -1.
int64_t StreamPosition(FILE* stream);

// Moves the stream to position from its start, past 2 GiB too (the Windows
// C library's fseek takes a 32-bit long). 0 on success, as fseek.
int SeekStream(FILE* stream, int64_t position);

// Opens path for reading in binary mode, held: while the stream is open no
// other program can write, rename or delete the file (on Windows; the
// stand-in opens it plainly). Returns null with errno set (ENOENT when
// there is no such file) when it cannot be opened.
FILE* OpenHeldForReading(const char* path);

// Opens this program's own file for reading in binary mode, held as
// OpenHeldForReading holds it. It is opened by its exact path as the system
// gives it in Unicode, so a folder name no code page spells is no obstacle.
// Null when it cannot be opened.
FILE* OpenOwnProgramHeld();

// Makes the file path for writing in binary mode, only when nothing of that
// name stands there (Windows counts a short-name alias and other letter case
// as the name). Null with errno set (EEXIST when something stands there).
FILE* CreateNewFile(const char* path);

// Whether a create, write, flush or close at path that just failed (errno
// systemError) met a full disk, when bytesWanted more bytes were still to be
// written there. Not every C runtime says so in errno (Wine's gives EINVAL),
// so the space left on path's volume decides as well: less than bytesWanted
// plus NEARLY_FULL_BYTES counts as full.
enum { NEARLY_FULL_BYTES = 1 << 20 };
int FailedForSpace(const char* path, int systemError, uint64_t bytesWanted);
