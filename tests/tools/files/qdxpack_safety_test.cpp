// qdxpack never loses a file: same files told apart by identity, outputs
// replaced only when complete, outputs that are no regular file left as they
// are, part files of its own, inputs opened as they were walked, extraction
// that changes nothing it should not, names shown safely, and interrupts.
// POSIX only: it makes devices, FIFOs and links, and sends signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

Bytes Noise(size_t length, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

class QdxpackSafety : public ::testing::Test {
protected:
    QdxpackSafety() : scratch("safety"), output(scratch / "said.txt") { SetEnvironment("TMPDIR", Temp()); }
    ~QdxpackSafety() override { RestoreTempFolder(); }

    // A temporary folder of the test's own, where scratch files must not stay.
    std::string Temp()
    {
        std::string temp = scratch / "tmp";
        MakeFolders(temp);
        return temp;
    }

    int Qdxpack(const std::vector<std::string>& arguments)
    {
        int code = RunProgram(QDXPACK_PROGRAM, arguments, scratch.path(), 300, output);
        Bytes text = Exists(output) ? ReadBytes(output) : Bytes();
        said.assign(text.begin(), text.end());
        return code;
    }

    // In a forked child: standard error (and standard output, unless
    // terminal is given) into said's file, then qdxpack in the scratch folder.
    [[noreturn]] void ExecQdxpack(const std::vector<std::string>& arguments, int terminal = -1, rlim_t openFiles = 0)
    {
        if (openFiles > 0) {
            struct rlimit limit = {openFiles, openFiles};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
        }
        int sink = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(terminal >= 0 ? terminal : sink, 1);
        dup2(sink, 2);
        if (chdir(scratch.path().c_str()) != 0) _exit(127);
        std::vector<char*> argv = {const_cast<char*>(QDXPACK_PROGRAM)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(QDXPACK_PROGRAM, argv.data());
        _exit(127);
    }

    // Starts qdxpack, sends it signal after delay milliseconds, and returns
    // how it ended (the raw wait status).
    int QdxpackInterrupted(const std::vector<std::string>& arguments, int signalNumber, int delay)
    {
        pid_t child = fork();
        if (child == 0) ExecQdxpack(arguments);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(child, signalNumber);
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    // Runs qdxpack with at most openFiles files open at once; a run that
    // outlasts seconds is killed and counts as -1.
    int QdxpackWithOpenFiles(const std::vector<std::string>& arguments, rlim_t openFiles, int seconds)
    {
        pid_t child = fork();
        if (child == 0) ExecQdxpack(arguments, -1, openFiles);
        int status = 0;
        for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; waited += 50) {
            if (waited >= seconds * 1000) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Bytes text = Exists(output) ? ReadBytes(output) : Bytes();
        said.assign(text.begin(), text.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A payload of count small files of text and noise in folders of a hundred.
    std::string ManyFiles(int count)
    {
        std::string payload = scratch / "many";
        MakeFolders(payload);
        WriteText(Join(payload, "Installer.exe"), "MZ pretend installer");
        for (int i = 0; i < count; ++i) {
            std::string folder = Join(payload, "d" + std::to_string(i / 100));
            if (i % 100 == 0) MakeFolders(folder);
            std::string text = "file " + std::to_string(i) + " says the same words again and again; ";
            Bytes bytes(text.begin(), text.end());
            Bytes noise = Noise(200 + static_cast<size_t>(i % 7) * 300, static_cast<uint32_t>(i));
            for (int k = 0; k < 6; ++k) bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.insert(bytes.end(), noise.begin(), noise.end());
            WriteBytes(Join(folder, "f" + std::to_string(i) + (i % 2 ? ".txt" : ".bin")), bytes);
        }
        return payload;
    }

    // Runs qdxpack with standard output on a terminal of its own (in raw
    // mode, so that bytes pass unchanged) and standard error in said;
    // returns the exit code, with what reached the terminal in *shown.
    int QdxpackOnTerminal(const std::vector<std::string>& arguments, std::string* shown)
    {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_LE(0, master);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
        // Held open here too, so that what the program wrote stays readable after it ends.
        int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        struct termios raw;
        tcgetattr(terminal, &raw);
        cfmakeraw(&raw);
        tcsetattr(terminal, TCSANOW, &raw);
        pid_t child = fork();
        if (child == 0) ExecQdxpack(arguments, terminal);
        int status = 0;
        waitpid(child, &status, 0);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        shown->clear();
        char block[4096];
        ssize_t got = 0;
        while ((got = read(master, block, sizeof block)) > 0) shown->append(block, static_cast<size_t>(got));
        close(terminal);
        close(master);
        Bytes text = Exists(output) ? ReadBytes(output) : Bytes();
        said.assign(text.begin(), text.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Names in folder that are part or scratch files of qdxpack.
    std::vector<std::string> PartFiles(const std::string& folder)
    {
        std::vector<std::string> found;
        for (const std::string& name : ListNames(folder)) {
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) found.push_back(name);
        }
        return found;
    }

    std::string MakePayload(size_t bigBytes)
    {
        std::string payload = scratch / "payload";
        MakeFolders(Join(payload, "sub"));
        WriteText(Join(payload, "Installer.exe"), "MZ pretend installer");
        WriteBytes(Join(payload, "big.bin"), Noise(bigBytes, 7));
        WriteText(Join(payload, "sub/z.txt"), "the payload's own z");
        return payload;
    }

    ScratchFolder scratch;
    std::string output;
    std::string said;
};

TEST_F(QdxpackSafety, TheSameFileByAnySpellingIsNeverBothInputAndOutput)
{
    std::string data = scratch / "a.bin";
    WriteBytes(data, Noise(100000, 1));
    MakeFolders(scratch / "dir");
    fs::create_hard_link(data, scratch / "hard.bin");
    fs::create_symlink(data, scratch / "link.bin");
    const Bytes before = ReadBytes(data);
    struct Case {
        const char* label;
        std::string in;
        std::string out;
        const char* words;  // after "OUT: " in the message
    };
    // clang-format off
    const Case cases[] = {
        {"the same spelling", data, data, "is the input itself"},
        {"another spelling", data, "./a.bin", "is the input itself"},
        {"through a folder and back", data, scratch / "dir/../a.bin", "is the input itself"},
        {"a hard link", data, scratch / "hard.bin", "is the input itself"},
        {"OUT a symbolic link to IN", data, scratch / "link.bin", "is a link"},
        {"IN a symbolic link to OUT", scratch / "link.bin", data, "is the input itself"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(1, Qdxpack({"compress", c.in, c.out}));
        EXPECT_NE(std::string::npos, said.find("qdxpack: " + c.out + ": " + c.words)) << said;
        EXPECT_EQ(before, ReadBytes(data));
        EXPECT_TRUE(fs::is_symlink(scratch / "link.bin"));
    }
    std::string compressed = scratch / "a.qz";
    ASSERT_EQ(0, Qdxpack({"compress", data, compressed}));
    const Bytes stored = ReadBytes(compressed);
    EXPECT_EQ(1, Qdxpack({"decompress", compressed, "./a.qz"}));
    EXPECT_EQ(stored, ReadBytes(compressed));
}

// OUT of every kind, for each command that writes one: what becomes of it.
// A device or FIFO is still one afterwards; nothing that is refused changes.
TEST_F(QdxpackSafety, EveryKindOfOutIsWrittenOrRefusedAndNeverLost)
{
    std::string in = scratch / "in.txt";
    WriteText(in, std::string(5000, 'q'));
    std::string compressed = scratch / "in.qz";
    ASSERT_EQ(0, Qdxpack({"compress", in, compressed}));
    std::string payload = MakePayload(1000);
    std::string outside = scratch / "outside";
    MakeFolders(outside);
    WriteText(Join(outside, "target.txt"), "the link's target");
    const bool root = geteuid() == 0;

    enum Kind { REGULAR, NONE, FOLDER, FILE_LINK, FOLDER_LINK, READ_ONLY, FIFO, DEVICE };
    const char* kindNames[] = {
        "a regular file",   "none",   "a folder",          "a link to a file", "a link to a folder",
        "a read-only file", "a FIFO", "a character device"};
    struct Command {
        const char* name;
        std::vector<std::string> before;  // the arguments before OUT
        int streams;                      // exit code into a FIFO (written straight, or refused)
        int device;                       // into a device like /dev/full
    };
    const Command commands[] = {
        {"compress", {"compress", in}, 0, 1},
        {"decompress", {"decompress", compressed}, 0, 1},
        {"create", {"create", "-q", payload}, 1, 1},
    };
    int number = 0;
    for (const Command& command : commands) {
        for (int kind = REGULAR; kind <= DEVICE; ++kind) {
            SCOPED_TRACE(std::string(command.name) + " into " + kindNames[kind]);
            if (kind == DEVICE && !root) continue;
            std::string out = scratch / ("out" + std::to_string(++number));
            int expected = 1;
            switch (kind) {
            case REGULAR:
                WriteText(out, "older");
                expected = 0;
                break;
            case NONE: expected = 0; break;
            case FOLDER: MakeFolders(out); break;
            case FILE_LINK: fs::create_symlink(Join(outside, "target.txt"), out); break;
            case FOLDER_LINK: fs::create_directory_symlink(outside, out); break;
            case READ_ONLY:
                WriteText(out, "keep me");
                chmod(out.c_str(), 0444);
                break;
            case FIFO:
                ASSERT_EQ(0, mkfifo(out.c_str(), 0644));
                expected = command.streams;
                break;
            case DEVICE:
                ASSERT_EQ(0, mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 7)));
                expected = command.device;
                break;
            }
            Bytes drained;
            std::thread reader;
            // Something reads the FIFO, so that a writer is never left waiting;
            // opening it for writing once more lets the reader go when nothing was written.
            if (kind == FIFO) reader = std::thread([&] { drained = ReadBytes(out); });
            std::vector<std::string> arguments = command.before;
            arguments.push_back(out);
            EXPECT_EQ(expected, Qdxpack(arguments)) << said;
            if (kind == FIFO) {
                int release = open(out.c_str(), O_WRONLY | O_NONBLOCK);
                if (release >= 0) close(release);
                reader.join();
                EXPECT_TRUE(fs::is_fifo(out));
                EXPECT_EQ(expected == 0, drained.size() > 4) << drained.size();
                // Written straight, length field first: the same bytes as into a file.
                if (std::string(command.name) == "compress") {
                    EXPECT_TRUE(drained == ReadBytes(compressed));
                } else if (std::string(command.name) == "decompress") {
                    EXPECT_TRUE(drained == ReadBytes(in));
                }
            }
            switch (kind) {
            case REGULAR: EXPECT_NE(TextBytes("older"), ReadBytes(out)); break;
            case NONE: EXPECT_TRUE(fs::is_regular_file(out)); break;
            case FOLDER:
                EXPECT_TRUE(fs::is_directory(out));
                EXPECT_TRUE(fs::is_empty(out));
                break;
            case FILE_LINK:
            case FOLDER_LINK:
                EXPECT_TRUE(fs::is_symlink(out));
                EXPECT_EQ(TextBytes("the link's target"), ReadBytes(Join(outside, "target.txt")));
                EXPECT_EQ(1u, ListNames(outside).size());
                break;
            case READ_ONLY: EXPECT_EQ(TextBytes("keep me"), ReadBytes(out)); break;
            case DEVICE: EXPECT_TRUE(fs::is_character_file(out)); break;
            default: break;
            }
            EXPECT_TRUE(PartFiles(scratch.path()).empty()) << "a part file was left";
        }
    }
}

TEST_F(QdxpackSafety, AFailedOrKilledRunLeavesTheOlderOutAsItWas)
{
    std::string compressed = scratch / "cut.qz";
    std::string big = scratch / "big.bin";
    WriteBytes(big, Noise(20u << 20, 3));
    ASSERT_EQ(0, Qdxpack({"compress", "--fast", big, compressed}));
    Bytes whole = ReadBytes(compressed);
    WriteBytes(compressed, Bytes(whole.begin(), whole.begin() + 1000));
    std::string older = scratch / "older.out";
    WriteText(older, "the older output");

    EXPECT_EQ(1, Qdxpack({"decompress", compressed, older}));
    EXPECT_EQ(TextBytes("the older output"), ReadBytes(older));

    for (int signalNumber : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(strsignal(signalNumber));
        int status = QdxpackInterrupted({"compress", big, older}, signalNumber, 300);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal; the input is too small";
        EXPECT_EQ(TextBytes("the older output"), ReadBytes(older));
        if (signalNumber != SIGKILL) {
            EXPECT_TRUE(PartFiles(scratch.path()).empty()) << "a part file was left";
        }
    }
}

// Killed with SIGKILL at moments spread over a run, from its start to just
// before it would end: OUT is always the older file or the complete new one,
// never a damaged file.
TEST_F(QdxpackSafety, AKilledCreateOrCompressNeverLeavesADamagedOut)
{
    std::string payload = MakePayload(8u << 20);
    std::string big = Join(payload, "big.bin");
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {"compress", {"compress", "--fast", big, scratch / "out.qz"}, scratch / "out.qz"},
        {"create", {"create", "--fast", payload, scratch / "out.qdx"}, scratch / "out.qdx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(0, Qdxpack(c.arguments)) << said;
        const int whole = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        const Bytes complete = ReadBytes(c.out);
        WriteText(c.out, "the older output");
        for (int percent : {5, 30, 60, 85, 95, 100, 110}) {
            SCOPED_TRACE(percent);
            QdxpackInterrupted(c.arguments, SIGKILL, whole * percent / 100);
            const Bytes left = ReadBytes(c.out);
            EXPECT_TRUE(left == TextBytes("the older output") || left == complete)
                << "OUT is neither the older file nor the complete new one (" << left.size() << " bytes)";
            if (left == complete) WriteText(c.out, "the older output");
        }
    }
}

// A disk that fills up: every command that writes says so, naming the file,
// ends with 1, leaves no part file and no folder of its own there, and keeps
// an older output as it was. extract keeps the files that fit, each whole.
// The disk is a 4 MB tmpfs that the test run mounts when it may (as root);
// QDX_SMALL_DISK names it.
TEST_F(QdxpackSafety, AFullDiskIsSaidAndNothingIsHalfWritten)
{
    const std::string disk = QDX_SMALL_DISK;
    if (!Exists(Join(disk, "small-disk-mounted"))) GTEST_SKIP() << "no small disk: mounting a tmpfs needs root";
    const std::string area = Join(disk, "qdxpack-full");
    fs::remove_all(area);
    MakeFolders(area);
    std::string payload = MakePayload(6u << 20);
    std::string big = Join(payload, "big.bin");
    std::string compressed = scratch / "big.qz";
    std::string pack = scratch / "payload.qdx";
    ASSERT_EQ(0, Qdxpack({"compress", "--fast", big, compressed})) << said;
    ASSERT_EQ(0, Qdxpack({"create", "--fast", payload, pack})) << said;
    const std::string older = Join(area, "older.out");
    WriteText(older, "the older output");

    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        std::string named;  // the file the message must name
    };
    const Case cases[] = {
        {"compress", {"compress", "--fast", big, older}, older},
        {"decompress", {"decompress", compressed, older}, older},
        {"create", {"create", "--fast", payload, older}, older},
        {"ship", {"ship", "-q", "--fast", payload, Join(area, "shipped")}, Join(area, "shipped/Pack.qdx")},
        {"extract", {"extract", "-q", pack, Join(area, "unpacked")}, Join(area, "unpacked/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(1, Qdxpack(c.arguments));
        EXPECT_NE(std::string::npos, said.find("No space left on device")) << said;
        EXPECT_NE(std::string::npos, said.find(c.named)) << said;
        const std::string unpacked = Join(area, "unpacked");
        if (Exists(unpacked)) {
            for (const auto& entry : fs::recursive_directory_iterator(unpacked)) {
                if (!entry.is_regular_file()) continue;
                std::string relative = fs::relative(entry.path(), unpacked).string();
                EXPECT_EQ(ReadBytes(Join(payload, relative)), ReadBytes(entry.path().string())) << relative;
            }
            fs::remove_all(unpacked);
        }
        EXPECT_EQ(std::vector<std::string>{"older.out"}, ListNames(area)) << said;
        EXPECT_EQ(TextBytes("the older output"), ReadBytes(older));
        EXPECT_TRUE(ListNames(Temp()).empty()) << "a scratch file was left";
    }
    fs::remove_all(area);
}

TEST_F(QdxpackSafety, TwoRunsOnOnePackLeaveASoundPackAndTouchNothingElse)
{
    std::string payload = MakePayload(2u << 20);
    std::string pack = scratch / "out.qdx";
    WriteText(pack + ".part", "a user's own file");
    fs::create_symlink(scratch / "precious.txt", scratch / "out.qdx.tmp");
    WriteText(scratch / "precious.txt", "precious");

    int first = -100;
    std::thread other([&] {
        first = RunProgram(QDXPACK_PROGRAM, {"create", "-q", payload, pack}, scratch.path(), 300);
    });
    int second = Qdxpack({"create", "-q", payload, pack});
    other.join();
    EXPECT_EQ(0, first);
    EXPECT_EQ(0, second) << said;
    EXPECT_EQ(0, Qdxpack({"check", pack})) << said;
    EXPECT_EQ(TextBytes("a user's own file"), ReadBytes(pack + ".part"));
    EXPECT_EQ(TextBytes("precious"), ReadBytes(scratch / "precious.txt"));
    EXPECT_TRUE(PartFiles(scratch.path()).size() == 1) << "only the user's own .part stays";
}

// Whatever stands at a name like the pack's part file (OUT.part) is not ours:
// create writes its own part file under another name and leaves it alone.
TEST_F(QdxpackSafety, WhatStandsAtThePacksPartNameIsLeftAlone)
{
    std::string payload = MakePayload(1000);
    std::string pack = scratch / "out.qdx";
    std::string planted = pack + ".part";
    std::string precious = scratch / "precious.txt";
    WriteText(precious, "precious");
    struct Case {
        const char* label;
        std::function<void()> plant;
        std::function<void()> expectUntouched;
    };
    const Case cases[] = {
        {"a link to a file", [&] { fs::create_symlink(precious, planted); },
         [&] {
             EXPECT_TRUE(fs::is_symlink(planted));
             EXPECT_EQ(fs::path(precious), fs::read_symlink(planted));
         }},
        {"a folder",
         [&] {
             MakeFolders(planted);
             WriteText(Join(planted, "keep.txt"), "kept");
         },
         [&] {
             EXPECT_TRUE(fs::is_directory(planted));
             EXPECT_EQ(std::vector<std::string>{"keep.txt"}, ListNames(planted));
             EXPECT_EQ(TextBytes("kept"), ReadBytes(Join(planted, "keep.txt")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.plant();
        EXPECT_EQ(0, Qdxpack({"create", "-q", payload, pack})) << said;
        EXPECT_EQ(0, Qdxpack({"check", pack})) << said;
        c.expectUntouched();
        EXPECT_EQ(TextBytes("precious"), ReadBytes(precious));
        EXPECT_TRUE(PartFiles(scratch.path()) == std::vector<std::string>{"out.qdx.part"}) << "only the planted one";
        fs::remove_all(planted);
        fs::remove(pack);
    }
}

// While a large file is compressed, a file further on is swapped for a link
// to something outside the payload: it is refused, never packed.
TEST_F(QdxpackSafety, AFileSwappedForALinkDuringCreateIsNotPacked)
{
    std::string payload = MakePayload(24u << 20);
    std::string secret = scratch / "secret.txt";
    WriteText(secret, "outside the payload");
    std::string pack = scratch / "out.qdx";
    std::string z = Join(payload, "sub/z.txt");
    int code = -100;
    std::thread create([&] { code = Qdxpack({"create", payload, pack}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::remove(z);
    fs::create_symlink(secret, z);
    create.join();

    if (code == 0) {
        std::string unpacked = scratch / "unpacked";
        ASSERT_EQ(0, Qdxpack({"extract", pack, unpacked}));
        EXPECT_EQ(TextBytes("the payload's own z"), ReadBytes(Join(unpacked, "sub/z.txt")));
    } else {
        EXPECT_NE(std::string::npos, said.find("became a link")) << said;
        EXPECT_FALSE(Exists(pack));
    }
}

TEST_F(QdxpackSafety, CreateSkipsItsOwnPackAndStalePartFilesAndRefusesCaseTwins)
{
    std::string payload = MakePayload(1000);
    WriteText(Join(payload, ".out.qdx.a1b2c3.part"), "left by a stopped run");
    std::string pack = Join(payload, "out.qdx");
    WriteText(pack, "an older pack");
    ASSERT_EQ(0, Qdxpack({"create", payload, pack})) << said;
    EXPECT_NE(std::string::npos, said.find("a part file of an earlier run")) << said;
    ASSERT_EQ(0, Qdxpack({"list", pack}));
    EXPECT_EQ(std::string::npos, said.find("\\out.qdx")) << said;
    EXPECT_EQ(std::string::npos, said.find(".part")) << said;

    WriteText(Join(payload, "sub/Z.TXT"), "twin");
    EXPECT_EQ(1, Qdxpack({"create", payload, scratch / "twins.qdx"}));
    EXPECT_NE(std::string::npos, said.find("differ only in letter case")) << said;
    EXPECT_NE(std::string::npos, said.find("sub/Z.TXT")) << said;
    EXPECT_NE(std::string::npos, said.find("sub/z.txt")) << said;
    EXPECT_FALSE(Exists(scratch / "twins.qdx"));

    // Letters outside ASCII have their case too: "É" and "é" are one to Windows.
    fs::remove(Join(payload, "sub/Z.TXT"));
    WriteText(Join(payload, "caf\xC3\xA9.txt"), "lower");
    ASSERT_EQ(0, Qdxpack({"create", "--codepage", "1252", payload, scratch / "accents.qdx"})) << said;
    WriteText(Join(payload, "CAF\xC3\x89.TXT"), "upper");
    EXPECT_EQ(1, Qdxpack({"create", "--codepage", "1252", payload, scratch / "accent_twins.qdx"}));
    EXPECT_NE(std::string::npos, said.find("differ only in letter case")) << said;
    EXPECT_FALSE(Exists(scratch / "accent_twins.qdx"));
}

TEST_F(QdxpackSafety, ExcludeDropsFilesAndWholeFolders)
{
    std::string payload = MakePayload(1000);
    MakeFolders(Join(payload, "logs/old"));
    WriteText(Join(payload, "logs/old/a.log"), "x");
    WriteText(Join(payload, "notes.log"), "x");
    WriteText(Join(payload, "sub/keep.txt"), "x");
    std::string pack = scratch / "out.qdx";
    ASSERT_EQ(0, Qdxpack({"create", "--exclude", "logs", "--exclude", "*.bin", "--exclude", "*.log", payload, pack}));
    ASSERT_EQ(0, Qdxpack({"list", pack}));
    for (const char* gone : {"logs", "big.bin", "notes.log", "a.log"}) {
        EXPECT_EQ(std::string::npos, said.find(gone)) << gone << " in: " << said;
    }
    for (const char* kept : {"\\sub\\keep.txt", "\\sub\\z.txt", "\\Installer.exe"}) {
        EXPECT_NE(std::string::npos, said.find(kept)) << kept << " in: " << said;
    }
}

TEST_F(QdxpackSafety, ExtractChangesNothingItShouldNot)
{
    std::string payload = MakePayload(1000);
    std::string pack = scratch / "out.qdx";
    ASSERT_EQ(0, Qdxpack({"create", "-q", payload, pack}));

    std::string full = scratch / "full";
    MakeFolders(full);
    WriteText(Join(full, "Installer.exe"), "the user's own bytes");
    EXPECT_EQ(1, Qdxpack({"extract", pack, full}));
    EXPECT_NE(std::string::npos, said.find("Installer.exe")) << said;
    EXPECT_EQ(TextBytes("the user's own bytes"), ReadBytes(Join(full, "Installer.exe")));

    std::string elsewhere = scratch / "elsewhere";
    MakeFolders(elsewhere);
    std::string linked = scratch / "linked";
    MakeFolders(linked);
    fs::create_directory_symlink(elsewhere, Join(linked, "sub"));
    EXPECT_EQ(1, Qdxpack({"extract", "--force", pack, linked}));
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "written through a link";
    EXPECT_EQ(TextBytes("MZ pretend installer"), ReadBytes(Join(linked, "Installer.exe")));

    EXPECT_EQ(0, Qdxpack({"extract", "--force", pack, full}));
    EXPECT_EQ(TextBytes("MZ pretend installer"), ReadBytes(Join(full, "Installer.exe")));

    std::string notMade = scratch / "not_made";
    EXPECT_EQ(1, Qdxpack({"extract", Join(payload, "Installer.exe"), notMade}));
    EXPECT_FALSE(Exists(notMade)) << "the folder was made for a file that is no pack";
    EXPECT_EQ(1u, std::count(said.begin(), said.end(), '\n')) << said;
}

TEST_F(QdxpackSafety, HostileNamesNeverReachTheTerminalRaw)
{
    PackImage image;
    image.File("\\Installer.exe", STORED_A);
    image.File(std::string("\\evil\x1B]2;PWNED\x07\x1B[2JRED.txt"), STORED_A);
    image.File(std::string("\\del\x7F\xDC.txt"), STORED_A);
    image.File(std::string("\\readme.txt\0\\..\\..\\evil.dll", 27), STORED_A);
    std::string pack = scratch / "hostile.qdx";
    WriteBytes(pack, image.Build());
    const std::vector<std::vector<std::string>> runs = {
        {"list", pack}, {"list", "--json", pack}, {"check", pack}, {"extract", pack, scratch / "out"}};
    for (const std::vector<std::string>& run : runs) {
        SCOPED_TRACE(run[0] + (run.size() > 2 ? " " + run[1] : ""));
        Qdxpack(run);
        for (unsigned char c : said) {
            EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7F) << "raw byte " << static_cast<int>(c) << " in: " << said;
        }
        bool json = run.size() > 2 && run[1] == "--json";
        EXPECT_NE(std::string::npos, said.find(json ? "\\u001B]2;PWNED\\u0007" : "<1B>]2;PWNED<07>")) << said;
    }
    EXPECT_EQ(1, Qdxpack({"check", pack}));
    EXPECT_NE(std::string::npos, said.find("\\readme.txt<00>\\..\\..\\evil.dll")) << said;
    EXPECT_NE(std::string::npos, said.find("NUL byte")) << said;
}

// A right-to-left mark (0xFE in code page 1255) is a letter of no script: shown
// as it is, it would reorder the line, so that the name reads otherwise.
TEST_F(QdxpackSafety, BidiControlsInStoredNamesAreShownEscaped)
{
    PackImage image;
    image.File("\\Installer.exe", STORED_A);
    image.File(std::string("\\txt.\xFE"
                           "exe"),
               STORED_A);
    std::string pack = scratch / "marked.qdx";
    WriteBytes(pack, image.Build());
    EXPECT_EQ(0, Qdxpack({"list", "--codepage", "1255", pack})) << said;
    EXPECT_EQ(std::string::npos, said.find("\xE2\x80\x8F")) << said;
    EXPECT_NE(std::string::npos, said.find("txt.<E2><80><8F>exe")) << said;
    // Scripts get the name exactly, as JSON carries it safely.
    EXPECT_EQ(0, Qdxpack({"list", "--json", "--codepage", "1255", pack})) << said;
    EXPECT_NE(std::string::npos, said.find("txt.\xE2\x80\x8F"
                                           "exe"))
        << said;
}

TEST_F(QdxpackSafety, CheckCallsSharedEntriesUnsound)
{
    PackImage image;
    image.File("\\Installer.exe", STORED_ABABBA);
    for (int i = 0; i < 3; ++i) image.files.push_back({"\\copy" + std::to_string(i), 0, 7});
    std::string pack = scratch / "shared.qdx";
    WriteBytes(pack, image.Build());
    EXPECT_EQ(1, Qdxpack({"check", pack}));
    EXPECT_NE(std::string::npos, said.find("overlaps")) << said;
    EXPECT_NE(std::string::npos, said.find("3 problems")) << said;
}

TEST_F(QdxpackSafety, AnInterruptedCheckOrExtractLeavesNothingHalfDone)
{
    std::string payload = MakePayload(24u << 20);
    std::string pack = scratch / "big.qdx";
    ASSERT_EQ(0, Qdxpack({"create", "-q", "--fast", payload, pack}));
    std::string temp = Temp();
    std::string out = scratch / "out";
    for (const std::vector<std::string>& run :
         {std::vector<std::string>{"check", pack}, std::vector<std::string>{"extract", pack, out}}) {
        SCOPED_TRACE(run[0]);
        int status = QdxpackInterrupted(run, SIGINT, 400);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal";
        EXPECT_TRUE(fs::is_empty(temp)) << "left in the temporary folder: " << ListNames(temp).front();
    }
    // The folder extract made goes while empty; only complete files stand under their names.
    if (Exists(out)) {
        EXPECT_FALSE(fs::is_empty(out)) << "the empty folder extract made was left";
        Tree left = SnapshotTree(out);
        for (const auto& entry : left) {
            EXPECT_TRUE(entry.first == "Installer.exe" || entry.first == "sub" || entry.first == "sub/z.txt")
                << "cut short or stray: " << entry.first;
        }
        if (left.count("Installer.exe")) {
            EXPECT_EQ("MZ pretend installer", left["Installer.exe"]);
        }
    }
}

// Thousands of files under a low limit of open files, with any number of
// jobs: the run ends, and its pack is the one of a single job. The workers
// hold a bounded number of files, whatever the file count.
TEST_F(QdxpackSafety, ThousandsOfFilesPackUnderALowLimitOfOpenFiles)
{
    std::string payload = ManyFiles(3000);
    ASSERT_EQ(0, Qdxpack({"create", "-q", "-j1", payload, "one.qdx"})) << said;
    const Bytes sequential = ReadBytes(scratch / "one.qdx");
    for (const char* jobs : {"-j2", "-j8"}) {
        SCOPED_TRACE(jobs);
        ASSERT_EQ(0, QdxpackWithOpenFiles({"create", "-q", jobs, payload, "many.qdx"}, 64, 240)) << said;
        EXPECT_TRUE(ReadBytes(scratch / "many.qdx") == sequential) << "the pack differs from the one of -j1";
    }
    EXPECT_EQ(0, Qdxpack({"check", "many.qdx"})) << said;
    EXPECT_TRUE(PartFiles(Temp()).empty()) << "a scratch file was left";
}

// A limit too low even for the workers' own scratch files: a clear error
// naming the file, never a hang, and nothing left.
TEST_F(QdxpackSafety, NoRoomForScratchFilesIsAnErrorNotAHang)
{
    std::string payload = ManyFiles(200);
    std::string older = scratch / "older.qdx";
    WriteText(older, "the older pack");
    const int code = QdxpackWithOpenFiles({"create", "-q", "-j16", payload, older}, 16, 120);
    EXPECT_EQ(1, code) << said;
    EXPECT_NE(std::string::npos, said.find("qdxpack: ")) << said;
    EXPECT_NE(std::string::npos, said.find("scratch file")) << said;
    EXPECT_EQ(TextBytes("the older pack"), ReadBytes(older));
    EXPECT_TRUE(PartFiles(Temp()).empty()) << "a scratch file was left";
    EXPECT_TRUE(PartFiles(scratch.path()).empty()) << "a part file was left";
}

// Stopped while it packs thousands of files, by either signal: no scratch
// or part file stays, and the older pack is kept.
TEST_F(QdxpackSafety, AnInterruptedCreateOfThousandsOfFilesLeavesNoScratchFile)
{
    std::string payload = ManyFiles(3000);
    WriteBytes(Join(payload, "big.bin"), Noise(6u << 20, 9));
    std::string older = scratch / "older.qdx";
    WriteText(older, "the older pack");
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        int status = QdxpackInterrupted({"create", "-j4", payload, older}, signalNumber, 700);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal";
        EXPECT_EQ(TextBytes("the older pack"), ReadBytes(older));
        EXPECT_TRUE(fs::is_empty(Temp())) << "left in the temporary folder: " << ListNames(Temp()).front();
        EXPECT_TRUE(PartFiles(scratch.path()).empty()) << "a part file was left";
    }
}

// Another program that can write the output folder renames a file of its
// own over the part file while the run writes it: the run fails naming the
// file, and never passes that file off as its output, nor vouches for it.
TEST_F(QdxpackSafety, APartFileSwappedDuringCreateOrShipIsNeverTheOutput)
{
    std::string payload = MakePayload(6u << 20);
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        std::string folder;  // where the part file stands
        std::string out;     // the output that must not be the impostor
    };
    const std::string shipped = scratch / "shipped";
    const Case cases[] = {
        {"create", {"create", "-q", payload, scratch / "out.qdx"}, scratch.path(), scratch / "out.qdx"},
        {"ship", {"ship", "-q", payload, shipped}, shipped, Join(shipped, "Pack.qdx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakeFolders(c.folder);
        const std::string impostor = scratch / "impostor";
        WriteText(impostor, "not what qdxpack wrote");
        pid_t child = fork();
        if (child == 0) ExecQdxpack(c.arguments);
        // As soon as the part file stands, the impostor takes its name.
        bool swapped = false;
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            // The pack's part file is the first one either command makes there.
            for (const std::string& part : PartFiles(c.folder)) {
                if (!swapped) swapped = rename(impostor.c_str(), Join(c.folder, part).c_str()) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Bytes text = Exists(output) ? ReadBytes(output) : Bytes();
        said.assign(text.begin(), text.end());
        ASSERT_TRUE(swapped) << "the run ended before its part file was seen";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
        EXPECT_NE(std::string::npos, said.find("replaced by another program")) << said;
        EXPECT_FALSE(Exists(c.out) && ReadBytes(c.out) == TextBytes("not what qdxpack wrote"))
            << "the impostor became the output";
        EXPECT_FALSE(Exists(Join(c.folder, "setup.exe"))) << "a setup.exe vouches for a pack";
        fs::remove_all(c.folder == scratch.path() ? scratch / "out.qdx" : c.folder);
    }
}

// Another program puts a link to a private folder in place of a folder of
// DIR while extract fills it, or in place of extract's own part folder:
// nothing ever lands in the private folder.
TEST_F(QdxpackSafety, ExtractNeverWritesThroughAFolderSwappedForALink)
{
    std::string payload = scratch / "payload";
    MakeFolders(Join(payload, "sub"));
    WriteText(Join(payload, "Installer.exe"), "MZ pretend installer");
    WriteBytes(Join(payload, "big.bin"), Noise(4u << 20, 5));
    for (int i = 0; i < 400; ++i)
        WriteText(Join(payload, "sub/f" + std::to_string(i) + ".txt"), "file " + std::to_string(i));
    std::string pack = scratch / "p.qdx";
    ASSERT_EQ(0, Qdxpack({"create", "-q", "--fast", payload, pack})) << said;
    std::string private_ = scratch / "private";
    MakeFolders(private_);
    WriteText(Join(private_, "f1.txt"), "private");
    fs::permissions(private_, fs::perms::owner_all);
    const Tree before = SnapshotTree(private_);

    for (const char* swap : {"the part folder", "a subfolder"}) {
        SCOPED_TRACE(swap);
        std::string dir = scratch / "dir";
        MakeFolders(dir);
        pid_t child = fork();
        if (child == 0) ExecQdxpack({"extract", "-q", pack, dir});
        bool swapped = false;
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            for (const std::string& name : ListNames(dir)) {
                if (swapped) break;
                const std::string at = Join(dir, name);
                if (std::string(swap) == "the part folder" && name[0] == '.') {
                    swapped = rename(at.c_str(), (scratch / "moved").c_str()) == 0;
                    if (swapped) fs::create_symlink(private_, at);
                } else if (std::string(swap) == "a subfolder" && name[0] == '.' && !Exists(Join(dir, "sub"))) {
                    // The folder stands first, as the user's; the link replaces it before the move.
                    MakeFolders(Join(dir, "sub"));
                    swapped = rename(Join(dir, "sub").c_str(), (scratch / "moved").c_str()) == 0;
                    if (swapped) fs::create_symlink(private_, Join(dir, "sub"));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Bytes text = Exists(output) ? ReadBytes(output) : Bytes();
        said.assign(text.begin(), text.end());
        ASSERT_TRUE(swapped) << "the run ended before the folder was seen";
        EXPECT_EQ(before, SnapshotTree(private_)) << "something landed in the private folder: " << said;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
        EXPECT_NE(std::string::npos, said.find("link")) << said;
        fs::remove_all(dir);
        fs::remove_all(scratch / "moved");
    }
}

TEST_F(QdxpackSafety, PipesCarryTheBytesBothWays)
{
    for (size_t length : {size_t(0), size_t(3u << 20)}) {
        SCOPED_TRACE(length);
        std::string in = scratch / "in.bin";
        std::string back = scratch / "back.bin";
        WriteBytes(in, Noise(length, 11));
        std::string command = std::string("'") + QDXPACK_PROGRAM + "' compress - - < '" + in + "' | '" +
                              QDXPACK_PROGRAM + "' decompress - - > '" + back + "'";
        EXPECT_EQ(0, RunProgram("/bin/sh", {"-c", command}, scratch.path(), 300, output)) << ReadBytes(output).size();
        EXPECT_EQ(ReadBytes(in), ReadBytes(back));
    }
    // A file named "-" stays reachable as "./-".
    WriteText(scratch / "-", "dash");
    EXPECT_EQ(0, Qdxpack({"compress", "./-", "dash.qz"}));
    EXPECT_EQ(0, Qdxpack({"decompress", "dash.qz", "./dash.out"}));
    EXPECT_EQ(TextBytes("dash"), ReadBytes(scratch / "dash.out"));
}

// Decoded data is the user's own and may go to a terminal, as gzip -dc's
// does; compressed data never does.
TEST_F(QdxpackSafety, OnlyDecodedDataGoesToATerminal)
{
    const std::string words = "the user's own words, not a byte changed\n";
    std::string in = scratch / "words.txt";
    WriteText(in, words);
    std::string compressed = scratch / "words.qz";
    ASSERT_EQ(0, Qdxpack({"compress", in, compressed}));
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        int code;
        std::string shown;  // what reaches the terminal
    };
    const Case cases[] = {
        {"decompress", {"decompress", "-q", compressed, "-"}, 0, words},
        {"compress", {"compress", "-q", in, "-"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string shown;
        EXPECT_EQ(c.code, QdxpackOnTerminal(c.arguments, &shown)) << said;
        EXPECT_EQ(c.shown, shown);
        if (c.code != 0) {
            EXPECT_NE(std::string::npos, said.find("standard output: is a terminal")) << said;
        }
    }
}

// Every refusal says why, in the system's own words, naming what it is about.
TEST_F(QdxpackSafety, RefusalsGiveTheSystemsReason)
{
    std::string payload = MakePayload(1000);
    std::string pack = scratch / "out.qdx";
    ASSERT_EQ(0, Qdxpack({"create", "-q", payload, pack}));
    std::string in = Join(payload, "sub/z.txt");
    // A file where the temporary folder should be: no scratch file can be made.
    std::string notAFolder = scratch / "not-a-folder";
    WriteText(notAFolder, "a file");
    const std::string noTemp = "TMPDIR='" + notAFolder + "' ";
    const std::string program = std::string("'") + QDXPACK_PROGRAM + "'";
    struct Case {
        const char* label;
        std::string command;  // for /bin/sh
        std::string said;     // the whole message
    };
    // clang-format off
    const Case cases[] = {
        {"check of no file", program + " check missing.qdx",
         "qdxpack: missing.qdx: cannot be opened: No such file or directory"},
        {"compress holding standard input", noTemp + program + " compress - held.qz < '" + in + "'",
         "qdxpack: standard input: cannot be held in a scratch file: no usable temporary folder: Not a directory"},
        {"check decoding an entry", noTemp + program + " check '" + pack + "'",
         "file row '\\Installer.exe': no scratch file to decode into: no usable temporary folder: Not a directory"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(1, RunProgram("/bin/sh", {"-c", c.command}, scratch.path(), 60, output));
        Bytes text = ReadBytes(output);
        std::string message(text.begin(), text.end());
        EXPECT_NE(std::string::npos, message.find(c.said)) << message;
    }
    EXPECT_FALSE(Exists(scratch / "held.qz"));
}

// Names go into the pack in the code page of the Windows the launcher will
// run on, and come back as UTF-8 here.
TEST_F(QdxpackSafety, NamesRoundTripThroughTheirCodePage)
{
    struct Case {
        int codePage;
        std::string name;    // UTF-8
        std::string stored;  // in the code page
    };
    const Case cases[] = {
        {1252,
         "\xC3\x9C"
         "berblick.txt",
         "\xDC"
         "berblick.txt"},
        {932, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\x93\xFA\x96\x7B\x8C\xEA.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        std::string payload = scratch / ("payload" + std::to_string(c.codePage));
        MakeFolders(payload);
        WriteText(Join(payload, "Installer.exe"), "MZ");
        WriteText(Join(payload, c.name), "named");
        std::string pack = scratch / ("cp" + std::to_string(c.codePage) + ".qdx");
        std::string codePage = std::to_string(c.codePage);
        ASSERT_EQ(0, Qdxpack({"create", "-q", "--codepage", codePage, payload, pack})) << said;
        Bytes bytes = ReadBytes(pack);
        std::string table(bytes.begin(), bytes.end());
        EXPECT_NE(std::string::npos, table.find("\\" + c.stored)) << "the table holds the code page's bytes";
        EXPECT_EQ(std::string::npos, table.find(c.name));

        ASSERT_EQ(0, Qdxpack({"list", "--codepage", codePage, pack}));
        EXPECT_NE(std::string::npos, said.find(c.name)) << said;
        std::string out = scratch / ("out" + std::to_string(c.codePage));
        ASSERT_EQ(0, Qdxpack({"extract", "--codepage", codePage, pack, out})) << said;
        EXPECT_EQ(TextBytes("named"), ReadBytes(Join(out, c.name)));
    }
    std::string payload = scratch / "payload932";
    EXPECT_EQ(1, Qdxpack({"create", "--codepage", "1252", payload, scratch / "refused.qdx"}));
    EXPECT_NE(std::string::npos, said.find("cannot spell")) << said;
    EXPECT_EQ(1, Qdxpack({"create", payload, scratch / "refused.qdx"}));
    EXPECT_NE(std::string::npos, said.find("--codepage 1252")) << said;
    EXPECT_FALSE(Exists(scratch / "refused.qdx"));
    EXPECT_EQ(2, Qdxpack({"create", "--codepage", "65001", payload, scratch / "refused.qdx"}));
}

// ship refuses, naming the file, a splash the launcher could not show, and
// then writes nothing.
TEST_F(QdxpackSafety, ShipRefusesAPictureTheLauncherCannotShow)
{
    std::string payload = MakePayload(1000);
    const Bytes good = SmallBitmap24(2, 1, 0x7F);
    Bytes badHeader = good;
    badHeader[14] = 41;  // no bitmap has a 41-byte header
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    struct Case {
        const char* label;
        Bytes picture;
        const char* words;
    };
    const Case cases[] = {
        {"a PNG renamed", png, "PNG"},
        {"a bitmap cut short", Bytes(good.begin(), good.begin() + 58), "cut short"},
        {"a bad header", badHeader, "header"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string picture = scratch / ("picture" + std::to_string(++number) + ".bmp");
        WriteBytes(picture, c.picture);
        std::string folder = scratch / ("ship" + std::to_string(number));
        EXPECT_EQ(1, Qdxpack({"ship", "--splash", picture, payload, folder}));
        EXPECT_NE(std::string::npos, said.find(picture + ": is not a picture the launcher can show")) << said;
        EXPECT_NE(std::string::npos, said.find(c.words)) << said;
        EXPECT_FALSE(Exists(folder)) << "something was written for a refused picture";
    }
    std::string picture = scratch / "good.bmp";
    WriteBytes(picture, good);
    EXPECT_EQ(0, Qdxpack({"ship", "--splash", picture, payload, scratch / "shipped"})) << said;
    EXPECT_EQ(1, Qdxpack({"ship", "--splash", picture, payload, scratch / "shipped"})) << "not empty: refused";
    EXPECT_NE(std::string::npos, said.find("--force")) << said;
    EXPECT_EQ(0, Qdxpack({"ship", "--force", "--splash", picture, payload, scratch / "shipped"})) << said;
    EXPECT_EQ(1, Qdxpack({"ship", payload + "/sub", scratch / "shipped2"}));
    EXPECT_NE(std::string::npos, said.find("has no Installer.exe")) << said;
}

// A launcher folder inside the payload would be packed by the next ship: it
// is refused, whichever way the path reaches the payload, naming both.
TEST_F(QdxpackSafety, ShipRefusesAnOutdirInsideThePayload)
{
    std::string payload = MakePayload(1000);
    fs::create_directory_symlink(payload, scratch / "to-payload");
    const Tree before = SnapshotTree(payload);
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::string outdir;
    };
    // clang-format off
    const Case cases[] = {
        {"a folder in it", {}, Join(payload, "out")},
        {"deeper, its folders not yet made", {}, Join(payload, "sub/a/b")},
        {"by way of a link to the payload", {}, scratch / "to-payload/sub/out"},
        {"another spelling of a folder in it", {}, scratch / "payload/sub/../out"},
        {"the payload itself", {"--force"}, payload},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> arguments = {"ship", "-q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(payload);
        arguments.push_back(c.outdir);
        EXPECT_EQ(1, Qdxpack(arguments));
        EXPECT_NE(std::string::npos, said.find("qdxpack: " + c.outdir + ": ")) << said;
        EXPECT_NE(std::string::npos, said.find("payload folder " + payload + ";")) << said;
        EXPECT_TRUE(before == SnapshotTree(payload)) << "something was written into the payload";
    }
    // A folder beside it whose name only starts like it is no folder inside it.
    EXPECT_EQ(0, Qdxpack({"ship", "-q", payload, payload + "-shipped"})) << said;
}

// A ship --force that cannot replace one of the launcher folder's files
// replaces none: the folder's files stay exactly as they were, and the folder
// stays sound.
TEST_F(QdxpackSafety, AShipThatCannotReplaceEveryFileReplacesNone)
{
    std::string payload = MakePayload(1000);
    std::string picture = scratch / "good.bmp";
    WriteBytes(picture, SmallBitmap24(2, 1, 0x7F));
    std::string copy = scratch / "copy.bmp";
    WriteBytes(copy, SmallBitmap24(2, 1, 0x7F));
    struct Case {
        const char* label;
        const char* file;   // the file made irreplaceable
        const char* words;  // why, after "OUTDIR/file: "
        std::function<void(const std::string&)> spoil;
    };
    const Case cases[] = {
        {"a read-only setup.exe", "setup.exe", "is read-only",
         [](const std::string& path) { chmod(path.c_str(), 0444); }},
        {"setup.bmp a link to the same picture", "setup.bmp", "is a link",
         [&](const std::string& path) {
             fs::remove(path);
             fs::create_symlink(copy, path);
         }},
    };
    const std::vector<std::string> shipped = {"Pack.qdx", "setup.bmp", "setup.exe"};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string outdir = scratch / ("shipped" + std::to_string(++number));
        ASSERT_EQ(0, Qdxpack({"ship", "-q", "--splash", picture, payload, outdir})) << said;
        std::vector<Bytes> before;
        for (const std::string& name : shipped) before.push_back(ReadBytes(Join(outdir, name)));
        // The next pack differs from the one shipped.
        WriteText(Join(payload, "added.txt"), "added after the first ship");
        c.spoil(Join(outdir, c.file));

        EXPECT_EQ(1, Qdxpack({"ship", "-q", "--force", "--splash", picture, payload, outdir}));
        EXPECT_NE(std::string::npos, said.find(Join(outdir, c.file) + ": " + c.words)) << said;
        EXPECT_EQ(shipped, ListNames(outdir)) << "a part file or an extra file was left";
        for (size_t i = 0; i < shipped.size(); ++i) {
            EXPECT_TRUE(before[i] == ReadBytes(Join(outdir, shipped[i]))) << shipped[i] << " changed";
        }
        EXPECT_EQ(0, Qdxpack({"check", outdir})) << said;
        fs::remove(Join(payload, "added.txt"));
    }
}

// An interrupted ship leaves no folder it made, and in a launcher folder
// shipped before, every file as it was.
TEST_F(QdxpackSafety, AnInterruptedShipLeavesNoFolderItMadeAndChangesNoFile)
{
    std::string small = scratch / "small";
    MakeFolders(small);
    WriteText(Join(small, "Installer.exe"), "MZ small");
    std::string payload = MakePayload(24u << 20);
    std::string made = scratch / "made";
    std::string shipped = scratch / "shipped";
    ASSERT_EQ(0, Qdxpack({"ship", "-q", small, shipped})) << said;
    const Tree before = SnapshotTree(shipped);
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"into a folder it makes", {"ship", "-q", payload, made}},
        {"over a launcher folder with --force", {"ship", "-q", "--force", payload, shipped}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int status = QdxpackInterrupted(c.arguments, SIGINT, 400);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal";
        EXPECT_FALSE(Exists(made)) << "the folder it made was left";
        EXPECT_TRUE(before == SnapshotTree(shipped)) << "a file of the launcher folder changed";
        EXPECT_TRUE(fs::is_empty(Temp())) << "left in the temporary folder: " << ListNames(Temp()).front();
    }
}

TEST_F(QdxpackSafety, ListJsonParsesBack)
{
    std::string payload = MakePayload(1000);
    std::string pack = scratch / "out.qdx";
    ASSERT_EQ(0, Qdxpack({"create", "-q", payload, pack}));
    std::string json = scratch / "list.json";
    std::string command =
        std::string("'") + QDXPACK_PROGRAM + "' list --json '" + pack + "' > '" + json +
        "' && /usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
        "t=d[\"totals\"]; r=d[\"rows\"]; "
        "assert t[\"folders\"]==1 and t[\"files\"]==3 and len(r)==4, d; "
        "assert {x[\"name\"] for x in r}=={\"\\\\sub\",\"\\\\Installer.exe\",\"\\\\big.bin\",\"\\\\sub\\\\z.txt\"}, r; "
        "assert t[\"size\"]==sum(x[\"size\"] for x in r if x[\"kind\"]==\"file\"), d' '" +
        json + "'";
    EXPECT_EQ(0, RunProgram("/bin/sh", {"-c", command}, scratch.path(), 60, output))
        << std::string(ReadBytes(output).begin(), ReadBytes(output).end());
}

}  // namespace
