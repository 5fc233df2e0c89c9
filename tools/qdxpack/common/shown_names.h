#pragma once
// Names and texts as qdxpack shows them in messages and listings.
#include <cstddef>
#include <string>

// A name for messages and listings, with no byte that a terminal would take
// as a command and no two names shown alike: control bytes (below 0x20,
// 0x7F, and the C1 controls U+0080 to U+009F) are shown escaped as "<1B>",
// "<C2><9B>", as are the bidirectional controls that would reorder the line
// ("<E2><80><AE>") and every byte that is not part of well-formed UTF-8. A
// '<' of the name itself is shown as "<3C>", so that no name can spell an
// escape (Windows allows no '<' in a name, so no name a launcher unpacks
// ever shows one). ShowName takes a path of this system; ShowStored
// (commands/pack_tool.h) a pack row's name.
const char ESCAPE_START = '<';
std::string ShowName(const std::string& path);

// length bytes of text shown as above; bytes above 0x7F are kept where they
// form a printable UTF-8 character and keepUtf8 is set, escaped otherwise.
std::string ShowBytes(const char* text, size_t length, bool keepUtf8);
