/*
 * Checks the static parameter table against the records built from it and against expected names,
 * word lists, defaults and smoothing speeds. Tests that need records let defineParameters fill a
 * full array, then compare its entries with parameterDefinition for the same index. Some rows
 * store an item number in their value instead of a word position; for these, parameterItemNumbers
 * leads from position to item and parameterItemMap leads back. Totals over the whole table catch a
 * changed row, while the spot checks catch swaps that leave the totals alone.
 */
#include "core/ParameterEncoding.h"
#include "core/ParameterInfo.h"
#include "core/ParameterTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// A fresh, fully defined set of records, one for each parameter. Tests build their own, because
// setValue changes a record and would otherwise leak into the next test.
struct DefinedRecords {
    std::unique_ptr<ParameterInfo[]> records{new ParameterInfo[kParameterCount]};
    // The member initialiser has already allocated the array when this body runs.
    DefinedRecords() { defineParameters(records.get()); }
    // There is no range check, so i must lie between 0 and kParameterCount - 1.
    ParameterInfo& operator[](int i) { return records[i]; }
};

TEST(ParameterTable, CountsByKindAndSmoothing) {
    int continuous = 0, thousand = 0, byWords = 0, speed6 = 0, speed3 = 0;
    for (int i = 0; i < kParameterCount; ++i) {
        const auto& d = parameterDefinition(i);
        continuous += d.kind == ParameterKind::Continuous;
        thousand += d.kind == ParameterKind::Stepped1000;
        byWords += d.kind == ParameterKind::SteppedByWords;
        speed6 += d.smoothing == 6.0f;
        speed3 += d.smoothing == 3.0f;
        // Exact float comparison works because 0, 3 and 6 are represented without rounding.
        EXPECT_TRUE(d.smoothing == 0.0f || d.smoothing == 3.0f || d.smoothing == 6.0f) << d.name;
        // Ties the two fields together in both directions: a row of another kind with 1000 steps
        // fails just like a Stepped1000 row with a different count.
        EXPECT_EQ(d.kind == ParameterKind::Stepped1000, d.steps == 1000) << d.name;
        EXPECT_EQ(d.isStepped(), d.kind != ParameterKind::Continuous) << d.name;
    }
    // 426 continuous and 299 stepped rows make 725, so the last index is 724. Changing the kind of
    // one row moves two of the totals.
    EXPECT_EQ(continuous, 426);
    EXPECT_EQ(thousand + byWords, 299);
    EXPECT_EQ(thousand, 158);
    EXPECT_EQ(byWords, 141);
    // 78 and 8 smoothed rows leave 639 of the 725 without smoothing.
    EXPECT_EQ(speed6, 78);
    EXPECT_EQ(speed3, 8);
}

TEST(ParameterTable, NamesAreUniqueAndFoundByName) {
    std::set<std::string> names;
    for (int i = 0; i < kParameterCount; ++i) {
        const char* name = parameterDefinition(i).name;
        EXPECT_LE(std::strlen(name), 35u);
        // The second member of the result is false when the name was already in the set, which
        // reports the duplicate by name.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(parameterIndex(name), i) << name;
    }
    struct Case { const char* name; int index; };
    // Fixed anchors across the table: a row inserted or dropped shifts the entries after it, even
    // though the loop above would still agree with itself. stp1_start1 (442) and stp1_start (525)
    // also show that the lookup compares whole names, not beginnings.
    const Case cases[] = {
        {"mode", 0},          {"mix_osc4", 24},     {"osc1_type", 25},   {"osc4_mixto", 100},
        {"flt_keytrack", 112}, {"env3_target1", 155}, {"env4_vel2", 176}, {"lfo1_form", 184},
        {"lfo4_vel2", 240},   {"shp_mode", 241},    {"rev_wet", 287},    {"slot1_Src1", 288},
        {"slot10_Src1", 378}, {"slot15_Trg4", 437}, {"osc1_mute", 438},  {"stp1_start1", 442},
        {"stp1_hold1", 530},  {"stp1_start", 525},  {"stp2_start1", 546}, {"stp2_hold16", 649},
        {"arp_on", 650},      {"arp_wrap", 657},    {"arp_note16", 705}, {"shp_mute", 706},
        {"warm", 711},        {"macro1", 714},      {"pitch_fine", 719}, {"bend_wheel", 720},
        {"lfo_all_rt", 724},
    };
    for (const auto& c : cases) EXPECT_EQ(parameterIndex(c.name), c.index) << c.name;
    // The lookup is case-sensitive, as "mode" is index 0, and it answers -1 for a name that is not
    // in the table, the empty one included.
    EXPECT_EQ(parameterIndex("Mode"), -1);
    EXPECT_EQ(parameterIndex(""), -1);
    EXPECT_EQ(parameterIndex("stp3_start1"), -1);
}

