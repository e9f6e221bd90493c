/*
 * Checks that binary banks and single presets survive writing and reading, and that damaged or cut
 * images are refused without changing the bank. Most tests build an image from one bank, parse it
 * into another and compare values by position; some write the bytes by hand or patch a copy. The
 * byte layout comes from the helpers in the legacy namespace, so expected values can be read from
 * an image independently of the parser. Refusals are checked by comparing a snapshot taken before
 * the read with one taken after it.
 */
#include "core/ParameterIndexes.h"
#include "core/ParameterInfo.h"
#include "storage/Bank.h"
#include "storage/LegacyFormat.h"
#include "storage/Preset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zelvo::test::TempDir;

std::unique_ptr<Bank> newBank() {
    auto bank = std::make_unique<Bank>();
    bank->initPresets();
    return bank;
}

// Gives every working copy its own in-range values, name, notes and source type.
void fillDistinct(Bank& bank, unsigned seed) {
    // A fixed seed repeats the same values on each run, while tests with different seeds get
    // different banks, so values left over from another bank would show.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 128; ++i) {
        Preset* p = bank.getWorkingPreset(i);
        for (int k = 0; k < 725; ++k) p->setParameter(k, u(rng));
        // The readers bring values into range, so the source has to be in range already or the
        // exact comparisons after a round trip would fail.
        p->clampToParameterRanges(bank);
        p->setNameString("Preset " + std::to_string(i));
        p->setLegacyNotes(("notes " + std::to_string(i)).c_str());
        // Cycles through 0, 1 and 2; preset 3, for example, gets 0, which the preset round trip
        // relies on.
        p->setSourceType(i % 3);
    }
    // Only the working copies were filled so far; this brings the bank's live values in line with
    // the current one.
    bank.applyCurrentPreset();
}

// Everything a refused read must leave as it was.
std::string snapshot(Bank& bank) {
    std::string s = bank.getFileName() + "|" + std::to_string(bank.getCurrentPresetIndex()) + "|";
    const Bank::LegacyHeader& h = bank.legacyHeader();
    // The header goes in as raw bytes, so a change behind a text's NUL is noticed as well.
    s.append(reinterpret_cast<const char*>(&h), sizeof h);
    for (int i = 0; i < 128; ++i) {
        // Working and stored copies are separate objects, and a refused read must leave both
        // alone.
        for (Preset* p : {bank.getWorkingPreset(i), bank.getStoredPreset(i)}) {
            s += p->getName();
            s += p->getLegacyNotes();
            s += std::to_string(p->getSourceType()) + std::to_string(p->getParameterCount());
            s.append(reinterpret_cast<const char*>(p->getParameters()), 725 * sizeof(float));
        }
    }
    // The live values are held apart from the presets, so a read that touched only them would
    // otherwise go unnoticed.
    for (int k = 0; k < 725; ++k) s += std::to_string(bank.getParameterInfo(k)->value) + ",";
    return s;
}

// Copies the bank's image into a vector the test owns, which can then be patched or cut. The
// returned pointer is not freed here.
std::vector<unsigned char> bankImage(Bank& bank, bool oldLayout = false) {
    std::size_t size = 0;
    const unsigned char* image = bank.buildLegacyBankImage(&size, oldLayout);
    return std::vector<unsigned char>(image, image + size);
}

