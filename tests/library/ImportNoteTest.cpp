// The notes that an import leaves in the workspace folder before it moves its files in, as a new panel
// finds them: whole, cut short, damaged or hostile, or none of ours. A panel lists only what a note names
// that exists inside the workspace through real folders, removes every note of ours it has read or
// found damaged, and leaves alone what is not ours; no file of the user's goes. Each holds as well in a
// workspace that the user moved to another disk and linked back: the link at its root is the workspace,
// and no link below it is followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <map>

#include "BrowserOperationsRig.h"
#include "library/ImportNote.h"
#include "support/TempDir.h"

using zelvo::test::PanelRig;
using zelvo::test::readFile;
using zelvo::test::writeFile;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHead = "zelvo import note 1\n";

// Every file and folder below the folder (links as links), the database files left out.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const std::string name = it->path().lexically_relative(folder).generic_string();
        if (name.rfind("workspace.db", 0) == 0) continue;
        if (it->is_symlink()) files[name] = "<link to " + fs::read_symlink(it->path()).string() + ">";
        else if (it->is_regular_file()) files[name] = readFile(it->path());
        else files[name] = "<folder>";
    }
    return files;
}

// How the workspace folder is reached: as a folder, or through a link the user put in its place.
enum class Reach { Folder, Link };
void PrintTo(Reach reach, std::ostream* out) { *out << (reach == Reach::Folder ? "a folder" : "through a link"); }

class ImportNoteTest : public ::testing::Test, public ::testing::WithParamInterface<Reach>, public PanelRig {
protected:
    void SetUp() override {
        writePreset("Pads/Warm.zvp2", "Ann");
        open();
        // In the workspace folder, not listed: what a killed import moved in.
        writePreset("Sixty/A.zvp2", "Ann");
        writePreset("Sixty/Sub/B.zvp2", "Ann");
        // Outside the workspace folder, and a link to it inside.
        writePreset("../outside/X.zvp2", "Eve");
        fs::create_directory_symlink(scope.root() / "outside", workspace / "Link");
        if (GetParam() == Reach::Link) {
            // Moved to another disk, index and all, and linked back under its name.
            fs::create_directories(scope.root() / "disk");
            fs::rename(workspace, scope.root() / "disk" / "Banks");
            fs::create_directory_symlink(scope.root() / "disk" / "Banks", workspace);
        }
    }
    fs::path note(const std::string& suffix = "abc123") { return workspace / (std::string(ImportNote::kPrefix) + suffix); }
    // What a new panel does as it starts; true when it started listing.
    bool startPanel() {
        const bool started = operations->finishNotedImports("", false);
        if (operations->rescan().isRunning()) operations->rescan().wait();
        runIdle();
        return started;
    }
    bool listedAnywhere(const std::string& path) { return folderId(path) >= 0; }
};

TEST_P(ImportNoteTest, AWholeNoteHasItsFilesListedAndGoes) {
    writeFile(note(), std::string(kHead) + "folder Sixty\ndir Sub\nfile A.zvp2\nfile Sub/B.zvp2\nend\n");
    const auto before = snapshot(workspace);
    EXPECT_TRUE(startPanel());
    EXPECT_EQ(presetNamesIn("Sixty"), std::vector<std::string>{"A"});
    EXPECT_EQ(presetNamesIn("Sixty/Sub"), std::vector<std::string>{"B"});
    EXPECT_EQ(presetNamesIn("Pads"), std::vector<std::string>{"Warm"});
    EXPECT_FALSE(fs::exists(note()));
    auto after = snapshot(workspace);
    after[note().filename().string()] = before.at(note().filename().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{""}) << "only the progress box";
    // Nothing is left to finish: the next panel starts nothing.
    EXPECT_FALSE(startPanel());
}

