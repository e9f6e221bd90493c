#include "platform/os/Trash.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using zelvo::test::TempDir;
namespace fs = std::filesystem;

// Points the trash at a scratch folder for one test.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        hadOld = old != nullptr;
        if (old) oldValue = old;
        setenv("XDG_DATA_HOME", (data.path()).c_str(), 1);
    }
    void TearDown() override {
        if (hadOld)
            setenv("XDG_DATA_HOME", oldValue.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempDir data, work;
    bool hadOld = false;
    std::string oldValue;
};

TEST_F(TrashTest, MovesTheFileAndWritesItsRecord) {
    EXPECT_EQ(os::trashFolder(), (data.path() / "Trash").string());
    const fs::path file = work / "my scale.scl";
    zelvo::test::writeFile(file, "content");
    std::string error;
    ASSERT_TRUE(os::moveToTrash(file.string(), &error)) << error;

    EXPECT_FALSE(fs::exists(file));
    const fs::path trashed = data / "Trash/files/my scale.scl";
    EXPECT_EQ(zelvo::test::readFile(trashed), "content");
    const std::string info = zelvo::test::readFile(data / "Trash/info/my scale.scl.trashinfo");
    std::string encoded = file.string();
    for (std::size_t at; (at = encoded.find(' ')) != std::string::npos;) encoded.replace(at, 1, "%20");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + encoded + "\nDeletionDate=", 0), 0u) << info;
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=" + encoded + "\nDeletionDate=2026-01-01T00:00:00\n").size());

    // A second item of the same name gets a name of its own; the first stays.
    zelvo::test::writeFile(file, "second");
    ASSERT_TRUE(os::moveToTrash(file.string(), &error)) << error;
    EXPECT_EQ(zelvo::test::readFile(trashed), "content");
    EXPECT_EQ(zelvo::test::readFile(data / "Trash/files/my scale.scl.2"), "second");
    EXPECT_TRUE(fs::exists(data / "Trash/info/my scale.scl.2.trashinfo"));
}

TEST_F(TrashTest, FoldersAndLinksMoveAsTheyAre) {
    const fs::path folder = work / "Bank folder";
    fs::create_directories(folder / "inner");
    zelvo::test::writeFile(folder / "inner/a.zvp2", "{}");
    const fs::path target = work / "kept.txt";
    zelvo::test::writeFile(target, "kept");
    const fs::path link = work / "link";
    fs::create_symlink(target, link);

    ASSERT_TRUE(os::moveToTrash(folder.string()));
    EXPECT_EQ(zelvo::test::readFile(data / "Trash/files/Bank folder/inner/a.zvp2"), "{}");
    ASSERT_TRUE(os::moveToTrash(link.string()));
    EXPECT_TRUE(fs::is_symlink(data / "Trash/files/link"));
    EXPECT_EQ(zelvo::test::readFile(target), "kept");
}

TEST_F(TrashTest, RefusalsLeaveNothingBehind) {
    std::string error;
    EXPECT_FALSE(os::moveToTrash((work / "missing").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(os::moveToTrash("", &error));
    EXPECT_FALSE(os::moveToTrash("/", &error));

    // A trash folder that cannot be made (a file in its place): the item stays, no record.
    const fs::path file = work / "a.scl";
    zelvo::test::writeFile(file, "x");
    zelvo::test::writeFile(data / "Trash", "not a folder");
    EXPECT_FALSE(os::moveToTrash(file.string(), &error));
    EXPECT_TRUE(fs::exists(file));

    // Something already in the trash is not trashed again.
    fs::remove(data / "Trash");
    ASSERT_TRUE(os::moveToTrash(file.string()));
    EXPECT_FALSE(os::moveToTrash((data / "Trash/files/a.scl").string(), &error));
    EXPECT_TRUE(fs::exists(data / "Trash/files/a.scl"));
}

}  // namespace
