/*
 * Checks Preset as an object in memory: its starting values, the independence of copies, the
 * length limit of names, tags, the content hash, clamping and the bounds of the copying calls.
 * Most tests build a preset, call one member and compare exact results. A Bank takes part only
 * where clamping needs each parameter's range. Several tests rely on new presets holding 0 in all
 * 725 parameters.
 */
#include "core/ParameterEncoding.h"
#include "core/ParameterIndexes.h"
#include "storage/Bank.h"
#include "storage/Preset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Preset, NewPresetDefaults) {
    Preset p;
    EXPECT_STREQ(p.getName(), "init");
    EXPECT_STREQ(p.getLegacyNotes(), "no notes");
    EXPECT_EQ(p.getParameterCount(), 725);
    EXPECT_EQ(p.getMaxParameterCount(), 725);
    // 725 floats of 4 bytes each make 2900 bytes.
    EXPECT_EQ(p.getParametersByteSize(), 2900);
    EXPECT_EQ(p.isFavorite(), 0);
    EXPECT_EQ(p.getDatabaseId(), -2);
    EXPECT_EQ(p.getBankIndex(), -1);
    EXPECT_EQ(p.getSourceType(), 0);
    EXPECT_TRUE(p.getTags().empty());
    for (int i = 0; i < 725; ++i) ASSERT_EQ(p.getParameters()[i], 0.0f);
}

// Copies, and presets given another's values, hold them as values: writing one, by any member
// that writes, leaves the others as they were.
TEST(Preset, ValuesSharedWithCopiesStayEachPresetsOwn) {
    Bank bank;
    // Each entry changes parameter 7 through a different member. Lambdas without captures convert
    // to plain function pointers, so the bank comes in as an argument, though only the clamping
    // entry uses it.
    const std::pair<const char*, void (*)(Preset&, const Bank&)> writes[] = {
        {"setParameter", [](Preset& p, const Bank&) { p.setParameter(7, 0.75f); }},
        {"setParameters", [](Preset& p, const Bank&) { const float v[2] = {0.75f, 0.75f}; p.setParameters(v, 2, 6); }},
        {"setAllParameters", [](Preset& p, const Bank&) { std::vector<float> v(725, 0.75f); p.setAllParameters(v.data()); }},
        {"getParameters", [](Preset& p, const Bank&) { p.getParameters()[7] = 0.75f; }},
        {"clampToParameterRanges", [](Preset& p, const Bank& b) { p.getParameters()[7] = 3.0f; Preset q = p; q.clampToParameterRanges(b); p = q; }},
        {"assignCore (part)", [](Preset& p, const Bank&) { Preset other; other.setParameter(7, 0.75f); p.assignCore(other, 8); }},
    };
    for (const auto& [what, write] : writes) {
        Preset source;
        source.setParameter(7, 0.25f);
        Preset original = source;
        Preset copy = original;
        Preset assigned;
        assigned = original;
        Preset given;
        given.shareParameters(original);
        Preset whole;
        whole.assignCore(original, 0);
        // The six presets received the same values by copying, assigning, shareParameters and a
        // full assignCore, so every way of passing values on is covered.
        Preset* all[] = {&source, &original, &copy, &assigned, &given, &whole};
        for (Preset* written : all) {
            write(*written, bank);
            for (Preset* other : all) {
                if (other == written) continue;
                EXPECT_EQ(other->getParameters()[7], 0.25f) << what;
                // Some of the writers also change parameter 6, so that neighbour is checked as
                // well.
                EXPECT_EQ(other->getParameters()[6], 0.0f) << what;
            }
            EXPECT_NE(written->getParameters()[7], 0.25f) << what;
            // Back to the shared values for the next preset of the round.
            written->assignCore(written == &source ? original : source, 0);
            ASSERT_EQ(written->getParameters()[7], 0.25f) << what;
        }
        // Presets made before still hold zeros.
        EXPECT_EQ(Preset().getParameters()[7], 0.0f) << what;
    }
}

TEST(Preset, NameKeepsAtMost24BytesAndNeverSplitsACharacter) {
    struct Case { std::string in, out; };
    const std::string e = "\xC3\xA9";          // 2 bytes
    const std::string euro = "\xE2\x82\xAC";    // 3 bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // 4 bytes
    // The limit counts bytes, and a character that does not fit whole is dropped whole. With 21
    // letters, the 3-byte sign ends at byte 24 and stays, while the 4-byte one would end at byte
    // 25 and goes. Nine 3-byte signs take 27 bytes, so eight remain.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},  // 30 -> 24
        {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},        // exactly 24
        {"", ""},
        {std::string(23, 'a') + e, std::string(23, 'a')},                // é would straddle byte 24
        {std::string(22, 'a') + e + "b", std::string(22, 'a') + e},      // é ends at byte 24
        {std::string(22, 'a') + euro, std::string(22, 'a')},
        {std::string(21, 'a') + euro + "x", std::string(21, 'a') + euro},
        {std::string(21, 'a') + clef, std::string(21, 'a')},
        {std::string(20, 'a') + clef + "zz", std::string(20, 'a') + clef},
        {euro + euro + euro + euro + euro + euro + euro + euro + euro, euro + euro + euro + euro + euro + euro + euro + euro},
        // Not UTF-8 at all: cut by bytes.
        {std::string(30, '\x80'), std::string(24, '\x80')},
    };
    for (const auto& c : cases) {
        Preset p;
        p.setNameString(c.in);
        EXPECT_EQ(std::string(p.getName()), c.out) << c.in;
        EXPECT_LE(std::strlen(p.getName()), 24u);
    }
}

