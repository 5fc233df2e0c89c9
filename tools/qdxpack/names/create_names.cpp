// The name rules of create.
#include "qdxpack/names/create_names.h"

#include <cstring>

#include "qdxpack/names/code_page.h"
#include "pack/pack_names.h"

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

bool IsShortNameForm(const std::string& name)
{
    const size_t dot = name.find('.');
    const size_t baseLength = dot == std::string::npos ? name.size() : dot;
    if (baseLength < 1 || baseLength > 8) return false;
    if (dot != std::string::npos) {
        const size_t extension = name.size() - dot - 1;
        if (extension < 1 || extension > 3 || name.find('.', dot + 1) != std::string::npos) return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || (c != '.' && strchr(" \"*+,/:;<=>?[\\]|", c) != nullptr)) return false;
    }
    return true;
}

bool MayBeShortAlias(const std::string& name)
{
    const size_t tilde = name.find('~');
    return tilde != std::string::npos && tilde < name.find('.') && IsShortNameForm(name);
}

namespace {

std::string UpperAscii(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper;
}

// How much alias looks made from longName: the letters both start with
// (aliases keep the first letters of the name, without spaces and dots),
// and one more when their extensions start alike.
size_t Likeness(const std::string& alias, const std::string& longName)
{
    const std::string shortBase = UpperAscii(alias.substr(0, alias.find('~')));
    const size_t dot = longName.find_last_of('.');
    std::string letters;
    for (char c : UpperAscii(longName.substr(0, dot))) {
        if (c != ' ' && c != '.') letters += c;
    }
    size_t common = 0;
    while (common < shortBase.size() && common < letters.size() && shortBase[common] == letters[common]) ++common;
    const size_t aliasDot = alias.find('.');
    const std::string aliasExtension = aliasDot == std::string::npos ? "" : UpperAscii(alias.substr(aliasDot + 1));
    const std::string longExtension = dot == std::string::npos ? "" : UpperAscii(longName.substr(dot + 1, 3));
    return common * 2 + (aliasExtension == longExtension ? 1 : 0);
}

}  // namespace

std::vector<std::pair<size_t, size_t>> ShortAliasClashes(const std::vector<std::string>& names)
{
    std::vector<size_t> longNames;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!IsShortNameForm(names[i])) longNames.push_back(i);
    }
    std::vector<std::pair<size_t, size_t>> clashes;
    if (longNames.empty()) return clashes;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!MayBeShortAlias(names[i])) continue;
        // Any long name may have it as its alias; the message names the likeliest.
        size_t likeliest = longNames[0];
        for (size_t candidate : longNames) {
            if (Likeness(names[i], names[candidate]) > Likeness(names[i], names[likeliest])) likeliest = candidate;
        }
        clashes.push_back({i, likeliest});
    }
    return clashes;
}
