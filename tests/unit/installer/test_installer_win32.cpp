// The test installer's platform part on Windows: a hidden window and its state,
// the helper of spawn mode, the file held open, and its entry.
#include "test_installer.h"

#include <windows.h>

#include <stdlib.h>

namespace test_installer {

namespace {

const char CLASS_NAME[] = "QdxTestInstallerWnd";

// Registers the class with DefWindowProcA as its procedure, so the window answers every message in
// the default way. The class name is the one CreateWindowExA asks for below, which is why
// registration comes first.
HWND MakeHiddenWindow()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = CLASS_NAME;
    RegisterClassA(&windowClass);
    // Made without WS_VISIBLE: only the launcher can show it.
    return CreateWindowExA(0, CLASS_NAME, "Test installer", WS_OVERLAPPEDWINDOW, 50, 60, 300, 200, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// A null window yields all three flags false. "Topmost" is read from the WS_EX_TOPMOST bit of the
// extended style, so it reflects what another process has set on this window.
WindowState StateOf(HWND window)
{
    WindowState state;
    state.made = window != nullptr;
    state.visible = window != nullptr && IsWindowVisible(window);
    state.topmost = window != nullptr && (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    return state;
}

}  // namespace

std::string CommandLineText()
{
    return GetCommandLineA();
}

std::string OwnPath()
{
    char path[MAX_PATH + 1];
    // The returned count excludes the terminator. A failure returns 0 and so gives an empty
    // string.
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}

std::string CurrentFolder()
{
    char path[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, path);
    return std::string(path, length);
}

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    // The pattern "folder\*" matches every entry. A missing or unreadable folder gives an empty
    // list.
    HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return names;
    // This is a do-while loop because FindFirstFileA has already filled entry with the first
    // match.
    do {
        std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(listing, &entry));
    FindClose(listing);
    return names;
}

void Pause(int milliseconds)
{
    Sleep(static_cast<DWORD>(milliseconds));
}

WindowState ServeHiddenWindow(bool (*done)(const WindowState&), int milliseconds)
{
    HWND window = MakeHiddenWindow();
    // A thread timer with no window posts WM_TIMER every 20 ms. GetMessageA therefore returns at
    // least that often, so done() and the time limit are checked even when nothing else arrives.
    SetTimer(nullptr, 0, 20, nullptr);
    // The unsigned subtraction below stays correct when the tick count wraps around.
    DWORD start = GetTickCount();
    MSG message;
    while (!done(StateOf(window)) && GetTickCount() - start < static_cast<DWORD>(milliseconds) &&
           GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return StateOf(window);
}

WindowState BlockWithHiddenWindow(const std::string& releaseFile)
{
    HWND window = MakeHiddenWindow();
    // Sleeping is not waiting for input: the program never becomes idle.
    for (int waited = 0; waited < 60000 && !FileExists(releaseFile); waited += 20) Sleep(20);
    return StateOf(window);
}

bool StartHelper(const std::string& program, const std::string& heldPath)
{
    // Both paths are quoted so that spaces in them survive the helper's argument parsing.
    std::string command = "\"" + program + "\" hold \"" + heldPath + "\"";
    // CreateProcessA may write into its command-line argument, so it gets a writable,
    // NUL-terminated copy.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        return false;
    }
    // Both handles are closed at once. The helper is never waited on here; the caller checks
    // separately whether the helper holds the file.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

bool HoldOpen(const std::string& path)
{
    // No FILE_SHARE_DELETE: nobody deletes it while this handle is open. The
    // handle stays open until the program ends.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    return file != INVALID_HANDLE_VALUE;
}

bool MarkReadOnly(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Only the directory bit is kept alongside read-only, so any other attributes the path had are
    // dropped.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesA(path.c_str(), (attributes & FILE_ATTRIBUTE_DIRECTORY) | FILE_ATTRIBUTE_READONLY) != 0;
}

bool MakeFolder(const std::string& path)
{
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

}  // namespace test_installer

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // The C runtime's __argv and __argc hold the command line already split into arguments, with
    // the program at index 0.
    std::vector<std::string> arguments(__argv, __argv + __argc);
    return test_installer::RunTestInstaller(arguments);
}
