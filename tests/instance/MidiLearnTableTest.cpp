/*
 * Exercises the table that maps MIDI controllers to targets, first as a file and then as live
 * state. The file tests write bytes into a temporary folder, load or save through a table bound to
 * that path, and compare entries or raw bytes. The learn tests follow one path: learn mode on, a
 * target captured, then a controller resolved, which stores the target, ends learn mode and leaves
 * a save request for a later call. An entry of -1 means nothing is assigned.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/MidiLearnTable.h"
#include "support/TempDir.h"

using zelvo::test::readFile;
using zelvo::test::TempDir;
using zelvo::test::writeFile;

namespace {

// Builds the file form of the entries, four bytes each with the lowest byte first, whatever the
// byte order of the machine. 715 is 0x2CB and becomes CB 02 00 00. The cast to unsigned lets
// negative entries shift as plain bit patterns, so -1 becomes four FF bytes.
std::string tableBytes(std::initializer_list<int32_t> entries) {
    std::string s;
    for (int32_t e : entries)
        for (int b = 0; b < 4; ++b) s.push_back(char(uint32_t(e) >> (8 * b)));
    return s;
}

TEST(MidiLearnTable, LoadFileContentsCases) {
    TempDir dir;
    const auto path = dir / "midi_learn.tbl";
    struct Case {
        const char* what;
        std::string bytes;
        int32_t e0, e1, e2;
    } cases[] = {
        {"short file sets what it covers", tableBytes({9, 715}), 9, 715, -1},
        {"half an entry at the end is ignored", tableBytes({9}) + "\x05\x00", 9, -1, -1},
        {"entries outside -13..724 are ignored", tableBytes({725, -14, -13}), -1, -1, -13},
        {"huge values are ignored", tableBytes({0x7fffffff, int32_t(0x80000000), 0}), -1, -1, 0},
    };
    // A new table per case, so an entry the file leaves out shows the initial -1 and not a value
    // from the case before.
    for (const auto& c : cases) {
        writeFile(path, c.bytes);
        MidiLearnTable table(path.string());
        ASSERT_TRUE(table.load()) << c.what;
        EXPECT_EQ(table.getEntry(0), c.e0) << c.what;
        EXPECT_EQ(table.getEntry(1), c.e1) << c.what;
        EXPECT_EQ(table.getEntry(2), c.e2) << c.what;
        EXPECT_EQ(table.getEntry(131), -1) << c.what;
    }
}

TEST(MidiLearnTable, LongerFileReadsOnlyTheTable) {
    TempDir dir;
    const auto path = dir / "midi_learn.tbl";
    std::string bytes;
    // 200 entries make 800 bytes, and each entry equals its own index, so a read at a wrong offset
    // would show in entry 131.
    for (int c = 0; c < 200; ++c) bytes += tableBytes({c % 700});
    writeFile(path, bytes);
    MidiLearnTable table(path.string());
    ASSERT_TRUE(table.load());
    EXPECT_EQ(table.getEntry(131), 131);
    EXPECT_EQ(table.getEntry(132), -1);   // no entry beyond the table
}

TEST(MidiLearnTable, MissingFileChangesNothing) {
    TempDir dir;
    MidiLearnTable table((dir / "none.tbl").string());
    table.setEntry(3, 40);
    EXPECT_FALSE(table.load());
    EXPECT_EQ(table.getEntry(3), 40);
}

TEST(MidiLearnTable, SaveWritesAll528BytesAndRoundTrips) {
    TempDir dir;
    const auto path = dir / "midi_learn.tbl";
    MidiLearnTable table(path.string());
    // 724 is the highest entry a load accepts, and -11 checks that a negative entry survives the
    // trip.
    table.setEntry(0, 724);
    table.setEntry(20, -11);
    table.setEntry(131, 5);
    ASSERT_TRUE(table.save());
    std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 528u);
    EXPECT_EQ(bytes.substr(0, 4), tableBytes({724}));
    // Entry 20 starts at byte 20 * 4 = 80; the whole table is 132 * 4 = 528 bytes.
    EXPECT_EQ(bytes.substr(80, 4), tableBytes({-11}));
    int leftovers = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) leftovers += e.path() != path;
    EXPECT_EQ(leftovers, 0) << "no temporary file stays behind";

    MidiLearnTable other(path.string());
    ASSERT_TRUE(other.load());
    for (int c = 0; c < MidiLearnTable::kEntries; ++c) EXPECT_EQ(other.getEntry(c), table.getEntry(c)) << c;
}

TEST(MidiLearnTable, SaveWhereNoFolderCanBeMadeFailsAndKeepsTable) {
    TempDir dir;
    // A regular file stands where the table's parent folder would have to be, so creating that
    // folder must fail.
    writeFile(dir / "file", "x");
    MidiLearnTable table((dir / "file" / "midi_learn.tbl").string());
    table.setEntry(1, 7);
    EXPECT_FALSE(table.save());
    EXPECT_EQ(table.getEntry(1), 7);
}

TEST(MidiLearnTable, LearnModeAssignsPendingTargetAndRequestsSave) {
    TempDir dir;
    const auto path = dir / "midi_learn.tbl";
    MidiLearnTable table(path.string());
    table.setLearnMode(true);
    table.captureTarget(9);
    table.captureTarget(10);   // within the countdown: refused
    EXPECT_EQ(table.getPendingTarget(), 9);
    // Resolving controller 15 in learn mode stores the pending 9 as its entry and returns it at
    // once; entry 15 lies at byte 60 of the saved file.
    EXPECT_EQ(table.resolve(15), 9);
    EXPECT_FALSE(table.isLearnMode());
    EXPECT_EQ(table.getPendingTarget(), -1);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the audio thread never writes the file";
    EXPECT_TRUE(table.saveIfRequested());
    EXPECT_FALSE(table.saveIfRequested());
    EXPECT_EQ(readFile(path).substr(60, 4), tableBytes({9}));
}

TEST(MidiLearnTable, CountdownRefusesCapturesForEightBlocks) {
    MidiLearnTable table;
    table.setLearnMode(true);
    table.captureTarget(1);
    // Seven ticks still refuse target 2; the eighth, below, lets target 3 replace the pending one.
    for (int block = 0; block < 7; ++block) table.tickCountdown();
    table.captureTarget(2);
    EXPECT_EQ(table.getPendingTarget(), 1);
    table.tickCountdown();
    table.captureTarget(3);
    EXPECT_EQ(table.getPendingTarget(), 3);
}

TEST(MidiLearnTable, LearnModeWithoutTargetClearsParameterButKeepsPresetAction) {
    MidiLearnTable table;
    table.setEntry(30, 100);
    table.setEntry(31, -11);
    table.setLearnMode(true);
    // With no target pending, the touched controller loses its parameter, 100 becoming -1, and
    // learn mode ends. A preset action such as -11 stays, as controller 31 shows.
    EXPECT_EQ(table.resolve(30), -1);
    EXPECT_FALSE(table.isLearnMode());
    table.setLearnMode(true);
    EXPECT_EQ(table.resolve(31), -11);
    table.setLearnMode(false);
    table.captureTarget(5);   // learn mode off: nothing captured
    EXPECT_EQ(table.getPendingTarget(), -1);
}

}  // namespace