TEST(LegacyBank, Version0920RoundTripKeepsAllPresets) {
    TempDir dir;
    auto a = newBank();
    fillDistinct(*a, 1);
    std::strcpy(a->legacyHeader().bankName, "My Bank");
    // The bank is saved while standing on preset 5, yet the loaded one is expected on preset 0:
    // the selection is not restored from a bank file.
    a->selectPreset(5);
    const std::string path = (dir / "sub" / "Mine.zvk").string();
    // The folder has to exist before saving, because a save into a missing folder fails.
    fs::create_directory(dir / "sub");
    ASSERT_TRUE(a->saveLegacyBank(path, false));
    EXPECT_EQ(a->getFileName(), "Mine.zvk");
    // The header takes 1033 bytes and each of the 128 records 277 + 4 * 722 = 3165, so the records
    // end at 406153. The tail of 3 * 128 floats, 1536 bytes, starts 2 bytes before that end:
    // 406151 + 1536 = 407687.
    EXPECT_EQ(fs::file_size(path), 407687u);

    auto b = newBank();
    ASSERT_TRUE(b->loadLegacyBankFile(path, true)) << b->lastLegacyError();
    EXPECT_EQ(b->getFileName(), "Mine.zvk");
    EXPECT_EQ(b->getCurrentPresetIndex(), 0);
    EXPECT_STREQ(b->legacyHeader().bankName, "My Bank");
    EXPECT_EQ(std::string(b->legacyHeader().version, 4), "0920");
    for (int i = 0; i < 128; ++i) {
        const Preset* want = a->getWorkingPreset(i);
        // Only the working copies of the source were edited, so finding their values in both
        // copies here shows that the save writes the working copies and the load fills both.
        for (const Preset* got : {b->getStoredPreset(i), b->getWorkingPreset(i)}) {
            ASSERT_STREQ(got->getName(), want->getName()) << i;
            ASSERT_STREQ(got->getLegacyNotes(), want->getLegacyNotes()) << i;
            ASSERT_EQ(got->getSourceType(), want->getSourceType()) << i;
            for (int k = 0; k < 725; ++k) {
                // The tail overwrites half of the last record's last value; the reader puts the
                // default in its place.
                const float expected =
                    i == 127 && k == P::mod_wheel ? b->getDefaultValue(P::mod_wheel) : want->getParameters()[k];
                ASSERT_EQ(got->getParameters()[k], expected) << i << "/" << k;
            }
        }
        // The stored copy reports the number of values its record held; the working copy counts
        // all 725, including the three that come from the tail.
        EXPECT_EQ(b->getStoredPreset(i)->getParameterCount(), 722);
        EXPECT_EQ(b->getWorkingPreset(i)->getParameterCount(), 725);
    }
    // After a load the live values follow preset 0. The overwritten value belongs to record 127,
    // so no exception is needed here.
    for (int k = 0; k < 725; ++k) ASSERT_EQ(b->getParameterInfo(k)->value, a->getWorkingPreset(0)->getParameters()[k]) << k;
}

TEST(LegacyBank, OldLayoutReadsSevenHundredFourteenParameters) {
    auto a = newBank();
    fillDistinct(*a, 2);
    const std::vector<unsigned char> image = bankImage(*a, true);
    // 1033 + 128 * (277 + 4 * 714) = 402057, less the 2 bytes this layout leaves off the last
    // record. It has no tail.
    ASSERT_EQ(image.size(), 402055u);
    auto b = newBank();
    ASSERT_TRUE(b->parseLegacyBankImage(image.data(), image.size())) << b->lastLegacyError();
    for (int i = 0; i < 128; ++i) {
        const Preset* got = b->getWorkingPreset(i);
        for (int k = 0; k < 725; ++k) {
            float expected = k < 714 ? a->getWorkingPreset(i)->getParameters()[k] : b->getDefaultValue(k);
            // Without a tail, value 722 is set to 1.0 rather than to its default, so this must
            // come after the general rule above. Values 714 to 721, 723 and 724 keep their
            // defaults.
            if (k == 722) expected = 1.0f;
            if (i == 127 && k == P::soft)
                expected = b->getDefaultValue(P::soft);  // its last 2 bytes are not in the file
            ASSERT_EQ(got->getParameters()[k], expected) << i << "/" << k;
        }
    }
}

// A bank of version "0910": 438 parameters per record, no parameter count field in use, no tail.
std::vector<unsigned char> make0910Image(std::size_t lengthCut = 0) {
    // lengthCut shortens the image at its end. It may be at most 4 * 438 = 1752, because the name,
    // notes and source type of the last record are written without a bounds check.
    const int n = 438;
    std::vector<unsigned char> image(legacy::recordsEnd(n) - lengthCut, 0);
    // The literal is split on purpose: in one piece, the escape would read the following 0 as
    // another octal digit and the version would lose its first character. Together the parts give
    // 3 + 1 + 4 = 8 bytes.
    std::memcpy(image.data(), "zvk\0" "0910", 8);
    std::strcpy(reinterpret_cast<char*>(image.data() + legacy::kBankNameOffset), "Old Bank");
    legacy::putU32(image.data() + legacy::kCountOffset, 12345);  // ignored for this version
    for (int i = 0; i < 128; ++i) {
        unsigned char* r = image.data() + legacy::kRecordsOffset + std::size_t(i) * legacy::recordBytes(n);
        std::snprintf(reinterpret_cast<char*>(r), 25, "Old %d", i);
        std::strcpy(reinterpret_cast<char*>(r + legacy::kNotesOffset), "old notes");
        r[legacy::kSourceTypeOffset] = 2;
        for (int k = 0; k < n; ++k) {
            // Stops at the first value that no longer fits whole. A cut of 2 drops only the last
            // value of record 127, a cut of 100 its last 25 values.
            if (r + legacy::kParametersOffset + 4 * k + 4 > image.data() + image.size()) break;
            legacy::putFloat(r + legacy::kParametersOffset + 4 * k, 0.0f);
        }
    }
    return image;
}

