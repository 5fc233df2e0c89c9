// The POSIX half of the test helpers: environment, temporary folder, UTF-8
// paths, folder links, the program's own path, and running a program with fork
// and exec.
#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace testing_support {

void SetEnvironment(const std::string& name, const std::string& value)
{
    // The final argument 1 overwrites any value the variable already has.
    setenv(name.c_str(), value.c_str(), 1);
}

void SetTempFolder(const std::string& folder)
{
    SetEnvironment("TMPDIR", folder);
}

std::filesystem::path Utf8Path(const std::string& utf8)
{
    return std::filesystem::path(utf8);
}

void SetTempFolderPath(const std::filesystem::path& folder)
{
    SetTempFolder(folder.string());
}

int RunProgramPath(const std::filesystem::path& program, const std::filesystem::path& workingFolder, int timeoutSeconds)
{
    return RunProgram(program.string(), {}, workingFolder.string(), timeoutSeconds);
}

bool PlantFolderLink(const std::string& link, const std::string& target)
{
    return symlink(target.c_str(), link.c_str()) == 0;
}

std::string SelfPath()
{
    char path[4096];
    // readlink writes no terminating zero, so the returned length bounds the string. A failure
    // (-1) or a length of 0 gives an empty string.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& workingFolder,
               int timeoutSeconds, const std::string& outputPath)
{
    // The child sets up its redirection and working folder and then replaces itself with program.
    // The parent only polls for the child's end.
    pid_t child = fork();
    if (child < 0) return NOT_STARTED;
    if (child == 0) {
        if (!outputPath.empty()) {
            int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // 127 from the child means its set-up failed. The parent sees it as an ordinary exit
            // code.
            if (output < 0) _exit(127);
            dup2(output, 1);
            dup2(output, 2);
            close(output);
        }
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // _exit skips the atexit handlers and stdio flushing the child inherited from the test
        // program. Without it, buffered parent output could be written twice.
        _exit(127);
    }
    // The parent polls every 10 ms, so the loop runs timeoutSeconds times 100 rounds; for example,
    // 180 seconds gives 18000 polls.
    struct timespec pause = {0, 10 * 1000 * 1000};
    for (long waited = 0; waited < timeoutSeconds * 100L; ++waited) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        // A child ended by a signal yields -1, just like a timeout.
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        nanosleep(&pause, nullptr);
    }
    // After a timeout the child is killed and then reaped, so it does not remain as a zombie.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

}  // namespace testing_support
