// qdxpack list PACK: the rows of a pack, one a line, with totals.
#include <cstring>
#include <string>
#include <vector>

#include "qdxpack/names/code_page.h"
#include "qdxpack/commands/commands.h"
#include "format/little_endian.h"
#include "qdxpack/commands/pack_tool.h"
#include "platform/streams.h"

const char LIST_HELP[] =
    "Lists the rows of PACK in table order: the kind (folder or file), the name,\n"
    "and for files the stored size, the uncompressed size and their ratio; then\n"
    "the totals. A file whose entry lies outside the pack is marked so.\n"
    "Names are shown with control bytes and bytes above 0x7F escaped as <1B>,\n"
    "and a '<' of the name as <3C>, so that no name can pass for another;\n"
    "--codepage N shows them as UTF-8 from that Windows code page.\n"
    "--json prints one JSON object for scripts: {\"pack\": ..., \"rows\": [{\"kind\",\n"
    "\"name\", \"name_hex\", \"offset\", \"stored\", \"size\"}...], \"totals\": {\"folders\",\n"
    "\"files\", \"stored\", \"size\"}}; name_hex gives the stored bytes exactly;\n"
    "size is null for an entry that cannot be read.\n";

namespace {

// The uncompressed size a stored entry announces in its length field.
bool ReadAnnouncedSize(FILE* pack, int64_t position, uint32_t storedSize, uint32_t* size)
{
    unsigned char bytes[4];
    if (storedSize < 4 || SeekStream(pack, position) != 0 || fread(bytes, 1, 4, pack) != 4) {
        return false;
    }
    *size = ReadUint32LE(bytes);
    return true;
}

// text as a JSON string: quotes and backslashes escaped, control bytes as
// \\u00XX; bytes above 0x7F kept when keepAbove7F is set, otherwise spelt
// "<DC>" as in the text listing, and then a '<' of the text as "<3C>".
std::string JsonQuoted(const std::string& text, bool keepAbove7F, bool escapeStart)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        char escaped[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        } else if ((c >= 0x80 && !keepAbove7F) || (c == ESCAPE_START && escapeStart)) {
            snprintf(escaped, sizeof escaped, "<%02X>", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A stored name as a JSON string: with --codepage as UTF-8 from that code
// page (which holds no control character), otherwise as its bytes.
std::string JsonString(const char* name, size_t length)
{
    std::string text(name, length);
    bool utf8 = options.codePage != 0 && CodePageToUtf8(options.codePage, std::string(name, length), &text);
    return JsonQuoted(text, utf8, true);
}

// The stored bytes of a name in hexadecimal, exactly, for scripts that
// compare names.
std::string HexString(const char* name, size_t length)
{
    std::string hex = "\"";
    for (size_t i = 0; i < length; ++i) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(name[i]));
        hex += pair;
    }
    return hex + "\"";
}

struct ListedRow {
    const char* kind;
    std::string name;  // as shown in text
    std::string json;  // as a JSON string
    std::string hex;   // the stored bytes, as a JSON string of hexadecimal pairs
    uint32_t offset;
    uint32_t stored;
    bool sized;
    uint32_t size;
    const char* problem;
};

void PrintText(const std::vector<ListedRow>& rows)
{
    printf("%-6s %12s %12s %7s  %s\n", "kind", "stored", "size", "ratio", "name");
    for (const ListedRow& row : rows) {
        if (strcmp(row.kind, "folder") == 0) {
            printf("%-6s %12s %12s %7s  %s\n", "folder", "-", "-", "-", row.name.c_str());
        } else if (!row.sized) {
            printf("%-6s %12lu %12s %7s  %s  (%s)\n", "file", static_cast<unsigned long>(row.stored), "?", "?",
                   row.name.c_str(), row.problem);
        } else {
            printf("%-6s %12lu %12lu %7s  %s\n", "file", static_cast<unsigned long>(row.stored),
                   static_cast<unsigned long>(row.size), FormatRatio(row.stored, row.size).c_str(), row.name.c_str());
        }
    }
}

void PrintJson(const char* path, const std::vector<ListedRow>& rows, int folders, int files, uint64_t stored,
               uint64_t uncompressed)
{
    // The pack's path is a name of this system, never of the pack's code
    // page: shown as ShowName shows it, which leaves only printable UTF-8.
    printf("{\"pack\": %s, \"rows\": [", JsonQuoted(ShowName(path), true, false).c_str());
    for (size_t i = 0; i < rows.size(); ++i) {
        const ListedRow& row = rows[i];
        printf("%s\n  {\"kind\": \"%s\", \"name\": %s, \"name_hex\": %s, \"offset\": %lu, \"stored\": %lu, \"size\": ",
               i ? "," : "", row.kind, row.json.c_str(), row.hex.c_str(), static_cast<unsigned long>(row.offset),
               static_cast<unsigned long>(row.stored));
        if (row.sized) {
            printf("%lu}", static_cast<unsigned long>(row.size));
        } else {
            printf("null}");
        }
    }
    printf("],\n \"totals\": {\"folders\": %d, \"files\": %d, \"stored\": %llu, \"size\": %llu}}\n", folders, files,
           static_cast<unsigned long long>(stored), static_cast<unsigned long long>(uncompressed));
}

}  // namespace

int RunList(const char* command, int operandCount, char** operands)
{
    if (!HasOperands(command, operandCount, 1)) return EXIT_USAGE;
    const char* path = operands[0];
    PackTables tables;
    FILE* pack = OpenPackTables(path, &tables);
    if (pack == nullptr) return EXIT_FAILED;

    std::vector<ListedRow> rows;
    for (const PackEntry* row = tables.folders.head; row != nullptr; row = row->next) {
        rows.push_back({"folder", ShowStored(*row), JsonString(row->name, static_cast<size_t>(row->nameLength)),
                        HexString(row->name, static_cast<size_t>(row->nameLength)), row->offset, row->size, false, 0,
                        nullptr});
    }
    uint64_t stored = 0;
    uint64_t uncompressed = 0;
    int damaged = 0;
    for (const PackEntry* row = tables.files.head; row != nullptr; row = row->next) {
        int64_t position = 0;
        const char* problem = nullptr;
        uint32_t size = 0;
        bool sized =
            LocateEntry(tables, *row, &position, &problem) && ReadAnnouncedSize(pack, position, row->size, &size);
        if (!sized) {
            ++damaged;
            if (problem == nullptr) problem = "entry shorter than its length field";
        }
        rows.push_back({"file", ShowStored(*row), JsonString(row->name, static_cast<size_t>(row->nameLength)),
                        HexString(row->name, static_cast<size_t>(row->nameLength)), row->offset, row->size, sized, size,
                        problem});
        stored += row->size;
        if (sized) uncompressed += size;
    }
    fclose(pack);
    if (options.json) {
        PrintJson(path, rows, tables.folders.count, tables.files.count, stored, uncompressed);
    } else {
        PrintText(rows);
        printf("%d folders, %d files, %llu bytes stored, %llu bytes uncompressed (%s)\n", tables.folders.count,
               tables.files.count, static_cast<unsigned long long>(stored),
               static_cast<unsigned long long>(uncompressed), FormatRatio(stored, uncompressed).c_str());
    }
    if (damaged > 0) {
        char text[96];
        snprintf(text, sizeof text, "%d file rows point outside the pack; run 'qdxpack check' for details", damaged);
        ReportFileError(path, text);
        return EXIT_FAILED;
    }
    return EXIT_SUCCEEDED;
}