TEST(ParameterTable, EveryStepStateRoundTripsAndInitialValuesAreInRange) {
    DefinedRecords r;
    for (int i = 0; i < kParameterCount; ++i) {
        const auto& d = parameterDefinition(i);
        ParameterInfo& p = r[i];
        EXPECT_STREQ(p.name, d.name);
        // The checks on the defined state have to come before the word loop, because setValue
        // overwrites value and index.
        EXPECT_EQ(p.value, d.initialValue()) << d.name;
        EXPECT_GE(p.value, 0.0f) << d.name;
        EXPECT_LE(p.value, 1.0f) << d.name;
        EXPECT_EQ(p.smoothing, d.smoothing);
        // A record starts with smoothing pending exactly when its speed is above 0.
        EXPECT_EQ(p.smoothingPending, d.smoothing > 0.0f) << d.name;
        // Continuous rows have no word list, so the position checks below do not apply to them.
        if (!d.isStepped()) continue;
        EXPECT_EQ(p.wordCount, d.wordCount);
        EXPECT_GE(d.wordCount, 2) << d.name;
        EXPECT_GE(d.defaultIndex, 0) << d.name;
        // Positions run from 0 to wordCount - 1, so a default equal to wordCount would already be
        // past the last word.
        EXPECT_LT(d.defaultIndex, d.wordCount) << d.name;
        EXPECT_EQ(p.index, d.defaultIndex) << d.name;
        // First and last word (and everything between) decode back to their position, and the
        // record's text is that word.
        for (int k = 0; k < d.wordCount; ++k) {
            // Encodes with the row's own steps and word count. The same position gives different
            // floats in the two encodings: position 1 of 2 words is 1.0 with 0 steps, but
            // kStepUnit with 1000.
            const float v = encodeStepIndex(k, d.steps, d.wordCount);
            ASSERT_EQ(p.setValue(v), v) << d.name << " " << k;
            ASSERT_EQ(p.index, k) << d.name;
            char word[32];
            wordAtPosition(d.words, k, word, sizeof word);
            // 31 characters and the terminating zero fill the 32-byte buffer.
            ASSERT_LE(std::strlen(word), 31u);
            ASSERT_STREQ(p.formatValue(v), word) << d.name << " " << k;
        }
        // Above the last word: the last word's encoding.
        p.setValue(1.0f);
        EXPECT_EQ(p.index, d.wordCount - 1) << d.name;
        // With 1000 steps the last word can lie far below 1: "mode" has 6 words and ends at 5 *
        // kStepUnit. With 0 steps the last word is encoded as 1.0 itself.
        EXPECT_EQ(p.value, encodeStepIndex(d.wordCount - 1, d.steps, d.wordCount)) << d.name;
    }
}

