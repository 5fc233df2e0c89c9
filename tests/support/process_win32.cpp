// The Windows half of the test helpers: environment, temporary folder, Unicode
// paths, folder links (by the host's ln under Wine), the program's own path,
// and running a program.
#include "support/test_support.h"

#include <windows.h>

#include <cwchar>

namespace testing_support {

void SetEnvironment(const std::string& name, const std::string& value)
{
    SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void SetTempFolder(const std::string& folder)
{
    // Both variables are set because GetTempPath checks TMP first and falls back to TEMP.
    SetEnvironment("TMP", folder);
    SetEnvironment("TEMP", folder);
}

namespace {

// Waits for a started program, at most timeoutSeconds, and closes its
// handles. Its exit code, or -1 when it ran out of time and was ended.
int AwaitExitCode(const PROCESS_INFORMATION& process, int timeoutSeconds)
{
    // Only the process handle is needed, so the thread handle is closed at once. The function owns
    // both handles and closes them on every path.
    CloseHandle(process.hThread);
    int result = -1;
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutSeconds) * 1000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result = static_cast<int>(code);
    } else {
        // The result stays -1 after a termination. The short wait lets the process end before its
        // handle is closed.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    return result;
}

bool IsLink(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The host path of a Windows path, through Wine's own export; empty elsewhere.
std::string HostPath(const std::string& path)
{
    // wine_get_unix_file_name is exported only when running under Wine, so a missing export means
    // native Windows. Its result lives on the process heap and is freed with HeapFree after
    // copying.
    typedef char*(__cdecl * UnixNameCall)(const wchar_t*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    UnixNameCall unixName =
        reinterpret_cast<UnixNameCall>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (unixName == nullptr) return std::string();
    // Each char is widened on its own, so the path is read as single-byte characters.
    std::wstring wide(path.begin(), path.end());
    char* host = unixName(wide.c_str());
    if (host == nullptr) return std::string();
    std::string result = host;
    HeapFree(GetProcessHeap(), 0, host);
    return result;
}

}  // namespace

std::filesystem::path Utf8Path(const std::string& utf8)
{
    // Passing -1 as the length counts the terminator, so "temp" gives 5. The second call fills the
    // buffer, and the resize drops the terminator. A failed count of 0 leaves a one-character
    // buffer and therefore an empty path.
    int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(chars > 0 ? chars : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], chars);
    wide.resize(wcslen(wide.c_str()));
    return std::filesystem::path(wide);
}

void SetTempFolderPath(const std::filesystem::path& folder)
{
    // The wide calls keep characters that the ANSI code page cannot spell.
    SetEnvironmentVariableW(L"TMP", folder.wstring().c_str());
    SetEnvironmentVariableW(L"TEMP", folder.wstring().c_str());
}

int RunProgramPath(const std::filesystem::path& program, const std::filesystem::path& workingFolder, int timeoutSeconds)
{
    std::wstring command = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command-line buffer, so a writable copy is passed rather
    // than a temporary.
    if (!CreateProcessW(program.wstring().c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.wstring().c_str(), &startup, &process)) {
        return NOT_STARTED;
    }
    return AwaitExitCode(process, timeoutSeconds);
}

bool PlantFolderLink(const std::string& link, const std::string& target)
{
    typedef BOOLEAN(WINAPI * LinkCall)(LPCSTR, LPCSTR, DWORD);
    LinkCall makeLink = reinterpret_cast<LinkCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
    // The call is looked up at run time, and 1 asks for a folder link. IsLink is checked as well,
    // because the call can report success without making a link.
    if (makeLink != nullptr && makeLink(link.c_str(), target.c_str(), 1 /* a folder */) && IsLink(link)) return true;

    // The parent folder is mapped to a host path and the last name is appended with '/'. For
    // example, "C:\\s\\bin\\to_user_data" becomes the host path of "C:\\s\\bin" plus
    // "/to_user_data".
    size_t cut = link.find_last_of('\\');
    std::string hostFolder = HostPath(link.substr(0, cut));
    std::string hostTarget = HostPath(target);
    if (hostFolder.empty() || hostTarget.empty()) return false;
    std::string hostLink = hostFolder + "/" + link.substr(cut + 1);
    // Wine neither waits for a host program nor passes on its exit code;
    // the link itself tells when it is done.
    RunProgram("Z:\\bin\\ln", {"-s", hostTarget, hostLink}, "", 30);
    // The loop polls every 10 ms, for up to 5 seconds, until Wine sees the link.
    for (int waited = 0; waited < 5000 && !IsLink(link); waited += 10) Sleep(10);
    return IsLink(link);
}

std::string SelfPath()
{
    char path[MAX_PATH + 1];
    // A null module means the running executable.
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& workingFolder,
               int timeoutSeconds, const std::string& outputPath)
{
    // The program and each argument are wrapped in double quotes. For example, program "a b" with
    // argument x gives "\"a b\" \"x\"".
    std::string command = "\"" + program + "\"";
    for (const std::string& argument : arguments) command += " \"" + argument + "\"";
    // CreateProcessA also needs a writable, zero-terminated command-line buffer.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!outputPath.empty()) {
        // The handle is made inheritable, and handle inheritance is switched on only when output
        // is given. STARTF_USESTDHANDLES takes all three handles, so standard input is passed on
        // from this process.
        SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output == INVALID_HANDLE_VALUE) return NOT_STARTED;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, output != INVALID_HANDLE_VALUE, 0,
                                  nullptr, workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &process);
    // The child holds its own inherited copy, so the parent's copy is closed right after the
    // start, successful or not.
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (!started) return NOT_STARTED;
    return AwaitExitCode(process, timeoutSeconds);
}

}  // namespace testing_support
