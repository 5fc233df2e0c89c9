// Names as create meets them in a folder tree, under a code page: every name
// create accepts is one the launcher's reader unpacks and check calls sound,
// and two names that Windows takes for one never both go in.
//
// Input: the first byte chooses the code page (0 for ASCII only), the rest is
// relative paths ("dir/name") separated by newlines, as UTF-8 names found here.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "pack/pack_reader.h"
#include "pack/pack_writer.h"
#include "pack_fuzz_root.h"
#include "qdxpack/names/code_page.h"
#include "qdxpack/commands/commands.h"
#include "qdxpack/names/create_names.h"
#include "support/test_support.h"

namespace {

const int CODE_PAGES[] = {0, 1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950};
const size_t MOST_PATHS = 16;

struct Accepted {
    std::string stored;
    bool folder;
};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == separator) {
            parts.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzz_support;
    using testing_support::STORED_A;
    if (size == 0) return 0;
    const int codePage = CODE_PAGES[data[0] % (sizeof CODE_PAGES / sizeof CODE_PAGES[0])];
    if (codePage != 0 && !IsSupportedCodePage(codePage)) return 0;

    // What create keeps, by relative path: each name below its folder, a
    // refused name with nothing below it.
    std::map<std::string, Accepted> accepted;
    std::vector<std::string> paths = Split(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), '\n');
    if (paths.size() > MOST_PATHS) paths.resize(MOST_PATHS);
    for (const std::string& path : paths) {
        std::vector<std::string> names = Split(path, '/');
        std::string relative;
        std::string storedPrefix;
        for (size_t i = 0; i < names.size(); ++i) {
            const bool folder = i + 1 < names.size();
            relative = relative.empty() ? names[i] : relative + "/" + names[i];
            auto found = accepted.find(relative);
            if (found != accepted.end()) {
                if (found->second.folder != folder) break;  // a file and a folder of one name cannot both be here
                storedPrefix = found->second.stored;
                continue;
            }
            std::string stored;
            std::string problem;
            if (names[i].empty() || !StoreName(names[i], storedPrefix, codePage, &stored, &problem)) break;
            accepted[relative] = {stored, folder};
            storedPrefix = stored;
        }
    }

    // Case twins: Windows compares the stored names read in the code page.
    std::map<std::string, std::string> keys;
    std::map<std::string, std::string> windowsNames;
    bool twins = false;
    for (const auto& entry : accepted) {
        std::string utf8 = entry.second.stored;
        if (codePage != 0 && !CodePageToUtf8(codePage, entry.second.stored, &utf8)) {
            Fail("create stored a name its code page cannot read back");
        }
        const std::string key = CaseTwinKey(entry.first);
        const bool sameKey = !keys.insert({key, entry.first}).second;
        const bool sameToWindows = !windowsNames.insert({UpperCaseUtf8(utf8), entry.first}).second;
        if (sameToWindows && !sameKey) Fail("two names Windows takes for one are not caught as case twins");
        twins = twins || sameKey;
    }
    if (twins) return 0;  // create refuses the tree

    // The pack create would write, through create's table writer: folders
    // before what they hold, then every file, each holding "A".
    std::vector<PackRowOut> folders;
    std::vector<PackRowOut> fileRows;
    for (const auto& entry : accepted) {
        const std::string& name = entry.second.stored;
        if (entry.second.folder) {
            folders.push_back({name.data(), static_cast<uint32_t>(name.size()), 0, 0});
        } else {
            const uint32_t offset = static_cast<uint32_t>(fileRows.size() * STORED_A.size());
            fileRows.push_back(
                {name.data(), static_cast<uint32_t>(name.size()), offset, static_cast<uint32_t>(STORED_A.size())});
        }
    }
    OutputStream tables;
    if (!WritePackTables(tables.stream(), folders.data(), static_cast<int32_t>(folders.size()), fileRows.data(),
                         static_cast<int32_t>(fileRows.size()))) {
        Fail("the table writer failed");
    }
    std::string pack = tables.Close();
    for (size_t i = 0; i < fileRows.size(); ++i) pack.append(STORED_A.begin(), STORED_A.end());
    const size_t files = fileRows.size();
    const uint8_t* packBytes = reinterpret_cast<const uint8_t*>(pack.data());

    PreparePackRun();
    const ExtractOutcome outcome =
        ExtractOpenPack(OpenInputStream(packBytes, pack.size()), PACK_NAME, PackRoot().install.c_str());
    if (outcome != EXTRACT_COMPLETE) Fail("the launcher's reader did not unpack every name create accepts");
    size_t unpackedFiles = 0;
    for (const TreeEntry& entry : ListTree(PackRoot().install)) unpackedFiles += entry.isFolder ? 0 : 1;
    if (unpackedFiles != files) Fail("the launcher's reader made another number of files than the pack holds");
    CheckNothingOutside();

    options.codePage = codePage;
    options.quiet = true;
    const int checked = CheckOpenPack(OpenInputStream(packBytes, pack.size()), PACK_NAME);
    if (checked != EXIT_SUCCEEDED) Fail("check calls a pack of names create accepts unsound");
    return 0;
}
