// The name rules of create.
#include "create_names.h"

#include "code_page.h"
#include "pack/pack_names.h"
#include "pack_tool.h"

bool StoreName(const std::string& name, const std::string& storedPrefix, int codePage, std::string* stored,
               std::string* problem)
{
    bool ascii = true;
    for (unsigned char c : name) ascii = ascii && c < 0x80;
    std::string spelt;
    // No file system here lists such a name, but the launcher would read it
    // only up to the NUL.
    if (name.find('\0') != std::string::npos) {
        *problem = "cannot be packed: its name has a NUL byte";
        return false;
    }
    if (ascii) {
        spelt = name;
    } else if (codePage == 0) {
        *problem =
            "cannot be packed: its name has letters outside ASCII; give the code page of the Windows it "
            "will run on, for example --codepage 1252";
        return false;
    } else if (!Utf8ToCodePage(codePage, name, &spelt)) {
        *problem = "cannot be packed: its name has a letter that code page " + std::to_string(codePage) +
                   " cannot spell exactly (or would split at a backslash byte)";
        return false;
    }
    std::string candidate = storedPrefix + "\\" + spelt;
    const char* rule = name.find('\\') != std::string::npos ? "has a backslash" : PackNameProblem(candidate.c_str());
    if (rule == nullptr && candidate.size() > static_cast<size_t>(MAX_CREATE_NAME_LENGTH)) {
        rule = "makes a relative path too long for the launcher's folders (more than 179 bytes)";
    }
    if (rule != nullptr) {
        *problem = std::string("cannot be packed: its name ") + rule;
        return false;
    }
    *stored = candidate;
    return true;
}

std::string CaseTwinKey(const std::string& relative)
{
    // Folded as found here (UTF-8), not in the pack's code page, whose
    // double-byte letters may have ASCII letters as trail bytes.
    return UpperCaseUtf8(relative);
}
