// qdxpack compress and decompress, run as a program: a round trip, the exit
// code of each usage and failure, and the messages for damaged and cut input.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_test_support.h"

namespace {

using codec_testing::Bytes;
using testing_support::ScratchFolder;

// Upper bound, in seconds, on each run of the program; every call through Qdxpack passes it to
// RunProgram.
const int TIMEOUT_SECONDS = 120;

// Runs the program with the given arguments, passing the scratch folder's path, and returns the
// exit status that each test compares with 0, 1 or 2.
int Qdxpack(const ScratchFolder& scratch, const std::vector<std::string>& arguments)
{
    return testing_support::RunProgram(QDXPACK_PROGRAM, arguments, scratch.path(), TIMEOUT_SECONDS);
}

TEST(QdxpackCommands, CompressThenDecompressGivesTheFileBack)
{
    ScratchFolder scratch("qdxpack");
    const Bytes input = testing_support::ReadBytes(testing_support::SelfPath());
    testing_support::WriteBytes(scratch / "in.bin", input);
    ASSERT_EQ(Qdxpack(scratch, {"compress", scratch / "in.bin", scratch / "in.qz"}), 0);
    ASSERT_EQ(Qdxpack(scratch, {"decompress", scratch / "in.qz", scratch / "out.bin"}), 0);
    // The decompressed file must match the original input byte for byte.
    EXPECT_TRUE(testing_support::ReadBytes(scratch / "out.bin") == input);
}

// One invocation of the program: a label that tags failure messages, its arguments, and the exit
// code it must give.
struct ExitCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
};

TEST(QdxpackCommands, ExitCodes)
{
    ScratchFolder scratch("qdxpack");
    // Two bytes only; the short_input case must reject this file with exit code 1.
    testing_support::WriteBytes(scratch / "short.qz", Bytes{1, 0});
    // Bytes that the damaged_input case must reject with exit code 1.
    testing_support::WriteBytes(scratch / "damaged.qz", codec_testing::Hex("06 00 00 00 B0 98 AA"));
    testing_support::WriteBytes(scratch / "plain.txt", testing_support::TextBytes("plain"));
    // The expected codes follow one scheme: 0 for success or help, 2 for usage errors (no command,
    // unknown command or option, conflicting options, wrong operand count), and 1 for failures
    // with files.
    const std::vector<ExitCase> cases = {
        {"no_command", {}, 2},
        {"help_option", {"--help"}, 0},
        {"help_command", {"help", "decompress"}, 0},
        {"command_help_option", {"compress", "--help"}, 0},
        {"help_for_unknown_command", {"help", "frobnicate"}, 2},
        {"unknown_command", {"frobnicate"}, 2},
        {"unknown_option", {"compress", "--frobnicate", "a", "b"}, 2},
        {"fast_is_no_option_of_decompress", {"decompress", "--fast", "a", "b"}, 2},
        {"fast_compresses_greedily", {"compress", "--fast", scratch / "plain.txt", scratch / "fast.qz"}, 0},
        {"best_compresses", {"compress", "--best", scratch / "plain.txt", scratch / "best.qz"}, 0},
        {"fast_and_best_exclude_each_other",
         {"compress", "--fast", "--best", scratch / "plain.txt", scratch / "x.qz"},
         2},
        {"best_is_no_option_of_list", {"list", "--best", scratch / "plain.txt"}, 2},
        {"missing_operand", {"compress", scratch / "plain.txt"}, 2},
        {"extra_operand", {"decompress", "a", "b", "c"}, 2},
        {"same_file_twice", {"compress", scratch / "plain.txt", scratch / "plain.txt"}, 1},
        {"missing_input", {"compress", scratch / "absent", scratch / "x.qz"}, 1},
        {"short_input", {"decompress", scratch / "short.qz", scratch / "short.out"}, 1},
        {"damaged_input", {"decompress", scratch / "damaged.qz", scratch / "damaged.out"}, 1},
    };
    for (const ExitCase& c : cases) {
        // The case name is streamed into the failure message, so a mismatch shows which entry
        // failed.
        EXPECT_EQ(Qdxpack(scratch, c.arguments), c.exitCode) << c.name;
    }
    // Failed runs must leave no output behind; x.qz is named only by
    // fast_and_best_exclude_each_other and missing_input, and both must fail.
    EXPECT_FALSE(testing_support::Exists(scratch / "short.out"));
    EXPECT_FALSE(testing_support::Exists(scratch / "damaged.out"));
    EXPECT_FALSE(testing_support::Exists(scratch / "x.qz"));
    // same_file_twice named plain.txt as its output too, so its contents must survive unchanged.
    EXPECT_EQ(testing_support::ReadBytes(scratch / "plain.txt"), testing_support::TextBytes("plain"));
}

#ifndef _WIN32
// The shell is only at hand natively; under Wine the exit codes above suffice.
std::string StandardError(const ScratchFolder& scratch, const std::string& arguments)
{
    const std::string errors = scratch / "stderr.txt";
    // Single quotes keep the program and paths as single shell words, and standard error is
    // redirected to a file in the scratch folder so it can be read back.
    const std::string command = std::string("'") + QDXPACK_PROGRAM + "' " + arguments + " 2>'" + errors + "'";
    // Every run here is expected to fail, so system must report a nonzero status.
    EXPECT_NE(system(command.c_str()), 0);
    const Bytes text = testing_support::ReadBytes(errors);
    return std::string(text.begin(), text.end());
}

TEST(QdxpackMessages, DamagedInputIsNamedWithWhereDecodingStopped)
{
    ScratchFolder scratch("qdxpack");
    const std::string damaged = scratch / "damaged.qz";
    testing_support::WriteBytes(damaged, codec_testing::Hex("06 00 00 00 30 98 AE"));
    EXPECT_EQ(
        StandardError(scratch, "decompress '" + damaged + "' '" + (scratch / "out.bin") + "'"),
        "qdxpack: " + damaged + ": damaged: code 259 names no entry in use (entry count 259) at output offset 4\n");
    const std::string cut = scratch / "cut.qz";
    // The same first six bytes as the damaged file without its last byte, so the code stream ends
    // before the six output bytes are produced.
    testing_support::WriteBytes(cut, codec_testing::Hex("06 00 00 00 30 98"));
    EXPECT_EQ(StandardError(scratch, "decompress '" + cut + "' '" + (scratch / "out.bin") + "'"),
              "qdxpack: " + cut + ": truncated: the code stream ends at output offset 1 of 6 (entry count 256)\n");
    // Neither failed decompression may leave out.bin behind.
    EXPECT_FALSE(testing_support::Exists(scratch / "out.bin"));
}
#endif

}  // namespace