TEST_P(ImportNoteTest, ANoteThatCannotBeReadIsRemovedAndNothingElse) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty (killed as it was made)", ""},
        {"cut short in its first line", "zelvo imp"},
        {"cut short before its last line", std::string(kHead) + "folder Sixty\nfile A.zvp2\n"},
        {"without its last line end", std::string(kHead) + "folder Sixty\nfile A.zvp2\nend"},
        {"a line of no kind", std::string(kHead) + "folder Sixty\nrm A.zvp2\nend\n"},
        {"no folder line", std::string(kHead) + "file Sixty/A.zvp2\nend\n"},
        {"a broken escape", std::string(kHead) + "folder Six%G1ty\nfile A.zvp2\nend\n"},
        {"an escape cut short", std::string(kHead) + "folder Sixty\nfile A.zvp2%2\nend\n"},
        {"a folder outside", std::string(kHead) + "folder ../outside\nfile X.zvp2\nend\n"},
        {"an absolute folder", std::string(kHead) + "folder " + (scope.root() / "outside").string() + "\nfile X.zvp2\nend\n"},
        {"an escaped way out", std::string(kHead) + "folder %2E%2E/outside\nfile X.zvp2\nend\n"},
    };
    const auto before = snapshot(workspace);
    const auto outside = snapshot(scope.root() / "outside");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(note(), c.text);
        startPanel();
        EXPECT_FALSE(fs::exists(fs::symlink_status(note()))) << "the note stays";
        EXPECT_EQ(snapshot(workspace), before);
        EXPECT_EQ(snapshot(scope.root() / "outside"), outside);
        EXPECT_FALSE(listedAnywhere("Sixty"));
        EXPECT_FALSE(listedAnywhere("outside"));
        EXPECT_EQ(presetNamesIn("Pads"), std::vector<std::string>{"Warm"});
    }
}

TEST_P(ImportNoteTest, OnlyWhatTheNoteNamesInsideTheWorkspaceIsListed) {
    // Well formed, and naming places outside, through a link, as what they are not, or not at all:
    // only Sixty/A.zvp2 is a file the note may name.
    writeFile(note(), std::string(kHead) +
                          "folder Sixty\n"
                          "file ../../outside/X.zvp2\n"
                          "file %2E%2E/Link/X.zvp2\n"
                          "file /etc/passwd\n"
                          "file ./A.zvp2\n"
                          "file Sub//B.zvp2\n"
                          "file Sub/B.zvp2%00\n"
                          "file Sub\\B.zvp2\n"
                          "dir Sub/B.zvp2\n"
                          "file Missing.zvp2\n"
                          "file A.zvp2\n"
                          "end\n");
    writeFile(note("def456"), std::string(kHead) + "folder Link\nfile X.zvp2\nend\n");
    writeFile(note("ghi789"), std::string(kHead) + "folder \nfile Link/X.zvp2\ntree Link\ntree ../outside\ntree %2E%2E\nend\n");
    const auto before = snapshot(workspace);
    const auto outside = snapshot(scope.root() / "outside");
    EXPECT_TRUE(startPanel());
    EXPECT_EQ(presetNamesIn("Sixty"), std::vector<std::string>{"A"});
    EXPECT_FALSE(listedAnywhere("Sixty/Sub"));
    EXPECT_FALSE(listedAnywhere("Link"));
    EXPECT_FALSE(listedAnywhere("outside"));
    EXPECT_FALSE(listedAnywhere(".."));
    for (const char* suffix : {"abc123", "def456", "ghi789"}) EXPECT_FALSE(fs::exists(note(suffix))) << suffix;
    auto after = snapshot(workspace);
    for (const char* suffix : {"abc123", "def456", "ghi789"}) after[note(suffix).filename().string()] = before.at(note(suffix).filename().string());
    EXPECT_EQ(after, before);
    EXPECT_EQ(snapshot(scope.root() / "outside"), outside);
}

TEST_P(ImportNoteTest, AFolderNotedWholeIsListedWithoutWhatLinksLeadTo) {
    // As an AI result notes its folder, whose files may have come in under other names.
    fs::create_directory_symlink(scope.root() / "outside", workspace / "Sixty" / "Out");
    fs::create_symlink(scope.root() / "outside" / "X.zvp2", workspace / "Sixty" / "Y.zvp2");
    writeFile(note(), std::string(kHead) + "folder Sixty\ntree \nend\n");
    EXPECT_TRUE(startPanel());
    EXPECT_EQ(presetNamesIn("Sixty"), std::vector<std::string>{"A"});
    EXPECT_EQ(presetNamesIn("Sixty/Sub"), std::vector<std::string>{"B"});
    EXPECT_FALSE(listedAnywhere("Sixty/Out"));
    EXPECT_FALSE(fs::exists(note()));
}

