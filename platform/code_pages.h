#pragma once
// A pack's names spelt in one Windows code page, respelt in the ANSI code
// page of the system that unpacks them: exactly, or not at all. A name goes
// to Unicode from its own code page and from there to the system's, with no
// best-fit letter and no default character, and is read back to make sure.
#include "platform/platform.h"

// The code page value for names that are all ASCII (Windows' US-ASCII):
// every Windows code page reads them alike.
const unsigned NAMES_ASCII = 20127;

// 1 when names spelt in codePage are read here as they are: none recorded
// (0), all ASCII (NAMES_ASCII), or the system's own ANSI code page.
int NamesReadAsTheyAre(unsigned codePage);

// Respells name (length bytes, spelt in codePage) in the system's ANSI code
// page into out (size bytes, terminated). Returns the new length, or -1 when
// some letter has no exact spelling there or the name would not fit.
int RespellName(unsigned codePage, const char* name, int length, char* out, int size);
