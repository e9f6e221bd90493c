/*
 * Covers the helpers behind the file menus: listing a folder by suffix, forming save and deletion
 * names, copying a file into a folder and laying out a pair of menus. The layout shows files by
 * name without folder or suffix, and its maps lead from an entry's position back to the full path.
 * Real files in a temporary folder serve the listing, copying and layout cases, while the name
 * helpers get plain strings.
 */
#include "storage/FileOperations.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using zelvo::test::TempDir;
namespace fs = std::filesystem;

// Flattens each entry to one string so that a whole menu compares at once: a disabled, checked
// entry "old" becomes "old (off) [x]". A separator gives "---" whatever its other fields hold.
std::vector<std::string> titles(const std::vector<FileMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.separator ? "---" : e.title + (e.enabled ? "" : " (off)") + (e.checked ? " [x]" : ""));
    return out;
}

TEST(FileOperations, ListsFilesWithTheSuffixOnlyDirectlyInTheFolder) {
    TempDir dir;
    // ".scl" has nothing before the suffix and "UP.SCL" differs in case, so both are left out;
    // "a.scl.scl" counts because only the end of the name matters.
    for (const char* name : {"b.scl", "a.scl", ".scl", "UP.SCL", "a.scl.scl", "notes.txt", "x.scl.bak"})
        zelvo::test::writeFile(dir / name, "x");
    fs::create_directories(dir / "folder.scl");
    fs::create_directories(dir / "sub");
    zelvo::test::writeFile(dir / "sub/deep.scl", "x");
    std::vector<std::string> list = {"kept"};
    listFilesWithSuffix(dir.path().string(), list, ".scl");
    // New names are appended in sorted order behind what the list already held: "kept" stays first
    // although it would sort after "b.scl".
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a.scl", "a.scl.scl", "b.scl"}));
    // A missing folder adds nothing and leaves the earlier names in place.
    listFilesWithSuffix((dir / "missing").string(), list, ".scl");
    EXPECT_EQ(list.size(), 4u);
}

TEST(FileOperations, SavePathsAndDeletionNames) {
    // The extension is added unless the path already ends with it: "a.json.bak" gains a second
    // one, while "/x/.json" stays as it is.
    const std::pair<std::string, std::string> saves[] = {
        {"scale", "scale.json"}, {"scale.json", "scale.json"}, {"a.json.bak", "a.json.bak.json"}, {"/x/.json", "/x/.json"},
    };
    for (const auto& [in, out] : saves) EXPECT_EQ(pathWithExtension(in, "json"), out) << in;
    // With an empty extension not even a dot is added.
    EXPECT_EQ(pathWithExtension("scale", ""), "scale");

    // Folder and last extension are dropped only when the path has a slash and the file name has
    // text before its last dot; otherwise the input comes back whole. In "/home.d/x" the dot
    // belongs to the folder, so nothing is cut.
    const std::pair<std::string, std::string> names[] = {
        {"/home/u/Banks/Tunings/just.scl", "just"}, {"/home/u/a.b.scl", "a.b"}, {"just.scl", "just.scl"},
        {"/home/u/noext", "/home/u/noext"},         {"/home/u/.scl", "/home/u/.scl"}, {"/home.d/x", "/home.d/x"},
    };
    for (const auto& [in, out] : names) EXPECT_EQ(deletionDisplayName(in), out) << in;
    EXPECT_EQ(deletionQuestion("/t/just.scl"), "Do you really want to delete bank: just ?");
}