TEST_P(ImportNoteTest, WhatIsNotOursOrStillLivesIsLeftAlone) {
    writeFile(scope.root() / "outside" / "letter.txt", "the user's");
    // A link of a note's name to a file of the user's; a folder of that name; a look-alike name; a file
    // too large to be a note; a FIFO; the note of an import that still runs.
    fs::create_symlink(scope.root() / "outside" / "letter.txt", note("link01"));
    fs::create_directories(note("folder"));
    writeFile(note("folder") / "kept.txt", "the user's");
    writeFile(workspace / (std::string(ImportNote::kPrefix) + "backup1"), "not a note");
    writeFile(workspace / (std::string(ImportNote::kPrefix) + "1"), "");
    writeFile(note("large1"), std::string(kHead) + "folder Sixty\nfile A.zvp2\nend\n");
    fs::resize_file(note("large1"), ImportNote::kMaxBytes + 1);
    ASSERT_EQ(::mkfifo(note("fifo01").c_str(), 0600), 0);
    ImportNote living(workspace.string(), (workspace / "Sixty").string(), {{"A.zvp2", false}});
    ASSERT_TRUE(living.ok());
    const auto before = snapshot(workspace);
    EXPECT_FALSE(startPanel()) << "nothing to finish";
    EXPECT_EQ(snapshot(workspace), before);
    EXPECT_EQ(readFile(scope.root() / "outside" / "letter.txt"), "the user's");
    EXPECT_FALSE(listedAnywhere("Sixty"));
    // A rescan of the user's lists the files, and leaves the living import's note to it.
    operations->rescanWorkspace();
    operations->rescan().wait();
    runIdle();
    EXPECT_EQ(presetNamesIn("Sixty"), std::vector<std::string>{"A"});
    EXPECT_TRUE(fs::exists(living.path()));
}

// A file of a note's name that no import wrote: the user's own (as `echo mine > ...` makes it), another
// program's or another version's. It is no note: it stays as it is and no panel starts work for it, while
// the note of a killed import beside it is still taken.
TEST_P(ImportNoteTest, AFileOfANotesNameThatNoImportWroteIsLeftAsItIs) {
    const std::map<std::string, std::string> lookAlikes = {
        {"backup", "mine\n"},
        {"binary", std::string("\0\xff\xfe\x01zelvo\n\0end\n", 14)},
        {"versn2", "zelvo import note 2\nfolder Sixty\nfile A.zvp2\nend\n"},
        {"longer", "zelvo import note 10\nfolder Sixty\nfile A.zvp2\nend\n"},
        {"spaced", " zelvo import note 1\nfolder Sixty\nfile A.zvp2\nend\n"},
    };
    for (const auto& [suffix, text] : lookAlikes) writeFile(note(suffix), text);
    const auto before = snapshot(workspace);
    EXPECT_FALSE(startPanel()) << "nothing to finish";
    EXPECT_EQ(snapshot(workspace), before);
    EXPECT_FALSE(listedAnywhere("Sixty"));

    writeFile(note(), std::string(kHead) + "folder Sixty\nfile A.zvp2\nend\n");
    EXPECT_TRUE(startPanel());
    EXPECT_EQ(presetNamesIn("Sixty"), std::vector<std::string>{"A"});
    EXPECT_FALSE(fs::exists(note()));
    EXPECT_EQ(snapshot(workspace), before);
    EXPECT_FALSE(startPanel()) << "nothing left to finish";
}

TEST_P(ImportNoteTest, TheImportsOwnNoteStaysOnlyUntilItsFilesAreListed) {
    // Names as an archive may hold them: a per cent sign, a line break, letters beyond ASCII.
    const std::string odd = "100% \xc3\xa9\nnew.zvp2";
    writePreset("Sixty/" + odd, "Ann");
    const std::vector<ImportNoteEntry> entries{{"Sub", true}, {"A.zvp2", false}, {"Sub/B.zvp2", false}, {odd, false}};
    {
        ImportNote unplaced(workspace.string(), (workspace / "Sixty").string(), entries);
        ASSERT_TRUE(unplaced.ok());
        EXPECT_TRUE(fs::exists(unplaced.path()));
    }
    EXPECT_FALSE(ImportNote::anyAbandoned(workspace.string())) << "a move that failed takes its note away";
    std::string path;
    {
        ImportNote placed(workspace.string(), (workspace / "Sixty").string(), entries);
        ASSERT_TRUE(placed.ok());
        placed.placed();
        path = placed.path();
        // A rescan of another workspace folder (the setting changed meanwhile) does not take it for its own.
        EXPECT_TRUE(placed.isIn(workspace.string() + "/"));
        EXPECT_FALSE(placed.isIn((workspace / "Sixty").string()));
        EXPECT_FALSE(placed.isIn(scope.root().string()));
        EXPECT_FALSE(ImportNote::anyAbandoned(workspace.string())) << "held while its process lives";
    }
    // The process ended before the files were listed: the next panel lists them.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(startPanel());
    EXPECT_EQ(presetNamesIn("Sixty"), (std::vector<std::string>{"100% \xc3\xa9\nnew", "A"}));
    EXPECT_EQ(presetNamesIn("Sixty/Sub"), std::vector<std::string>{"B"});
    EXPECT_FALSE(fs::exists(path));
    // A folder outside the workspace gets no note.
    EXPECT_FALSE(ImportNote(workspace.string(), (scope.root() / "outside").string(), {}).ok());
    EXPECT_FALSE(ImportNote(workspace.string(), (workspace / ".." / "outside").string(), {}).ok());
}