TEST(ParameterTable, KnownRecordsAfterDefinition) {
    DefinedRecords r;
    EXPECT_STREQ(r[0].name, "mode");
    EXPECT_EQ(r[0].value, 4 * kStepUnit);
    EXPECT_STREQ(r[0].formatValue(r[0].value), "poly_1");
    EXPECT_STREQ(r[720].name, "bend_wheel");
    EXPECT_EQ(r[720].value, 0.5f);
    EXPECT_STREQ(r[720].formatValue(r[720].value), "500");
    // 49 counts the selectable waves; separators in the list take no position, so Bass_1 sits at
    // 7.
    EXPECT_EQ(r[32].wordCount, 49);
    EXPECT_STREQ(r[32].formatValue(7 * kStepUnit), "Bass_1");
    EXPECT_EQ(r[184].wordCount, 52);
    EXPECT_STREQ(r[184].formatValue(r[184].value), "Tri");
    EXPECT_EQ(r[27].wordCount, 23);
    EXPECT_EQ(r[27].value, 0.5f);
    EXPECT_EQ(r[27].index, 11);
    EXPECT_EQ(r[27].smoothing, 6.0f);
    EXPECT_STREQ(r[27].formatValue(r[27].value), "0");
    EXPECT_EQ(r[657].wordCount, 17);
    EXPECT_STREQ(r[657].formatValue(r[657].value), "no");
    EXPECT_EQ(r[155].value, 45 * kStepUnit);
    // The stored 45 is an item number. Through the map it leads to "Cutoff_1"; read directly as a
    // position, as in the next check, it gives "Osc4_Detune". Code that prints such a row without
    // its map shows the wrong target.
    EXPECT_STREQ(r[155].formatValue(r[155].value, parameterItemMap(155)), "Cutoff_1");
    EXPECT_STREQ(r[155].formatValue(r[155].value), "Osc4_Detune");
    EXPECT_EQ(r[288].value, 17 * kStepUnit);
    EXPECT_STREQ(r[288].formatValue(r[288].value, parameterItemMap(288)), "ModWheel");
    // Target rows have 230 words and source rows 33, so their item maps cannot be exchanged.
    EXPECT_EQ(r[291].wordCount, 230);
    EXPECT_EQ(r[288].wordCount, 33);
    EXPECT_STREQ(r[718].formatValue(r[718].value), "0");
    EXPECT_STREQ(r[719].formatValue(r[719].value), "0");
    EXPECT_STREQ(r[705].formatValue(r[705].value), "0");
    EXPECT_STREQ(r[26].formatValue(r[26].value), "0");
    EXPECT_STREQ(r[178].formatValue(r[178].value), "8/1");
    EXPECT_STREQ(r[269].formatValue(r[269].value), "1/8");
    EXPECT_STREQ(r[652].formatValue(r[652].value), "1/16");
    EXPECT_STREQ(r[2].formatValue(r[2].value), "02");
    EXPECT_STREQ(r[1].formatValue(r[1].value), "4");
    EXPECT_STREQ(r[101].formatValue(r[101].value), "Perfecto");
    EXPECT_STREQ(r[259].formatValue(r[259].value), "J8");
}