TEST(LegacyBank, Version0910Reads438ParametersPerRecord) {
    EXPECT_EQ(legacy::recordBytes(438), 2029u);
    auto bank = newBank();
    const std::vector<unsigned char> image = make0910Image();
    ASSERT_TRUE(bank->parseLegacyBankImage(image.data(), image.size())) << bank->lastLegacyError();
    EXPECT_STREQ(bank->legacyHeader().bankName, "Old Bank");
    EXPECT_EQ(std::string(bank->legacyHeader().version, 4), "0910");
    for (int i = 0; i < 128; ++i) {
        const Preset* p = bank->getWorkingPreset(i);
        EXPECT_EQ(std::string(p->getName()), "Old " + std::to_string(i));
        EXPECT_STREQ(p->getLegacyNotes(), "old notes");
        EXPECT_EQ(p->getSourceType(), 2);
        for (int k = 0; k < 725; ++k) {
            // Values beyond the record take their defaults, except 722, which is 1.0 when a bank
            // has no tail.
            const float expected = k < 438 ? 0.0f : k == 722 ? 1.0f : bank->getDefaultValue(k);
            ASSERT_EQ(p->getParameters()[k], expected) << i << "/" << k;
        }
    }
    // Cut short by the 2 bytes that old files may lack: still read.
    const std::vector<unsigned char> cut = make0910Image(2);
    EXPECT_TRUE(bank->parseLegacyBankImage(cut.data(), cut.size())) << bank->lastLegacyError();
}

TEST(LegacyBank, RefusedImagesChangeNothing) {
    auto good = newBank();
    fillDistinct(*good, 3);
    const std::vector<unsigned char> image = bankImage(*good);
    // Each damaged case gets its own copy, so one change never carries over into the next.
    auto with = [&](auto change) {
        std::vector<unsigned char> copy = image;
        change(copy);
        return copy;
    };
    // The order matters: the entry at index 2, the wrong magic, is written to disk further down
    // and must produce an error naming the magic. A count of 0xFFFFFFFF is -1 when read as signed.
    // Three bytes short is one more than the two that may be missing.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<unsigned char>(image.begin(), image.begin() + 1033)},
        {"wrong magic", with([](auto& v) { v[2] = 'x'; })},
        {"magic without NUL", with([](auto& v) { v[3] = ' '; })},
        {"unknown version", with([](auto& v) { std::memcpy(v.data() + 4, "0930", 4); })},
        {"negative parameter count", with([](auto& v) { legacy::putU32(v.data() + legacy::kCountOffset, 0xFFFFFFFFu); })},
        {"truncated inside the records", std::vector<unsigned char>(image.begin(), image.begin() + 200000)},
        {"3 bytes short of the records' end", std::vector<unsigned char>(image.begin(), image.begin() + legacy::recordsEnd(722) - 3)},
        {"0910 cut inside its records", make0910Image(100)},
    };
    // Contents and selection differ from those of the source image, so even a partly applied read
    // would alter the snapshot. The same bank then serves for all cases.
    auto bank = newBank();
    fillDistinct(*bank, 4);
    bank->selectPreset(9);
    const std::string before = snapshot(*bank);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(bank->parseLegacyBankImage(c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(bank->lastLegacyError().empty());
        EXPECT_EQ(snapshot(*bank), before);
    }

    TempDir dir;
    zelvo::test::writeFile(dir / "bad.zvk", std::string(cases[2].bytes.begin(), cases[2].bytes.end()));
    EXPECT_FALSE(bank->loadLegacyBankFile((dir / "bad.zvk").string(), true));
    EXPECT_NE(bank->lastLegacyError().find("magic"), std::string::npos);
    EXPECT_FALSE(bank->loadLegacyBankFile((dir / "missing.zvk").string(), true));
    // The snapshot starts with the file name, so this also shows that a refused file does not
    // rename the bank.
    EXPECT_EQ(snapshot(*bank), before);
}

