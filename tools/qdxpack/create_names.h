#pragma once
// The names create accepts, apart from the folder walk, so that the fuzz
// target for the name rules calls exactly what create calls.
#include <string>

// The stored spelling of name (one name as found in a folder here, UTF-8 on
// Linux) below storedPrefix ("" at the top, else "\\dir" as stored): plain
// ASCII as it is, anything else in codePage (0: ASCII only). True with
// *stored set ("\\dir\\name"); false with *problem set ("cannot be packed:
// ...") when the launcher could not unpack it or the code page cannot spell
// it exactly.
bool StoreName(const std::string& name, const std::string& storedPrefix, int codePage, std::string* stored,
               std::string* problem);

// The key under which two relative paths ("dir/name", as found here) are
// case twins: equal exactly when their letters differ only in case, so that
// Windows takes them for one name.
std::string CaseTwinKey(const std::string& relative);