TEST(ParameterTable, InitialValues) {
    struct Case { const char* name; float value; };
    const Case cases[] = {
        {"glide", 0.0f},        {"velocity", 0.5f},    {"eq_low_frq", 0.2f},  {"eq_hi_Q", 0.4f},
        {"mix_osc1", 0.5f},     {"mix_osc2", 0.0f},    {"osc3_wtmix", 0.0f},  {"osc2_fine", 0.5f},
        {"flt1_cut", 1.0f},     {"flt2_cut", 0.5f},    {"env1_att", 0.005f},  {"env3_amt1", 0.83f},
        {"env4_rel", 0.07f},    {"env3_sus", 0.0f},    {"env2_sus", 1.0f},    {"lfo2_rate", 0.74f},
        {"lfo4_morph", 0.49632f}, {"lfo1_fadein", 0.0f}, {"rev_decay", 0.635742f}, {"del_timeR", 0.5f},
        {"chr_lowcut", 0.35f},  {"arp_vel9", 0.78f},   {"stp2_start16", 1.0f}, {"stp1_end3", 0.0f},
        {"stp1_crvX1", 0.5f},   {"anticlick", 1.0f},   {"mod_wheel", 0.0f},   {"macro4", 0.0f},
        {"slot7_Amt2", 0.5f},
    };
    for (const auto& c : cases) {
        const int i = parameterIndex(c.name);
        // An unknown name gives -1, which must not be passed on to parameterDefinition.
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(parameterDefinition(i).initialValue(), c.value) << c.name;
    }
    struct StepCase { const char* name; int index; };
    // The numbers are word positions, not the words: 64 in a list from -64 to 64 is "0", 99 in a
    // list from -99 to 99 is "0" as well, and position 15 of stp2_stop is "16".
    const StepCase steps[] = {{"env1_dec_crv", 2}, {"env2_dec_crv", 1}, {"env3_slp_crv", 1}, {"env4_slp_crv", 0},
                              {"lfo3_form", 1},    {"lfo4_form", 0},    {"stp2_stop", 15},    {"stp1_mode", 2},
                              {"pitch_shift", 64}, {"pitch_fine", 99},  {"del_stimeR", 1},    {"shp_hq", 1}};
    for (const auto& c : steps) EXPECT_EQ(parameterDefinition(parameterIndex(c.name)).defaultIndex, c.index) << c.name;
}

TEST(ParameterTable, ValueTextsWithoutARecordMatchTheRecords) {
    DefinedRecords r;
    for (int i = 0; i < kParameterCount; ++i) {
        // Covers both ends, values inside the range and one below it, so the version without a
        // record has to limit and reject input just as the record does.
        for (float v : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f, -1.0f}) {
            // The std::string makes this a comparison of characters; formatValue returns a C
            // string, and comparing pointers would say nothing about the text.
            ASSERT_EQ(parameterValueText(i, v), std::string(r[i].formatValue(v))) << i << " " << v;
            // The map is null for rows without item numbers, and a null map means that the value
            // is read as a plain position.
            ASSERT_EQ(parameterValueText(i, v, parameterItemMap(i)),
                      std::string(r[i].formatValue(v, parameterItemMap(i)))) << i;
        }
    }
    // 725 is one past the last index and gives an empty text instead of reading beyond the table.
    EXPECT_EQ(parameterValueText(725, 0.5f), "");
}

TEST(ParameterTable, ItemMapsCoverEveryMenuItemOnce) {
    struct Case { int index; std::size_t size; };
    for (const Case c : {Case{288, 33}, Case{291, 230}, Case{123, 230}, Case{187, 230}}) {
        const auto* items = parameterItemNumbers(c.index);
        ASSERT_NE(items, nullptr);
        ASSERT_EQ(items->size(), c.size);
        std::set<int> seen(items->begin(), items->end());
        // As many distinct numbers as entries, with smallest 0 and largest size - 1, prove that
        // the list is a permutation: no item is missing and none appears twice. A repeated number
        // would also make the map smaller than the list.
        EXPECT_EQ(seen.size(), c.size);
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), static_cast<int>(c.size) - 1);
        EXPECT_EQ(parameterItemMap(c.index)->size(), c.size);
    }
    // Null is the normal answer for a row whose value is a plain word position, so callers have to
    // test for it before dereferencing.
    EXPECT_EQ(parameterItemNumbers(0), nullptr);
    EXPECT_EQ(parameterItemMap(32), nullptr);
    const auto* targets = parameterItemMap(291);
    // The map leads from item number to word position: item 228 stands at position 5 of the menu,
    // ahead of item 5 at position 6. at() throws on an absent item instead of inserting one.
    EXPECT_EQ(targets->at(228), 5);   // AllOsc_Pitch
    EXPECT_EQ(targets->at(5), 6);     // Osc1_Pitch
    // Item 229 has the highest number but is not the last word: the target list ends with "Glide",
    // as the spot checks below show.
    EXPECT_EQ(parameterValueText(291, 229 * kStepUnit, targets), "AllLFO_Rate");
    EXPECT_EQ(parameterValueText(291, 217 * kStepUnit, targets), "Mod1");
    EXPECT_EQ(parameterValueText(291, 222 * kStepUnit, targets), "Stepp1_Rate");
    EXPECT_EQ(parameterValueText(289, 30 * kStepUnit, parameterItemMap(289)), "Random_Unipolar");
    EXPECT_EQ(parameterValueText(289, 16 * kStepUnit, parameterItemMap(289)), "PitchWheel");
}