// Every layout cut at each record boundary, a few bytes around it, and through the tail: each image
// is either read as the format says or refused with the bank untouched. Each cut sits in a buffer of
// exactly its size, so a read past the end shows under the address sanitizer.
TEST(LegacyBank, TruncatedImagesAreReadOrRefusedNeverOverrun) {
    auto source = newBank();
    fillDistinct(*source, 6);
    std::vector<unsigned char> image0910 = make0910Image();
    for (int i = 0; i < 128; ++i) {  // distinct values, so a misplaced read shows
        unsigned char* r = image0910.data() + legacy::kRecordsOffset + std::size_t(i) * legacy::recordBytes(438);
        // Value k of preset i is i + k / 1024, which a float holds exactly; preset 3, value 256
        // gives 3.25. Many lie above 1, which works because the comparison uses the stored copies,
        // and these are expected to keep the file's values unclamped.
        for (int k = 0; k < 438; ++k) legacy::putFloat(r + legacy::kParametersOffset + 4 * std::size_t(k), float(i) + float(k) / 1024);
    }
    const struct {
        const char* what;
        int n;
        std::vector<unsigned char> full;
    } layouts[] = {
        {"current", 722, bankImage(*source, false)},
        {"old", 714, bankImage(*source, true)},
        {"0910", 438, image0910},
    };
    auto bank = newBank();
    std::string before = snapshot(*bank);  // taken again only after a read changed the bank
    for (const auto& layout : layouts) {
        const std::size_t end = legacy::recordsEnd(layout.n);
        // These cuts end before the header is complete: no bytes, magic and version only, the
        // middle of the count field, and one byte before the first record.
        std::vector<std::size_t> cuts = {0, 8, legacy::kCountOffset + 2, legacy::kRecordsOffset - 1};
        for (int i = 0; i <= 128; ++i) {
            const std::size_t boundary = legacy::kRecordsOffset + std::size_t(i) * legacy::recordBytes(layout.n);
            // 278 is one byte past the 277 that precede a record's values, so that cut falls
            // inside its first value.
            for (std::size_t at : {boundary - 1, boundary, boundary + 2, boundary + 278})
                if (at <= layout.full.size()) cuts.push_back(at);
        }
        // The tail begins at end - 2, so end + 1 holds no whole tail value, end + 2 holds one, end
        // + 6 two and end + 1000 has 1002 / 4 = 250. Layouts without a tail skip the lengths
        // beyond their own size.
        for (std::size_t at : {end - 4, end - 3, end - 2, end - 1, end + 1, end + 2, end + 3, end + 6, end + 1000})
            if (at <= layout.full.size()) cuts.push_back(at);
        cuts.push_back(layout.full.size());

        for (std::size_t length : cuts) {
            SCOPED_TRACE(std::string(layout.what) + " cut to " + std::to_string(length) + " bytes");
            const std::vector<unsigned char> cut(layout.full.begin(), layout.full.begin() + std::ptrdiff_t(length));
            const bool read = bank->parseLegacyBankImage(cut.data(), cut.size());
            // Old files may lack the last 2 bytes of their records; anything shorter is refused.
            ASSERT_EQ(read, length >= end - 2) << bank->lastLegacyError();
            if (!read) {
                EXPECT_FALSE(bank->lastLegacyError().empty());
                ASSERT_EQ(snapshot(*bank), before);
                continue;
            }
            before = snapshot(*bank);
            // Expected values come straight from the bytes at their place in the layout.
            const std::size_t tailValues = length > end ? (length - legacy::tailOffset(layout.n)) / 4 : 0;
            for (int i = 0; i < 128; ++i) {
                const float* got = bank->getStoredPreset(i)->getParameters();
                const std::size_t record = legacy::kRecordsOffset + std::size_t(i) * legacy::recordBytes(layout.n);
                ASSERT_EQ(bank->getStoredPreset(i)->getName(), legacy::fieldText(cut.data() + record, 24)) << i;
                for (int k = 0; k < 725; ++k) {
                    // The default stands unless one of the rules below finds a whole value in the
                    // bytes.
                    float expected = bank->getDefaultValue(k);
                    // The last value of record 127 is complete only when the image stops exactly
                    // at the records' end. A shorter image lacks some of its bytes, and in a
                    // longer one the tail overlaps it, so both give the default.
                    if (k < layout.n && !(i == 127 && k == layout.n - 1 && length != end))
                        expected = legacy::getFloat(cut.data() + record + legacy::kParametersOffset + 4 * std::size_t(k));
                    if (k >= 722) {
                        // The tail is ordered by parameter first, then by preset. Value 723 of
                        // preset 5 is entry 1 * 128 + 5 = 133, at 532 bytes into the tail. Entries
                        // missing from a tail that was cut short keep the default; the fixed 1.0
                        // applies only when there is no tail at all.
                        const std::size_t v = std::size_t(k - 722) * 128 + std::size_t(i);
                        if (v < tailValues) expected = legacy::getFloat(cut.data() + legacy::tailOffset(layout.n) + 4 * v);
                        else if (k == 722 && length <= end) expected = 1.0f;
                    }
                    // Comparing bytes instead of floats tells 0.0 from -0.0 and would accept a NaN
                    // that was copied unchanged.
                    ASSERT_EQ(std::memcmp(&got[k], &expected, sizeof(float)), 0) << i << "/" << k << ": " << got[k] << " vs " << expected;
                }
            }
        }
    }
}