TEST(FileOperations, CopyRefusesExistingNamesAndCreatesTheFolder) {
    TempDir dir;
    zelvo::test::writeFile(dir / "src.scl", "new");
    // Neither level exists yet, so the first copy has to create both.
    const fs::path folder = dir / "Tunings/Imported/";
    EXPECT_EQ(copyFileInto((dir / "src.scl").string(), folder.string(), (folder / "src.scl").string(), true),
              CopyFileResult::Copied);
    EXPECT_EQ(zelvo::test::readFile(folder / "src.scl"), "new");

    // The source changes so that the content of the target shows whether a copy took place.
    zelvo::test::writeFile(dir / "src.scl", "newer");
    EXPECT_EQ(copyFileInto((dir / "src.scl").string(), folder.string(), (folder / "src.scl").string(), true),
              CopyFileResult::AlreadyExists);
    EXPECT_EQ(zelvo::test::readFile(folder / "src.scl"), "new");
    // With false as the last argument an existing target is replaced instead of refused.
    EXPECT_EQ(copyFileInto((dir / "src.scl").string(), folder.string(), (folder / "src.scl").string(), false),
              CopyFileResult::Copied);
    EXPECT_EQ(zelvo::test::readFile(folder / "src.scl"), "newer");

    EXPECT_EQ(copyFileInto((dir / "missing").string(), folder.string(), (folder / "m.scl").string(), true),
              CopyFileResult::Failed);
    // A folder as source fails just like a missing file.
    EXPECT_EQ(copyFileInto(folder.string(), folder.string(), (folder / "d.scl").string(), true),
              CopyFileResult::Failed);
    // No temporaries or partial files left behind.
    std::vector<std::string> left;
    // The listing would also reveal an "m.scl" or "d.scl" left by the two failed copies.
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"src.scl"});
}

TEST(FileOperations, MenuLayoutCases) {
    TempDir dir;
    // The folders end in "/" because the expected full paths are made by putting the file name
    // straight after them.
    const std::string user = (dir / "user").string() + "/", factory = (dir / "factory").string() + "/";
    const std::string none = (dir / "none").string() + "/";
    fs::create_directories(user);
    fs::create_directories(factory);
    zelvo::test::writeFile(dir / "user/mine.scl", "x");
    zelvo::test::writeFile(dir / "factory/f1.scl", "x");
    zelvo::test::writeFile(dir / "factory/f2.scl", "x");

    // Both folders empty, no default name: one disabled empty entry in each menu.
    FileMenuLayout empty = layoutFileMenus("", none, none, "(no files)", true, ".scl", "");
    EXPECT_EQ(titles(empty.first), std::vector<std::string>{"(no files) (off)"});
    EXPECT_EQ(titles(empty.second), std::vector<std::string>{"(no files) (off)"});
    // The placeholder has no key, so choosing it could not lead to a file.
    EXPECT_TRUE(empty.firstMap.empty() && empty.secondMap.empty());

    // Default, first folder, separator, second folder; the selected file is checked.
    FileMenuLayout both = layoutFileMenus(factory + "f2.scl", factory, user, "-", true, ".scl", "Equal");
    EXPECT_EQ(titles(both.first), (std::vector<std::string>{"Equal", "f1", "f2 [x]", "---", "mine"}));
    EXPECT_EQ(titles(both.second), std::vector<std::string>{"mine"});
    // Keys are positions in the menu. The default takes 0 and maps to its name plus the suffix,
    // without a folder; the separator takes 3 and has no key, so "mine" is found under 4.
    EXPECT_EQ(both.firstMap, (std::map<int, std::string>{
                                 {0, "Equal.scl"}, {1, factory + "f1.scl"}, {2, factory + "f2.scl"}, {4, user + "mine.scl"}}));
    // The second menu counts its own positions from 0, so the same file has a different key there.
    EXPECT_EQ(both.secondMap, (std::map<int, std::string>{{0, user + "mine.scl"}}));

    // First folder empty: no separator; the second menu lists the same files in the same order.
    FileMenuLayout second = layoutFileMenus("", none, factory, "-", true, ".scl", "");
    EXPECT_EQ(titles(second.first), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(titles(second.second), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(second.secondMap.at(1), factory + "f2.scl");

    // A selected path naming none of the files: a disabled, checked entry at the end, no key.
    FileMenuLayout lost = layoutFileMenus("/gone/old.scl", factory, none, "-", false, ".scl", "Equal");
    EXPECT_EQ(titles(lost.first), (std::vector<std::string>{"Equal", "f1", "f2", "old (off) [x]"}));
    EXPECT_TRUE(lost.second.empty());
    // Equal, f1 and f2 have keys; the lost entry has none.
    EXPECT_EQ(lost.firstMap.size(), 3u);

    // Nothing selected, a default name and no second files: the default entry is checked.
    FileMenuLayout def = layoutFileMenus("", factory, none, "-", true, ".scl", "Equal");
    // An empty selection stands for the default. In the earlier case without a default name,
    // nothing was checked.
    EXPECT_EQ(titles(def.first), (std::vector<std::string>{"Equal [x]", "f1", "f2"}));
    EXPECT_EQ(titles(def.second), std::vector<std::string>{"- (off)"});
}

}  // namespace