TEST(ParameterTable, HostStateNames) {
    auto names = parameterStateNames(0);
    // The list has one name for each of the 1000 states. The test stops on another size, since the
    // next lines index into it.
    ASSERT_EQ(names.size(), 1000u);
    EXPECT_EQ(names[4], "poly_1");
    // The six words of "mode" fill states 0 to 5; the states after them are padded with "N/A".
    EXPECT_EQ(names[6], "N/A");
    names = parameterStateNames(102);
    EXPECT_EQ(names[3], "Peak");
    // A trailing dash is a real state of the filter mode and keeps its name, unlike state 6, which
    // lies past the list.
    EXPECT_EQ(names[5], "-");
    EXPECT_EQ(names[6], "N/A");
    names = parameterStateNames(288);
    EXPECT_EQ(names[17], "ModWheel");
    EXPECT_EQ(names[30], "Random_Unipolar");
    EXPECT_EQ(names[33], "N/A");
    names = parameterStateNames(155);
    // State names are ordered by item number, not by menu position, so state 45 agrees with the
    // mapped text of the stored value.
    EXPECT_EQ(names[45], "Cutoff_1");
    EXPECT_EQ(names[228], "AllOsc_Pitch");
    EXPECT_EQ(names[230], "N/A");
    EXPECT_EQ(parameterStateNames(32)[7], "Bass_1");
    EXPECT_TRUE(parameterStateNames(4).empty());     // 0-step switch: continuous on the host
    EXPECT_TRUE(parameterStateNames(5).empty());
}

TEST(ParameterTable, FilterModeWordsAndPresetFileMembership) {
    EXPECT_STREQ(filterModeWords(2), "LP1 LP2 LP3 LP4 - - ");
    // A type without modes still supplies six placeholder positions.
    EXPECT_STREQ(filterModeWords(0), "- - - - - - ");
    EXPECT_STREQ(filterModeWords(1), parameterDefinition(P::flt1_mode).words);
    // The word count has to be the same for the seven filter types. Otherwise a stored mode value
    // could point past the end of the list after a change of type.
    for (int t = 0; t < 7; ++t) EXPECT_EQ(countValuePositions(filterModeWords(t)), 6) << t;
    // Membership is not a simple cut at an index: 720, 723 and 724 are left out, while 721 between
    // them is saved.
    EXPECT_FALSE(isParameterSavedInPresets(720));
    EXPECT_FALSE(isParameterSavedInPresets(723));
    EXPECT_FALSE(isParameterSavedInPresets(724));
    EXPECT_TRUE(isParameterSavedInPresets(721));
    EXPECT_TRUE(isParameterSavedInPresets(0));
}