TEST(LegacyBank, OverlongHeaderTextsStayTerminated) {
    auto bank = newBank();
    std::vector<unsigned char> image = bankImage(*bank);
    // Both fields are filled without a NUL. The bank name loses its last character to the
    // terminator, leaving 255, while the web text keeps all 252, so the header in memory needs
    // room for a NUL behind them.
    std::memset(image.data() + legacy::kBankNameOffset, 'A', 256);
    std::memset(image.data() + legacy::kWebOffset, 'W', 252);
    ASSERT_TRUE(bank->parseLegacyBankImage(image.data(), image.size()));
    EXPECT_EQ(std::strlen(bank->legacyHeader().bankName), 255u);
    EXPECT_EQ(std::strlen(bank->legacyHeader().webText), 252u);
}

TEST(LegacyBank, AFailedSaveKeepsTheFileName) {
    TempDir dir;
    auto bank = newBank();
    EXPECT_FALSE(bank->saveLegacyBank((dir / "no such folder" / "x.zvk").string(), false));
    // This is the name of a fresh bank; only a successful save takes over the name of the file.
    EXPECT_EQ(bank->getFileName(), "Untitled.zvk");
}

TEST(LegacyPreset, ImageRoundTripBothLayouts) {
    auto a = newBank();
    fillDistinct(*a, 5);
    a->selectPreset(3);
    for (bool oldLayout : {false, true}) {
        SCOPED_TRACE(oldLayout ? "old layout" : "current layout");
        std::size_t size = 0;
        const unsigned char* image = a->buildLegacyPresetImage(&size, oldLayout);
        ASSERT_EQ(size, oldLayout ? 3133u : 3165u);
        // Byte 34 lies inside the notes field and flags that values 722 to 724 are stored behind
        // it, since neither record layout has a place for them.
        EXPECT_EQ(image[34], 1);
        auto b = newBank();
        // The image was made from preset 3; loading it with preset 7 selected shows that it goes
        // into the current preset and leaves the selection alone.
        b->selectPreset(7);
        ASSERT_TRUE(b->loadLegacyPresetImage(image, size));
        const Preset* got = b->getCurrentWorkingPreset();
        EXPECT_EQ(b->getCurrentPresetIndex(), 7);
        EXPECT_STREQ(got->getName(), "Preset 3");
        EXPECT_STREQ(got->getLegacyNotes(), "notes 3");
        EXPECT_EQ(got->getSourceType(), 0);
        const int n = oldLayout ? 714 : 722;
        for (int k = 0; k < 725; ++k) {
            // In the old layout only 714 to 721 fall back to defaults. The three values from 722
            // on survive in both layouts because they travel in the notes field.
            const float expected = k < n || k >= 722 ? a->getCurrentWorkingPreset()->getParameters()[k] : b->getDefaultValue(k);
            ASSERT_EQ(got->getParameters()[k], expected) << k;
            ASSERT_EQ(b->getParameterInfo(k)->value, expected) << k;
        }
    }
}

