#pragma once
// The names create accepts, apart from the folder walk, so that the fuzz
// target for the name rules calls exactly what create calls.
#include <string>
#include <utility>
#include <vector>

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

// Names that Windows may take for one through a short name. Every name not
// in 8.3 form gets an alias in 8.3 form with a '~' in its base: SETTIN~1.INI
// on Windows, hashed forms such as SE1A2B~1.INI, or SETT~JGS.INI under Wine.
// A name in 8.3 form is, ignoring case, a base of 1 to 8 bytes and at most
// one dot followed by 1 to 3 bytes, with no space, control byte or any of
// "*+,/:;<=>?[\]| (bytes above 0x7F count as letters). So a name in 8.3
// form with '~' in its base may be the alias of any name of its folder not
// in 8.3 form, and opening it there may open that other file.
bool IsShortNameForm(const std::string& name);
bool MayBeShortAlias(const std::string& name);

// For the names of one folder (components, as stored), the pairs that may
// be one file on Windows: {a name that may be an alias, the name of the
// folder not in 8.3 form that it most likely stands for}, by index.
std::vector<std::pair<size_t, size_t>> ShortAliasClashes(const std::vector<std::string>& names);
