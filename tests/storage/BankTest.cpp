/*
 * Exercises a bank of presets through its live parameter records, working entries and stored
 * entries. Selecting another entry first writes the records into the entry being left, then
 * applies the new one; loading a preset fills the current working entry and applies it, limiting
 * values on the way. Defaults are a separate set, which initPresets copies into the entries and
 * applyDefaults puts into the records. Other cases cover file names, raw file access, smoothing by
 * block and the factory preset folder. The fixture runs initPresets before each BankTest case, so
 * expected values such as 0.5 for velocity come from those defaults.
 */
#include "core/ParameterEncoding.h"
#include "core/ParameterIndexes.h"
#include "core/ParameterInfo.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

namespace {

class BankTest : public ::testing::Test {
protected:
    void SetUp() override {
        bank = std::make_unique<Bank>();
        bank->initPresets();
    }
    // Reads the live record, not the working entry; tests compare the two to see whether a value
    // has been applied or written back.
    float record(int i) { return bank->getParameterInfo(i)->value; }
    std::unique_ptr<Bank> bank;
};

TEST_F(BankTest, NewBankHasDefinedRecordsAndLegacyHeader) {
    // Built without initPresets, so everything checked here must already be set by the
    // constructor.
    Bank fresh;
    EXPECT_EQ(fresh.getFileName(), "Untitled.zvk");
    // The version is read with an explicit length of 4, so the check does not depend on a
    // terminator after it.
    EXPECT_EQ(std::string(fresh.legacyHeader().version, 4), "0920");
    EXPECT_STREQ(fresh.legacyHeader().magic, "zvk");
    EXPECT_EQ(fresh.getCurrentPresetIndex(), 0);
    EXPECT_EQ(fresh.getParameterName(P::osc1_type), "osc1_type");
    EXPECT_STREQ(fresh.getParameterInfo(P::mode)->formatValue(fresh.getParameterInfo(P::mode)->value), "poly_1");
}

TEST_F(BankTest, InitPresetsNamesEveryEntryAndKeepsTheCurrentIndex) {
    EXPECT_STREQ(bank->getPresetName(0), "init");
    EXPECT_STREQ(bank->getPresetName(1), "init2");
    EXPECT_STREQ(bank->getPresetName(127), "init128");
    for (int i = 0; i < 725; ++i) {
        ASSERT_EQ(bank->getDefaultValue(i), parameterDefinition(i).initialValue()) << i;
        ASSERT_EQ(bank->getSavedDefaultValues()[i], bank->getDefaultValue(i));
        ASSERT_EQ(bank->getWorkingPreset(77)->getParameters()[i], bank->getDefaultValue(i));
        ASSERT_EQ(bank->getStoredPreset(127)->getParameters()[i], bank->getDefaultValue(i));
    }
    bank->selectPreset(5);
    bank->getParameterInfo(P::velocity)->setValue(0.9f);
    // A second run takes the defaults from the live records: velocity was set to 0.9, so 0.9
    // becomes its default. The selection stays at 5, and names count from one, hence init6.
    bank->initPresets();
    EXPECT_EQ(bank->getCurrentPresetIndex(), 5);
    EXPECT_EQ(bank->getDefaultValue(P::velocity), 0.9f);
    EXPECT_STREQ(bank->getCurrentPresetName(), "init6");
}

// Every entry starts from the defaults, but writing one entry (stored or working) changes no other.
TEST_F(BankTest, EveryEntryIsItsOwnAfterInit) {
    const int i = P::velocity;
    const float def = bank->getDefaultValue(i);
    // Picks a value clearly different from the default, whatever that is: a default of 0.5 gives
    // 0.1.
    const float other = def < 0.5f ? 0.9f : 0.1f;
    bank->getWorkingPreset(3)->setParameter(i, other);
    bank->getStoredPreset(0)->getParameters()[i] = other;
    bank->selectPreset(9);
    bank->getParameterInfo(i)->setValue(other);
    // Writes the live records into working entry 9 only; stored entry 9 keeps its default, as the
    // loop checks.
    bank->storeParametersToCurrent();
    for (int k = 0; k < Bank::kPresetCount; ++k) {
        const bool written = k == 3 || k == 9;
        ASSERT_EQ(bank->getWorkingPreset(k)->getParameters()[i], written ? other : def) << k;
        ASSERT_EQ(bank->getStoredPreset(k)->getParameters()[i], k == 0 ? other : def) << k;
    }
    EXPECT_EQ(bank->getDefaultValue(i), def);
}

TEST_F(BankTest, SelectStoresTheCurrentEntryAndAppliesTheNewOne) {
    bank->getParameterInfo(P::velocity)->setValue(0.9f);
    bank->getParameterInfo(P::mode)->setValue(1 * kStepUnit);
    // Were the records stored here, working entry 0 would already hold 0.9 instead of the 0.5
    // checked next.
    bank->selectPreset(0);  // already current: nothing is stored
    EXPECT_EQ(bank->getWorkingPreset(0)->getParameters()[P::velocity], 0.5f);

    bank->selectPreset(3);
    EXPECT_EQ(bank->getCurrentPresetIndex(), 3);
    EXPECT_EQ(bank->getWorkingPreset(0)->getParameters()[P::velocity], 0.9f);
    EXPECT_EQ(record(8), 0.5f);
    // Applying entry 3 also recomputes the word index: mode returns to its default word 4, and
    // then to word 1 once entry 0 is selected again.
    EXPECT_EQ(bank->getParameterInfo(P::mode)->index, 4);

    bank->selectPreset(0);
    EXPECT_EQ(record(8), 0.9f);
    EXPECT_EQ(bank->getParameterInfo(P::mode)->index, 1);
    EXPECT_EQ(bank->getWorkingPreset(-1), bank->getWorkingPreset(0));
}

TEST_F(BankTest, LoadPresetTakesValuesMetadataAndDefaultsForMissingValues) {
    Preset p;
    p.setNameString("Short Legacy");
    for (int i = 0; i < 725; ++i) p.setParameter(i, 0.25f);
    // Only the first 714 values now count. Indexes 714 to 724 still hold 0.25 in the preset, yet
    // loading must give those 11 records their defaults.
    p.setParameterCount(714);
    p.setAuthor("A");
    p.setVendor("V");
    p.setNotes("N");
    p.setIcon("icon");
    p.setTags({"t1", "t2"});
    p.setLocationJson("{}");
    p.setBank("B");
    p.setDatabaseId(42);
    p.setFilePath("/x/y.zvp2");
    p.setSourceType(1);
    p.setFavorite(1);
    p.setBankIndex(9);
    p.setLegacyNotes("other");

    ASSERT_TRUE(bank->loadPreset(&p, false));
    const Preset* w = bank->getCurrentWorkingPreset();
    EXPECT_STREQ(w->getName(), "Short Legacy");
    // The working entry must equal the live record after loading, so it holds the value as applied
    // and not necessarily the raw 0.25.
    EXPECT_EQ(w->getParameters()[P::soft], bank->getParameterInfo(P::soft)->value);
    EXPECT_EQ(record(8), 0.25f);
    for (int i = 714; i < 725; ++i) EXPECT_EQ(record(i), bank->getDefaultValue(i)) << i;
    EXPECT_EQ(w->getAuthor(), "A");
    EXPECT_EQ(w->getVendor(), "V");
    EXPECT_EQ(w->getNotes(), "N");
    EXPECT_EQ(w->getIcon(), "icon");
    EXPECT_EQ(w->getTags().size(), 2u);
    EXPECT_EQ(w->getLocationJson(), "{}");
    EXPECT_EQ(w->getBank(), "B");
    EXPECT_EQ(w->getDatabaseId(), 42);
    EXPECT_EQ(w->getFilePath(), "/x/y.zvp2");
    EXPECT_EQ(w->getSourceType(), 1);
    // These belong to the entry, not to the loaded sound.
    EXPECT_EQ(w->isFavorite(), 0);
    EXPECT_EQ(w->getBankIndex(), -1);
    EXPECT_STREQ(w->getLegacyNotes(), "no notes");
    // The short count of 714 is not taken over; the entry is full again once the gaps are filled
    // with defaults.
    EXPECT_EQ(w->getParameterCount(), 725);
}

TEST_F(BankTest, LoadPresetKeepsTheWheelsWhenAsked) {
    // The wheel values go into the working entry, not the records, so the load has to carry them
    // over from there. With true, 720 and 721 keep 0.1 and 0.2 while 722 takes 0.75; with false
    // all three take 0.75.
    bank->getWorkingPreset()->setParameter(P::bend_wheel, 0.1f);
    bank->getWorkingPreset()->setParameter(P::mod_wheel, 0.2f);
    Preset p;
    for (int i = 0; i < 725; ++i) p.setParameter(i, 0.75f);
    bank->loadPreset(&p, true);
    EXPECT_EQ(record(720), 0.1f);
    EXPECT_EQ(record(721), 0.2f);
    EXPECT_EQ(record(722), 0.75f);
    bank->loadPreset(&p, false);
    EXPECT_EQ(record(720), 0.75f);
    EXPECT_EQ(record(721), 0.75f);
}

TEST_F(BankTest, OutOfRangeAndNaNValuesAreNeverStored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Preset p;
    // Cycles through three bad inputs by index: 0 gets NaN, 1 gets 7.5, 2 gets -3.0, then the
    // pattern repeats.
    for (int i = 0; i < 725; ++i) p.setParameter(i, i % 3 == 0 ? nan : (i % 3 == 1 ? 7.5f : -3.0f));
    bank->loadPreset(&p, false);
    const Preset* w = bank->getCurrentWorkingPreset();
    for (int i = 0; i < 725; ++i) {
        const float v = record(i);
        ASSERT_FALSE(std::isnan(v)) << i;
        ASSERT_GE(v, 0.0f) << i;
        ASSERT_LE(v, 1.0f) << i;
        // The limited value is written back, so the working entry cannot keep a NaN that the
        // record has dropped.
        ASSERT_EQ(w->getParameters()[i], v) << i;
        const ParameterInfo* info = bank->getParameterInfo(i);
        // Records with a word list also need an index inside it, from 0 to wordCount - 1, because
        // the index selects a word.
        if (info->words) {
            ASSERT_GE(info->index, 0);
            ASSERT_LT(info->index, info->wordCount);
        }
    }
    // Writing into the working copy directly is limited when it is applied.
    bank->getWorkingPreset()->setParameter(P::velocity, nan);
    bank->applyCurrentPreset();
    // NaN becomes 0.0, the bottom of the range, not the default of 0.5.
    EXPECT_EQ(bank->getWorkingPreset()->getParameters()[P::velocity], 0.0f);
    // The same through the value setter.
    float values[725];
    for (float& v : values) v = 2.0f;
    bank->setParameterValues(values);
    EXPECT_EQ(record(8), 1.0f);
    // A stepped record ends on a multiple of the step unit, where the plain record 8 is simply cut
    // to 1.0.
    EXPECT_EQ(record(0), 5 * kStepUnit);
}

TEST_F(BankTest, LoadingTheCurrentWorkingCopyOnlyAppliesIt) {
    // The source of the load is also its destination, so the edited value and name must survive
    // the call.
    Preset* w = bank->getCurrentWorkingPreset();
    w->setParameter(P::volume, 0.125f);
    w->setNameString("Mine");
    bank->loadPreset(w, false);
    EXPECT_EQ(record(9), 0.125f);
    EXPECT_STREQ(bank->getCurrentPresetName(), "Mine");
}

TEST_F(BankTest, ApplyDefaultsKeepsPitchBendAndSwitchesWarmAndBoostOn) {
    bank->getParameterInfo(P::bend_wheel)->setValue(0.9f);
    bank->getParameterInfo(P::velocity)->setValue(0.1f);
    float defaults[725];
    std::copy(bank->getDefaultValues(), bank->getDefaultValues() + 725, defaults);
    defaults[711] = 0.0f;
    defaults[712] = 0.0f;
    // A second bank is used to build the defaults, since captureDefaults takes them from a bank's
    // own records. Copying them over leaves the live records of the bank under test alone.
    Bank other;
    for (int i = 0; i < 725; ++i) other.getParameterInfo(i)->setValue(defaults[i]);
    other.captureDefaults();
    bank->copyDefaultsFrom(other);
    EXPECT_EQ(bank->getDefaultValue(P::warm), 0.0f);

    float previous[725];
    // Hands back the records as they were before the change. Velocity goes from 0.1 to its default
    // 0.5, pitch bend stays at 0.9, and 711 and 712 become 1.0 although their defaults are 0.0
    // here.
    bank->applyDefaults(previous);
    EXPECT_EQ(previous[720], 0.9f);
    EXPECT_EQ(previous[8], 0.1f);
    EXPECT_EQ(record(720), 0.9f);
    EXPECT_EQ(record(8), 0.5f);
    EXPECT_EQ(record(711), 1.0f);
    EXPECT_EQ(record(712), 1.0f);

    // Replaces the copied defaults, so warm goes from 0.0 back to 1.0.
    bank->restoreDefaults();
    EXPECT_EQ(bank->getDefaultValue(P::warm), 1.0f);
}

TEST_F(BankTest, RenamingCutsLikePresetNames) {
    bank->setCurrentPresetName("A name that is far too long");
    // The 27 characters are cut to 24.
    EXPECT_STREQ(bank->getCurrentPresetName(), "A name that is far too l");
}

TEST_F(BankTest, FileNameFromPath) {
    struct Case { const char* path; const char* name; };
    // A forward slash wins over a backslash: the mixed path is cut after its last forward slash
    // and keeps y\a.zvk. Backslashes separate only when there is no forward slash, and a path
    // ending in a slash gives an empty name.
    const Case cases[] = {{"C:\\x\\a.zvk", "a.zvk"}, {"C:/x/a.zvk", "a.zvk"}, {"a.zvk", "a.zvk"},
                          {"C:\\x/y\\a.zvk", "y\\a.zvk"}, {"/home/u/", ""}};
    for (const auto& c : cases) {
        bank->setFileNameFromPath(c.path);
        EXPECT_EQ(bank->getFileName(), c.name) << c.path;
    }
}

TEST_F(BankTest, WholeFileWriteAndBoundedRead) {
    zelvo::test::TempDir dir;
    const std::string path = (dir / "bank.bin").string();
    const std::string bytes = "0123456789";
    ASSERT_TRUE(bank->writeFile(path, bytes.data(), bytes.size()));
    char buf[4] = {};
    std::size_t size = 0;
    // The read stops at the buffer's 4 bytes, but size reports the whole file, 10, so a caller can
    // tell that the content was cut.
    ASSERT_TRUE(bank->readFile(path, buf, sizeof buf, &size));
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(size, 10u);
    char big[32] = {};
    // The size pointer may be null. The zeroed buffer is longer than the file, so the text ends in
    // a terminator.
    ASSERT_TRUE(bank->readFile(path, big, sizeof big, nullptr));
    EXPECT_STREQ(big, "0123456789");

    EXPECT_FALSE(bank->readFile((dir / "missing").string(), buf, sizeof buf, &size));
    // A folder is refused like a missing file, and writing does not create missing parent folders.
    EXPECT_FALSE(bank->readFile(dir.path().string(), buf, sizeof buf, &size));
    EXPECT_FALSE(bank->writeFile((dir / "no/such/folder/x").string(), bytes.data(), bytes.size()));
}

TEST_F(BankTest, SmoothingGlidesToTheTargetAndThenHolds) {
    ParameterInfo* volume = bank->getParameterInfo(P::volume);  // smoothing speed 6
    ParameterInfo* velocity = bank->getParameterInfo(P::velocity);  // no smoothing
    ASSERT_TRUE(volume->smoothingPending);
    bank->smoothParameters(256);
    ASSERT_NE(volume->samples, nullptr);
    EXPECT_GT(volume->samples[0], 0.0f);
    // The glide starts just above 0 and rises at every sample, still short of the 0.5 target after
    // 256 samples.
    for (int s = 1; s < 256; ++s) ASSERT_GT(volume->samples[s], volume->samples[s - 1]);
    EXPECT_LT(volume->samples[255], 0.5f);
    EXPECT_EQ(volume->sampleCount, 256);

    int blocks = 0;
    // The cap of 1000 blocks makes a glide that never settles fail the test instead of hanging it.
    while (volume->smoothingPending && blocks < 1000) {
        bank->smoothParameters(1024);
        ++blocks;
    }
    EXPECT_FALSE(volume->smoothingPending);
    EXPECT_GT(blocks, 2);
    EXPECT_EQ(volume->heldValue, 0.5f);
    // The block that ends the glide is filled with the exact target throughout, with no remainder
    // of the ramp left in it.
    for (int s = 0; s < 1024; ++s) ASSERT_EQ(volume->samples[s], 0.5f);

    // A settled record is refilled with its held value when the block length changes; records
    // without smoothing have no buffer at all.
    bank->smoothParameters(64);
    EXPECT_EQ(volume->sampleCount, 64);
    // A request beyond the buffer is cut to 8192 samples, so readers must go by sampleCount and
    // not by the length they asked for.
    bank->smoothParameters(100000);  // held to the buffer's length
    EXPECT_EQ(volume->sampleCount, 8192);
    EXPECT_EQ(volume->samples[8191], 0.5f);
    EXPECT_EQ(velocity->samples, nullptr);

    // A stepped record glides toward its word position over the word count.
    ParameterInfo* note = bank->getParameterInfo(P::osc1_note);  // osc1_note, 23 words, speed 6
    note->setValue(1.0f);
    // Again capped at 1000 blocks; the glide must settle on exactly 1.0, the top of the range.
    for (int b = 0; b < 1000 && note->smoothingPending; ++b) bank->smoothParameters(1024);
    EXPECT_EQ(note->heldValue, 1.0f);
}

TEST(FactoryPresets, FolderBesideTheLibraryFolder) {
    const std::string dir = factoryPresetsDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    // The expected ending is 17 characters long, both slashes included. The closing slash lets a
    // file name be appended directly.
    EXPECT_EQ(dir.substr(dir.size() - 17), "/Factory Presets/");
    EXPECT_EQ(factoryPresetsDirWrapper(), dir);
}

}  // namespace