TEST(Preset, SetTagReplacesTheList) {
    Preset p;
    p.setTags({"a", "b"});
    p.setTag("bass");
    EXPECT_EQ(p.getTags(), std::vector<std::string>{"bass"});
    // An empty tag clears the list and does not store an empty entry.
    p.setTag("");
    EXPECT_TRUE(p.getTags().empty());
    p.setTags({"x"});
    // The new tag may be an element of the very list that is being replaced, so its text has to
    // outlive the old list.
    p.setTag(p.getTags()[0]);  // a tag of its own
    EXPECT_EQ(p.getTags(), std::vector<std::string>{"x"});
}

TEST(Preset, ContentHashOfKnownPresets) {
    Preset zero;
    // The exact text is fixed here, so a change in which values are hashed, or how, fails even if
    // hashes still differ from each other.
    EXPECT_EQ(zero.contentHash(), "306E6C9730B9FF637FF5BF6F2A47067C11B2EFC578F5C67463D5C31AE250DF24");

    Preset known;
    // Runs through the eighths from 0 to 1, which floats hold exactly, so no rounding blurs the
    // thousandths: 0.125 counts as 125.
    for (int i = 0; i < 725; ++i) known.setParameter(i, static_cast<float>(i % 9) * 0.125f);
    known.setParameter(P::poly, -0.5f);
    EXPECT_EQ(known.contentHash(), "422CC4C400348558F76503FE6034F2BA9F0017E269E5C280C326B831FC8D8A4C");

    // Only parameters 0..719 count, in thousandths truncated toward zero.
    Preset p;
    const std::string base = p.contentHash();
    p.setParameter(P::bend_wheel, 0.7f);
    p.setParameter(P::lfo_all_rt, 1.0f);
    EXPECT_EQ(p.contentHash(), base);
    // 0.0009 is 0.9 thousandths and truncates to 0, the same as an untouched parameter. Likewise
    // 0.5004 below counts as 500, just as 0.5 does.
    p.setParameter(P::bend_dn, 0.0009f);
    EXPECT_EQ(p.contentHash(), base);
    p.setParameter(P::bend_dn, 0.5f);
    const std::string half = p.contentHash();
    EXPECT_NE(half, base);
    p.setParameter(P::bend_dn, 0.5004f);
    EXPECT_EQ(p.contentHash(), half);
    // NaN has no thousandths and is hashed like 0.
    p.setParameter(P::bend_dn, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(p.contentHash(), base);
}

TEST(Preset, ClampToParameterRanges) {
    const auto bank = std::make_unique<Bank>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { int index; float in, out; };
    // For a list parameter the limit is its last word: flt1_type has seven, numbered 0 to 6, so
    // 0.5 comes down to 6 * kStepUnit. A value inside the list stays as it is and is not rounded
    // to a word. NaN becomes 0 in both kinds.
    const Case cases[] = {
        {8, 1.7f, 1.0f},      // velocity, continuous
        {8, -0.2f, 0.0f},
        {8, 0.25f, 0.25f},
        {8, nan, 0.0f},
        {10, 2.0f, 1.0f},     // eq_band: 3 words, step count 0
        {10, 0.3f, 0.3f},
        {101, 0.5f, 6 * kStepUnit},  // flt1_type: 7 words, 1000 steps
        {101, nan, 0.0f},
        {0, 0.0041f, 0.0041f},       // mode: inside the list, kept
        {4, 1.0001f, 1.0f},          // glide_log switch: never above 1
    };
    for (const auto& c : cases) {
        Preset q;
        q.setParameter(c.index, c.in);
        q.clampToParameterRanges(*bank);
        EXPECT_EQ(q.getParameters()[c.index], c.out) << c.index << " " << c.in;
    }
}

TEST(Preset, AssignCoreCopiesNameNotesTypeAndParameters) {
    Preset src;
    src.setNameString("Lead");
    src.setLegacyNotes("legacy text");
    src.setSourceType(2);
    src.setAuthor("someone");
    for (int i = 0; i < 725; ++i) src.setParameter(i, 0.25f);

    Preset all;
    all.setAuthor("keep");
    // A count of 0 copies all parameters. The author is not among the copied fields, so the target
    // keeps its own.
    all.assignCore(src, 0);
    EXPECT_STREQ(all.getName(), "Lead");
    EXPECT_STREQ(all.getLegacyNotes(), "legacy text");
    EXPECT_EQ(all.getSourceType(), 2);
    EXPECT_EQ(all.getAuthor(), "keep");
    EXPECT_EQ(all.getParameters()[P::lfo_all_rt], 0.25f);

    Preset some;
    // Any other count copies that many from the start, here indexes 0 to 713, and leaves the rest
    // untouched.
    some.assignCore(src, 714);
    EXPECT_EQ(some.getParameters()[P::soft], 0.25f);
    for (int i = 714; i < 725; ++i) EXPECT_EQ(some.getParameters()[i], 0.0f);
}

TEST(Preset, ParameterCopiesStayInsideTheArray) {
    Preset p;
    const float values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Indexes 720 to 724 take the values 1 to 5, and the other five values are dropped.
    p.setParameters(values, 10, 720);  // only 5 fit
    EXPECT_EQ(p.getParameters()[P::lfo_all_rt], 5.0f);
    // A negative start is refused as a whole. If only the part inside the array were copied,
    // parameter 0 would become 2, which the check on out[0] would reveal.
    p.setParameters(values, 3, -1);
    // Indexes one past the end and one before the start are ignored.
    p.setParameter(kParameterCount, 1.0f);
    p.setParameter(-1, 1.0f);
    float out[4] = {};
    p.copyParameters(out, 4);
    EXPECT_EQ(out[0], 0.0f);
    Preset copy(p);
    EXPECT_EQ(copy.getParameters()[P::osc_all_pt], 4.0f);
}

}  // namespace
