// The test installer's behaviour on both platforms: its modes, its report and
// its exit code.
#include "test_installer.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace test_installer {

namespace {

// Counted in WaitForFile's 20-per-step units, 3000 checks, and also passed as ServeHiddenWindow's
// limit.
const int BOUND = 60000;

std::string Separator()
{
#ifdef _WIN32
    return "\\";
#else
    return "/";
#endif
}

std::string FolderOf(const std::string& path)
{
    // Either separator is accepted on both platforms; a bare name gives an empty folder.
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string NameOf(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Reports()
{
    return Environment("QDX_INSTALLER_REPORTS");
}

bool WaitForFile(const std::string& path)
{
    // waited grows by 20 per Pause(20), so the loop stops after BOUND / 20 checks.
    for (int waited = 0; waited < BOUND; waited += 20) {
        if (FileExists(path)) return true;
        Pause(20);
    }
    return false;
}

// Written beside and renamed into place, so a reader never sees half of it.
void WriteReport(const std::vector<std::string>& arguments, const WindowState& window, const std::string& extra)
{
    std::string self = OwnPath();
    std::vector<std::string> beside = NamesIn(FolderOf(self));
    // Sorted, so the beside line does not depend on listing order.
    std::sort(beside.begin(), beside.end());
    std::string text;
    text += "command=" + CommandLineText() + "\n";
    text += "arguments=" + std::to_string(arguments.size()) + "\n";
    text += "program=" + self + "\n";
    text += "folder=" + CurrentFolder() + "\n";
    text += "beside=";
    // Names are joined with '|', so a and b give "a|b".
    for (size_t i = 0; i < beside.size(); ++i) text += (i ? "|" : "") + beside[i];
    text += "\n";
    text += std::string("window_made=") + (window.made ? "1" : "0") + "\n";
    text += std::string("window_visible=") + (window.visible ? "1" : "0") + "\n";
    text += std::string("window_topmost=") + (window.topmost ? "1" : "0") + "\n";
    text += extra;

    // Named after the folder that holds the program, the name installer_report::Read and WaitFor
    // look for.
    std::string report = Reports() + Separator() + NameOf(FolderOf(self)) + ".txt";
    std::string partial = report + ".part";
    FILE* out = fopen(partial.c_str(), "wb");
    // If the partial file cannot be opened, no report is written and the waiting test times out.
    if (out == nullptr) return;
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
    // rename is not guaranteed to replace an existing file, and on Windows it fails, so the old
    // report goes first.
    remove(report.c_str());
    rename(partial.c_str(), report.c_str());
}

// Done once the launcher has brought the window forward; at once without one.
bool BroughtForward(const WindowState& state)
{
    return !state.made || (state.visible && state.topmost);
}

bool Released(const WindowState&)
{
    // Ignores the window and ends once the release file exists.
    return FileExists(Reports() + Separator() + "release");
}

}  // namespace

std::string Environment(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

bool FileExists(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    fclose(file);
    return true;
}

int RunTestInstaller(const std::vector<std::string>& arguments)
{
    // The helper of spawn mode: hold the file, say so, wait for the release.
    if (arguments.size() == 3 && arguments[1] == "hold") {
        if (!HoldOpen(arguments[2])) return 3;
        FILE* holding = fopen((Reports() + Separator() + "holding").c_str(), "wb");
        if (holding != nullptr) fclose(holding);
        WaitForFile(Reports() + Separator() + "release");
        return 0;
    }
    // Exit 2 when QDX_INSTALLER_REPORTS is unset or empty.
    if (Reports().empty()) return 2;  // the environment did not come through

    std::string mode = Environment("QDX_INSTALLER_MODE");
    if (mode == "busy") {
        WindowState state = BlockWithHiddenWindow(Reports() + Separator() + "release");
        WriteReport(arguments, state, "");
    } else if (mode == "hold") {
        // An installer makes and removes files beside itself while it works.
        std::string scratch = FolderOf(OwnPath()) + Separator() + "work.tmp";
        FILE* out = fopen(scratch.c_str(), "wb");
        // True only if create, close and remove all succeed; a failure short-circuits the later
        // steps.
        bool changed = out != nullptr && fclose(out) == 0 && remove(scratch.c_str()) == 0;
        WriteReport(arguments, WindowState(), std::string("changed_beside=") + (changed ? "1" : "0") + "\n");
        // Reports first, then keeps its window until the release file appears.
        ServeHiddenWindow(Released, BOUND);
    } else if (mode == "spawn") {
        bool started = StartHelper(Environment("QDX_INSTALLER_HELPER"), Environment("QDX_INSTALLER_HELD"));
        // Waits for the helper's marker only if the helper started.
        bool holding = started && WaitForFile(Reports() + Separator() + "holding");
        WriteReport(arguments, WindowState(), std::string("helper_holding=") + (holding ? "1" : "0") + "\n");
    } else if (mode == "readonly") {
        // A file, and a folder with a file in it, marked read-only as copies from a CD are.
        std::string folder = FolderOf(OwnPath()) + Separator() + "from the CD";
        std::string inFolder = folder + Separator() + "setup.ini";
        std::string left = FolderOf(OwnPath()) + Separator() + "left behind.txt";
        bool marked = MakeFolder(folder);
        for (const std::string& file : {left, inFolder}) {
            FILE* out = fopen(file.c_str(), "wb");
            // marked comes last in the chain, so an earlier failure does not stop the later files
            // from being written and marked.
            marked = out != nullptr && fputs("copied from a CD", out) >= 0 && fclose(out) == 0 && MarkReadOnly(file) &&
                     marked;
        }
        // The folder is marked after the file inside it is written.
        marked = MarkReadOnly(folder) && marked;
        WriteReport(arguments, WindowState(), std::string("left_read_only=") + (marked ? "1" : "0") + "\n");
    } else {
        // Any other mode waits at most 10000 for the window to be brought forward.
        WindowState state = ServeHiddenWindow(BroughtForward, 10000);
        WriteReport(arguments, state, "");
    }
    std::string exitCode = Environment("QDX_INSTALLER_EXIT");
    // Parsed as decimal with strtoul, so "3010" exits 3010, and an empty or non-numeric value
    // gives 0.
    return exitCode.empty() ? 0 : static_cast<int>(strtoul(exitCode.c_str(), nullptr, 10));
}

}  // namespace test_installer