// One row per option-word list and per family, at the family's last unit where the rows repeat:
// a list swapped between two rows of the same length (long and short note values, the target and
// source lists) or a default shifted by one shows up in the first, last or default word.
TEST(ParameterTable, WordListsSpotCheckedPerFamily) {
    struct Case {
        int index;
        const char* name;
        int steps;
        int wordCount;
        const char* first;
        const char* last;
        const char* initial;  // text of the default value (matrix rows through their item map)
        float smoothing;
    };
    // Two pairs of lists are easy to confuse because their lengths match. The note values run from
    // "16/1" to "1/64" in lfo4_time but from "1/64" to "16/1" in del_stimeR, both with 21 words,
    // so only the first and last word tell them apart. Fade curves differ in the same way: "Lin"
    // to "Pow" for attack, "Exp2" to "Exp1" for decay.
    const Case cases[] = {
        {0, "mode", 1000, 6, "mono_1", "poly_2", "poly_1", 0},
        {1, "poly", 1000, 16, "1", "16", "4", 0},
        {3, "bend_dn", 1000, 37, "00", "36", "02", 0},
        {6, "drift", 0, 2, "off", "on", "on", 0},
        {10, "eq_band", 0, 3, "low", "hi", "low", 0},
        {82, "osc4_type", 1000, 7, "Classic", "Vowel", "Classic", 0},
        {83, "osc4_oct", 0, 9, "-4", "4", "0", 0},
        {84, "osc4_note", 0, 23, "-11", "11", "0", 6},
        {89, "osc4_wave", 1000, 49, "Sin", "Alarm_2", "Sin", 0},
        {93, "osc4_ucnt", 1000, 9, "1_Voice", "9_Voices", "1_Voice", 0},
        {94, "osc4_uoct", 1000, 18, "1_Octave", "Perfect4th", "1_Octave", 0},
        {105, "flt2_type", 1000, 7, "off", "Shaper", "off", 0},
        {109, "flt_rout", 0, 2, "serial", "parallel", "serial", 0},
        {167, "env4_att_crv", 0, 3, "Lin", "Pow", "Lin", 0},
        {168, "env4_dec_crv", 0, 3, "Exp2", "Exp1", "Pow", 0},
        {174, "env4_target2", 1000, 230, "off", "Glide", "off", 0},
        {226, "lfo4_time", 1000, 21, "16/1", "1/64", "8/1", 0},
        {232, "lfo4_form", 1000, 52, "Sin", "Alarm_2", "Sin", 0},
        {241, "shp_mode", 1000, 11, "soft", "dcm", "warm", 0},
        {250, "phs_stages", 1000, 9, "1_stage", "vowelHi", "4_stages", 0},
        {259, "chr_mode", 1000, 7, "01", "J8", "J8", 0},
        {270, "del_stimeR", 1000, 21, "1/64", "16/1", "1/32", 0},
        {279, "rev_mode", 1000, 7, "plate1", "aura", "plate1", 0},
        {282, "rev_pretimeS", 1000, 21, "1/64", "16/1", "1/8", 0},
        {429, "slot15_Src2", 1000, 33, "off", "Constant_50%", "off", 0},
        {437, "slot15_Trg4", 1000, 230, "off", "Glide", "off", 0},
        {441, "osc4_mute", 0, 2, "off", "on", "off", 0},
        {627, "stp2_time", 1000, 21, "16/1", "1/64", "1/8", 0},
        {628, "stp2_mode", 1000, 3, "free", "spos", "spos", 0},
        {629, "stp2_start", 1000, 16, "01", "16", "01", 0},
        {630, "stp2_stop", 1000, 16, "01", "16", "16", 0},
        {649, "stp2_hold16", 0, 2, "off", "on", "off", 0},
        {652, "arp_speed", 1000, 21, "16/1", "1/64", "1/16", 0},
        {654, "arp_mode", 1000, 10, "Up", "Chord", "Up", 0},
        {655, "arp_octave", 1000, 4, "01", "04", "01", 0},
        {656, "arp_velocity", 1000, 5, "Key", "Step+Hold", "Key", 0},
        {657, "arp_wrap", 1000, 17, "01", "no", "no", 0},
        {705, "arp_note16", 0, 49, "-24", "24", "0", 0},
        {710, "rev_mute", 0, 2, "off", "on", "off", 0},
        {712, "boost", 0, 2, "off", "on", "on", 0},
        {718, "pitch_shift", 0, 129, "-64", "64", "0", 0},
        {719, "pitch_fine", 0, 199, "-99", "99", "0", 0},
    };
    DefinedRecords r;
    for (const auto& c : cases) {
        ParameterInfo& p = r[c.index];
        // Adds the parameter name to failures inside this iteration, so the single checks need no
        // message of their own.
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(p.name, c.name);
        EXPECT_EQ(p.steps, c.steps);
        EXPECT_EQ(p.wordCount, c.wordCount);
        EXPECT_EQ(p.smoothing, c.smoothing);
        // Null for rows without item numbers; in that case states and word positions are the same.
        const auto* items = parameterItemNumbers(c.index);
        // Word positions 0 and wordCount - 1 through the item numbers for the matrix lists.
        const int firstState = items ? (*items)[0] : 0;
        // For slot15_Trg4 this is the item number stored at position 229. Encoding that number and
        // formatting it through the map leads back to position 229 and so to "Glide"; encoding 229
        // directly would select "AllLFO_Rate".
        const int lastState = items ? (*items)[c.wordCount - 1] : c.wordCount - 1;
        const auto* map = parameterItemMap(c.index);
        EXPECT_STREQ(p.formatValue(encodeStepIndex(firstState, c.steps, c.wordCount), map), c.first);
        EXPECT_STREQ(p.formatValue(encodeStepIndex(lastState, c.steps, c.wordCount), map), c.last);
        // Reads the value left by the definition, which no earlier line in this loop has changed,
        // so it shows the default word.
        EXPECT_STREQ(p.formatValue(p.value, map), c.initial);
    }
}

