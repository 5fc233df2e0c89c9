#pragma once
// The two paths the launcher takes from the system, spelt exactly in the
// ANSI code page. For letters the code page lacks, the ANSI calls hand over a
// best-fit spelling ("tempΩ" becomes "tempO"), which names another folder or
// none. These take the path in Unicode and give it in ANSI only when the
// spelling is exact: as it stands, or else in its short form. When neither
// is, they give nothing, never a best-fit spelling.
#include "platform/platform.h"

// The user's temporary folder, ending with a separator, into out (size
// bytes). Returns its length, or 0 with out empty when it cannot be had, does
// not fit, or has no exact spelling.
DWORD GetExactTempPath(DWORD size, char* out);

// The full path of this program's own file into out (size bytes), on the
// same terms.
DWORD GetExactModuleFileName(char* out, DWORD size);
