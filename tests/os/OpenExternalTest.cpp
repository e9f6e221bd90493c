#include "platform/os/OpenExternal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(OpenExternal, RunProgramPassesArgumentsWithoutAShell) {
    zelvo::test::TempDir dir;
    const std::string marker = (dir / "made; touch injected").string();
    // The whole text is one argument: a shell would have run the second command.
    EXPECT_EQ(os::runProgram({"touch", marker}), 0);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_EQ(os::runProgram({"false"}), 1);
    EXPECT_EQ(os::runProgram({"no-such-program-zelvo"}), 127);
    EXPECT_EQ(os::runProgram({}), -1);
}

TEST(OpenExternal, RefusesTargetsThatReadAsOptions) {
    std::string error;
    EXPECT_FALSE(os::openExternal("", &error));
    EXPECT_FALSE(os::openExternal("--help", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