// Smoothing speeds sit on single rows among unsmoothed neighbours; the totals alone would not see
// two of them swapped.
TEST(ParameterTable, SmoothingSpeedsSpotChecked) {
    struct Case { const char* name; float speed; };
    // Many pairs are neighbours in name with different speeds: del_timeL has 6 but del_stimeL 0,
    // rev_pretime 6 but rev_pretimeS 0, lfo4_sym 3 but lfo4_rate 0. Swapping the speeds of such a
    // pair would keep the counts of 78 and 8 intact.
    const Case cases[] = {
        {"x-comp", 6},      {"velocity", 0},   {"volume", 6},      {"eq_power", 0},     {"eq_low_frq", 6},
        {"eq_hi_lev", 6},   {"mix_osc4", 6},   {"osc4_fine", 0},   {"osc4_ctrlA", 6},   {"osc4_ctrlB", 6},
        {"osc4_phase", 0},  {"osc4_wtmix", 6}, {"osc4_udet", 0},   {"osc4_pan", 6},     {"osc4_mixto", 6},
        {"flt2_res", 6},    {"flt_balance", 6}, {"flt_keytrack", 0}, {"env1_att", 0},   {"lfo4_rate", 0},
        {"lfo4_sym", 3},    {"lfo4_morph", 3}, {"shp_drive", 6},   {"shp_wet", 6},      {"shp_hq", 0},
        {"phs_freq", 6},    {"phs_wet", 6},    {"phs_pre", 0},     {"chr_delay", 6},    {"chr_mode", 0},
        {"chr_wet", 6},     {"del_timeL", 6},  {"del_timeR", 6},   {"del_stimeL", 0},   {"del_rate", 6},
        {"del_wet", 6},     {"rev_pretime", 6}, {"rev_pretimeS", 0}, {"rev_damp", 6},   {"rev_wet", 6},
        {"slot1_Amt1", 0},  {"stp1_rate", 0},  {"arp_vel16", 0},   {"macro1", 0},       {"anticlick", 0},
    };
    for (const auto& c : cases) {
        // Rows are looked up by name, so this test keeps working when indices move; the fixed
        // indices are checked elsewhere.
        const int i = parameterIndex(c.name);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(parameterDefinition(i).smoothing, c.speed) << c.name;
    }
}

}  // namespace