TEST(LegacyPreset, LengthLimitsAndDamagedValues) {
    auto bank = newBank();
    bank->selectPreset(2);
    const std::string before = snapshot(*bank);
    std::vector<unsigned char> bytes(6077, 0);
    // 277 bytes are the fixed part of a record and are refused; one byte more is accepted below.
    EXPECT_FALSE(bank->loadLegacyPresetImage(bytes.data(), 277));
    EXPECT_FALSE(bank->loadLegacyPresetImage(bytes.data(), 6077));
    EXPECT_FALSE(bank->loadLegacyPresetImage(nullptr, 3165));
    EXPECT_EQ(snapshot(*bank), before);

    // 278 bytes: a record without values; everything takes the defaults.
    std::memcpy(bytes.data(), "Tiny", 5);
    ASSERT_TRUE(bank->loadLegacyPresetImage(bytes.data(), 278));
    EXPECT_STREQ(bank->getCurrentPresetName(), "Tiny");
    // Value 722 takes its default here too; the fixed 1.0 belongs to bank images without a tail.
    for (int k = 0; k < 725; ++k) ASSERT_EQ(bank->getCurrentWorkingPreset()->getParameters()[k], bank->getDefaultValue(k));

    // Values that are no parameter values are brought into range; a name without NUL is cut.
    std::vector<unsigned char> image(3165, 0);
    std::memset(image.data(), 'N', 25);
    // Even values are too large and odd ones are NaN, so both kinds of damage are covered.
    for (int k = 0; k < 722; ++k) legacy::putFloat(image.data() + 277 + 4 * k, k % 2 ? NAN : 7.5f);
    ASSERT_TRUE(bank->loadLegacyPresetImage(image.data(), image.size()));
    EXPECT_EQ(std::string(bank->getCurrentPresetName()), std::string(24, 'N'));
    for (int k = 0; k < 725; ++k) {
        const float v = bank->getCurrentWorkingPreset()->getParameters()[k];
        // Both comparisons are false for NaN, so a NaN left in place fails here as well.
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << k << " " << v;
    }
}

TEST(LegacyPreset, NotesEndWhereTheExtraValuesBegin) {
    auto a = newBank();
    a->getCurrentWorkingPreset()->setLegacyNotes("a much longer note than fits");
    std::size_t size = 0;
    const unsigned char* image = a->buildLegacyPresetImage(&size, false);
    auto b = newBank();
    ASSERT_TRUE(b->loadLegacyPresetImage(image, size));
    // The notes start at byte 25 and the flag sits at byte 34, which leaves room for 9 characters.
    EXPECT_STREQ(b->getCurrentWorkingPreset()->getLegacyNotes(), "a much lo");

    // Without the flag the whole field is notes.
    std::vector<unsigned char> copy(image, image + size);
    copy[34] = 'x';
    ASSERT_TRUE(b->loadLegacyPresetImage(copy.data(), copy.size()));
    // Only 10 characters are compared, because the bytes behind the replaced flag are still those
    // of the extra values and now count as notes.
    EXPECT_EQ(std::string(b->getCurrentWorkingPreset()->getLegacyNotes()).substr(0, 10), "a much lox");
}

TEST(LegacyPreset, HandMadeFixtureLoads) {
    auto bank = newBank();
    const std::string bytes = zelvo::test::readFile(fs::path(ZELVO_TEST_DATA) / "storage" / "tiny.zvp");
    ASSERT_EQ(bytes.size(), 3165u);
    ASSERT_TRUE(bank->loadLegacyPresetImage(bytes.data(), bytes.size()));
    EXPECT_STREQ(bank->getCurrentPresetName(), "Fixture Lead");
    EXPECT_STREQ(bank->getCurrentWorkingPreset()->getLegacyNotes(), "no notes");
    // 0.25 and 0.75 are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(bank->getCurrentWorkingPreset()->getParameters()[P::volume], 0.25f);
    EXPECT_EQ(bank->getCurrentWorkingPreset()->getParameters()[P::anticlick], 0.75f);
}

}  // namespace