TEST_P(ImportNoteTest, AnArchiveImportsNoteGoesWithItsRescanOrStaysForTheNextPanel) {
    const fs::path in = scope.root() / "incoming";
    fs::create_directories(in);
    const std::string preset = readFile(workspace / "Pads/Warm.zvp2");
    int error = 0;
    zip_t* z = zip_open((in / "Pack.zwzip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const char* name : {"One.zvp2", "Deep/Two.zvp2"}) {
        zip_source_t* src = zip_source_buffer(z, preset.data(), preset.size(), 0);
        zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_EQ(zip_close(z), 0);
    const auto notes = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(workspace))
            if (entry.path().filename().string().rfind(ImportNote::kPrefix, 0) == 0) found.push_back(entry.path().string());
        return found;
    };

    // Listed: the note goes with the rescan's commit.
    selectFolder("Pads");
    nextSelection = {(in / "Pack.zwzip").string()};
    operations->importFiles();
    EXPECT_EQ(notes().size(), 1u) << "noted before the rescan lists it";
    operations->rescan().wait();
    runIdle();
    EXPECT_EQ(presetNamesIn("Pads/Pack/Deep"), std::vector<std::string>{"Two"});
    EXPECT_EQ(notes(), std::vector<std::string>{});

    // The rescan refused (another instance holds the workspace): the note stays, also when the panel
    // goes, and the panel that comes next lists the files.
    MetadataStorage other;
    other.setWorkspace(bank.get(), workspace.string(), factory.string());
    ASSERT_FALSE(other.beginExclusive(false).isError());
    nextSelection = {(in / "Pack.zwzip").string()};
    operations->importFiles();
    other.rollback();
    EXPECT_FALSE(operations->rescan().isRunning());
    runIdle();
    EXPECT_TRUE(fs::is_directory(workspace / "Pads/Pack (1)"));
    EXPECT_FALSE(listedAnywhere("Pads/Pack (1)"));
    ASSERT_EQ(notes().size(), 1u);
    operations = std::make_unique<BrowserOperations>(this);
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_TRUE(startPanel());
    EXPECT_EQ(presetNamesIn("Pads/Pack (1)"), std::vector<std::string>{"One"});
    EXPECT_EQ(presetNamesIn("Pads/Pack (1)/Deep"), std::vector<std::string>{"Two"});
    EXPECT_EQ(notes(), std::vector<std::string>{});
}

TEST_P(ImportNoteTest, ABankImportTheIndexRefusedIsListedByTheNextPanel) {
    const fs::path in = scope.root() / "incoming";
    fs::create_directories(in);
    auto legacy = std::make_unique<Bank>();
    legacy->initPresets();
    ASSERT_TRUE(legacy->saveLegacyBank((in / "Classic.zvk").string()));
    selectFolder("Pads");
    // Another instance holds the workspace while the 128 files come in: they are not listed.
    MetadataStorage other;
    other.setWorkspace(bank.get(), workspace.string(), factory.string());
    ASSERT_FALSE(other.beginExclusive(false).isError());
    nextSelection = {(in / "Classic.zvk").string()};
    operations->importFiles();
    other.rollback();
    runIdle();
    ASSERT_TRUE(fs::is_directory(workspace / "Pads/Classic"));
    EXPECT_FALSE(listedAnywhere("Pads/Classic"));
    // The editor goes before any rescan: the next panel lists them by itself.
    operations = std::make_unique<BrowserOperations>(this);
    EXPECT_TRUE(startPanel());
    EXPECT_EQ(presetNamesIn("Pads/Classic").size(), 128u);
    EXPECT_FALSE(ImportNote::anyAbandoned(workspace.string()));
}

INSTANTIATE_TEST_SUITE_P(Workspaces, ImportNoteTest, ::testing::Values(Reach::Folder, Reach::Link),
                         [](const ::testing::TestParamInfo<Reach>& info) {
                             return info.param == Reach::Folder ? "AFolder" : "ThroughALink";
                         });

}  // namespace
