#pragma once
// Which stored names the reader accepts. A name is a backslash path relative
// to the staging folder; one that could lead out of it, or that Windows would
// take for something other than a plain file or folder name, is refused.

#include "pack/pack_format.h"

// Returns null when name is acceptable, otherwise a short description of the
// problem ("has a '..' component"), for tools to print.
const char* PackNameProblem(const char* name);
