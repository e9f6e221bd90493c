/*
 * Holds the constant settings of the reverb modes and serves each one as a complete record. The
 * numbers sit in parallel tables with one row per mode, matched by row position alone, so a mode
 * added, removed or moved in one table must change the same way in the others. At static
 * initialisation the rows of each mode are merged into one record, and afterwards lookups only
 * hand out references to those constant records. Nothing is built or allocated on lookup, which
 * suits the audio thread.
 */
#include "engine/fx/reverb/ReverbModeTable.h"

#include <array>
#include <cstddef>

namespace {

struct ScalarRow {
    // Labels the row for the reader; it is not copied into the record, so modes are told apart by
    // index only.
    const char* name;
    int32_t trr;
    int32_t useMtDfTlPd[4];
    float lfoDelta[4];
    float rngSizeMt[2];
    // The two ends are not sorted: every mode has {1, 0} here, so code that assumes the first is
    // the smaller would go wrong.
    float rngSizeDiff[2];
    float rngDecTail[2];
    // The ends may coincide, as in {1, 1} for "dmension", so their difference can be zero and must
    // not be divided by.
    float dlyInside[2];
};

// name, trr, useMtDfTlPd, lfoDelta, rngSizeMt, rngSizeDiff, rngDecTail, dlyInside
constexpr ScalarRow kScalars[kReverbModes] = {
    {"plate 1",  2, {1, 1, 1, 0}, {3, 1, 4, 12}, {0.1f, 0.9f},  {1, 0}, {0, 1},       {0.2f, 0.5f}},
    {"plate 2",  1, {0, 1, 1, 1}, {3, 1, 4, 12}, {0.1f, 0.9f},  {1, 0}, {0, 1},       {0.2f, 0.5f}},
    {"hall",     2, {1, 1, 1, 1}, {1, 6, 6, 4},  {0.8f, 1},     {1, 0}, {0, 1},       {3.5f, 4.3f}},
    {"sparkles", 1, {0, 1, 1, 0}, {4, 6, 6, 6},  {0.5f, 1},     {1, 0}, {0.4f, 0.6f}, {0.2f, 2.2f}},
    {"ambience", 1, {1, 1, 1, 1}, {2, 2, 3, 4},  {0.9f, 1.9f},  {1, 0}, {0, 1},       {1.6f, 1.7f}},
    {"dmension", 2, {1, 0, 1, 1}, {0, 0, 0, 0},  {0.04f, 1.8f}, {1, 0}, {0, 0.08f},   {1, 1}},
    {"aura",     2, {0, 0, 1, 1}, {3, 3, 3, 3},  {0.03f, 0.9f}, {1, 0}, {0.1f, 0.6f}, {27.2f, 27.7f}},
};

// A list of up to six pairs with its used length. A mode with fewer entries leaves the rest zero:
// three early taps for "ambience" give count 3 and three {0, 0} pairs behind them.
struct PairList {
    int32_t count;
    // Lengths are floats because some are fractional, such as the 16.8 of the first "dmension"
    // diffuser.
    float pairs[6][2];
};

// "dlyMT": early taps (length, gain)
constexpr PairList kEarlyTaps[kReverbModes] = {
    {6, {{100, 0.1f}, {2000, 0.2f}, {2200, 0.3f}, {2400, 0.5f}, {3400, 0.8f}, {5000, 0.6f}}},
    {6, {{100, 0.1f}, {2000, 0.2f}, {2200, 0.3f}, {2400, 0.5f}, {3400, 0.8f}, {5000, 0.6f}}},
    {6, {{762, 0.4f}, {1780, 0.26f}, {2270, -0.18f}, {2822, 0.12f}, {3730, -0.03f}, {4826, 0.01f}}},
    {6, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {3, {{298, 0.3f}, {526, -0.2f}, {597, -0.1f}}},
    {6, {{162, 0.5f}, {380, -0.56f}, {1270, 0.48f}, {2022, -0.34f}, {2230, 0.2f}, {2826, -0.16f}}},
    {3, {{62, 0.2f}, {186, -0.16f}, {558, 0.1f}}},
};

// "dlyDF": input diffusers (length, gain)
constexpr PairList kDiffusers[kReverbModes] = {
    {4, {{142, 0.5f}, {107, 0.5f}, {379, 0.5f}, {227, 0.5f}}},
    {4, {{142, 0.5f}, {107, 0.5f}, {379, 0.5f}, {227, 0.5f}}},
    {6, {{168, 0.5f}, {204, 0.5f}, {132, 0.5f}, {167, 0.5f}, {199, 0.5f}, {238, 0.5f}}},
    {3, {{2, 0.46f}, {6, 0.46f}, {10, 0.46f}}},
    {3, {{168, 0.4f}, {204, 0.4f}, {332, 0.4f}}},
    {5, {{16.8f, 0.1f}, {20.4f, 0.2f}, {43.2f, 0.3f}, {16.7f, 0.2f}, {29.9f, 0.1f}}},
    {4, {{4.8f, 0.3f}, {20.4f, 0.2f}, {30.4f, 0.5f}, {90.9f, 0.4f}}},
};

// The two halves of the tank, left and right. Each has two allpasses as (length, gain) and two
// delay rows of three values, the first being the length. No count is stored, as every mode fills
// both stages.
struct TankRow {
    float apL[2][2];
    float wgL[2][3];
    float apR[2][2];
    float wgR[2][3];
};

// "dlyAP_L", "dlyWG_L", "dlyAP_R", "dlyWG_R"; entries written with two values have a third of 0
constexpr TankRow kTank[kReverbModes] = {
    {{{672, 0.5f}, {1800, 0.5f}},  {{4453, 50, 0}, {3720, 40, 50}}, {{908, 0.5f}, {2656, 0.5f}},  {{4217, 5, 0}, {3163, 20, 0}}},
    {{{672, 0.5f}, {1800, 0.5f}},  {{4453, 50}, {3720, 40, 50}},    {{908, 0.5f}, {2656, 0.5f}},  {{4217, 5}, {3163, 20}}},
    {{{580, 0.5f}, {1630, 0.5f}},  {{800, 30}, {80, 20, 30}},       {{640, 0.5f}, {1680, 0.5f}},  {{30, 40}, {830, 30, 20}}},
    {{{3580, 0.5f}, {1630, 0.5f}}, {{2800, 30}, {180, 30, 50}},     {{5640, 0.5f}, {3680, 0.5f}}, {{2830, 40}, {80, 50, 20}}},
    {{{640, 0.5f}, {830, 0.5f}},   {{340, 30}, {800, 30, 30}},      {{660, 0.5f}, {980, 0.5f}},   {{840, 20}, {800, 50, 50}}},
    {{{3, 0.1f}, {3, 0.1f}},       {{10, 0}, {10, 0, 0}},           {{3, 0.1f}, {3, 0.1f}},       {{10, 0}, {10, 0, 0}}},
    {{{128, 0.5f}, {44, 0.5f}},    {{12, 30}, {14, 30, 30}},        {{108, 0.5f}, {24, 0.5f}},    {{12, 20}, {14, 50, 50}}},
};

// Seven taps per side for every mode, again without a count. Unused places are rows with gain 0,
// which add nothing to a weighted sum; "sparkles" has only such rows. The node number is kept as a
// float, exact for these small whole values, and must be made an integer before it indexes
// anything.
struct TapRow {
    float left[7][3];
    float right[7][3];
};

// "dlyCL_L", "dlyCL_R": output taps (tank node, length, gain)
constexpr TapRow kTaps[kReverbModes] = {
    {{{3, 266, 0.6f}, {3, 2974, 0.6f}, {4, 1913, -0.6f}, {5, 1996, 0.6f}, {0, 1990, -0.6f}, {1, 187, -0.6f}, {2, 1066, -0.6f}},
     {{0, 353, 0.6f}, {0, 3627, 0.6f}, {1, 1218, -0.6f}, {2, 2673, 0.6f}, {3, 2111, -0.6f}, {4, 335, -0.6f}, {5, 121, -0.6f}}},
    {{{3, 266, 0.6f}, {3, 2974, 0.6f}, {4, 1913, -0.6f}, {5, 1996, 0.6f}, {0, 1990, -0.6f}, {1, 187, -0.6f}, {2, 1066, -0.6f}},
     {{0, 353, 0.6f}, {0, 3627, 0.6f}, {1, 1218, -0.6f}, {2, 2673, 0.6f}, {3, 2111, -0.6f}, {4, 335, -0.6f}, {5, 121, -0.6f}}},
    {{{0, 50, -0.6f}, {1, 20, 0.2f}, {2, 100, -0.8f}, {3, 340, -0.7f}, {4, 100, 0.5f}, {3, 1800, 0.3f}, {0, 0, 0}},
     {{0, 680, 0.6f}, {4, 2600, -0.2f}, {5, 2640, 0.8f}, {0, 230, 0.6f}, {3, 880, -0.5f}, {0, 2200, -0.16f}, {5, 0, 0}}},
    {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {{{0, 580, 0.8f}, {1, 980, -0.7f}, {2, 1536, 0.4f}, {3, 2600, -0.2f}, {4, 3040, -0.1f}, {5, 3820, 0.1f}, {0, 0, 0}},
     {{3, 632, -0.74f}, {4, 920, 0.7f}, {5, 1154, 0.4f}, {0, 2530, 0.2f}, {1, 3140, -0.1f}, {2, 3260, 0.1f}, {0, 0, 0}}},
    {{{0, 10, 0.8f}, {1, 165, 0.6f}, {2, 320, 0.5f}, {0, 400, -0.3f}, {1, 520, 0.7f}, {2, 600, 0.5f}, {0, 720, 0.8f}},
     {{3, 10, 0.8f}, {4, 160, 0.6f}, {5, 300, -0.5f}, {3, 420, 0.6f}, {4, 500, -0.3f}, {5, 620, -0.8f}, {3, 700, -0.4f}}},
    {{{0, 3, 0.8f}, {1, 95, 0.5f}, {2, 120, -0.4f}, {0, 575, 0.5f}, {1, 302, -0.3f}, {0, 0, 0}, {0, 0, 0}},
     {{3, 6, 0.8f}, {4, 90, -0.5f}, {5, 120, -0.4f}, {3, 565, 0.5f}, {4, 290, -0.3f}, {0, 0, 0}, {0, 0, 0}}},
};

// "notch": peaking filters (frequency Hz, Q position, gain dB)
constexpr float kNotches[kReverbModes][2][3] = {
    {{11000, 1, -20}, {400, 0.7f, -4}},
    {{11000, 1, -20}, {400, 0.7f, -4}},
    {{340, 0.82f, -3.4f}, {14160, 0.54f, -5.2f}},
    {{12000, 0.8f, 2.4f}, {300, 0.74f, -1.6f}},
    {{475, 0.92f, -10}, {175, 0.96f, -14}},
    {{340, 0.9f, -2}, {600, 0.7f, 2}},
    {{80, 0.76f, 8}, {20, 0.88f, -16}},
};

// Both array sizes are deduced from source and destination together, so a table whose shape
// differs from the record's field fails to compile instead of being cut short or read past its
// end.
template <std::size_t Rows, std::size_t Cols>
void copyRows(float (&dst)[Rows][Cols], const float (&src)[Rows][Cols]) {
    // Copies every cell, the zero padding behind a shorter list included, so the count stored
    // beside the list is what tells used pairs from padding.
    for (std::size_t r = 0; r < Rows; ++r)
        for (std::size_t c = 0; c < Cols; ++c)
            dst[r][c] = src[r][c];
}

// Merges row i of every table into one record. There is no range check here: i must lie in
// 0..kReverbModes - 1, which the loop filling kModes guarantees.
ReverbMode build(int i) {
    ReverbMode m;
    const ScalarRow& s = kScalars[i];
    m.trr = s.trr;
    for (int k = 0; k < 4; ++k) {
        m.useMtDfTlPd[k] = s.useMtDfTlPd[k];
        m.lfoDelta[k] = s.lfoDelta[k];
    }
    for (int k = 0; k < 2; ++k) {
        m.rngSizeMt[k] = s.rngSizeMt[k];
        m.rngSizeDiff[k] = s.rngSizeDiff[k];
        m.rngDecTail[k] = s.rngDecTail[k];
        m.dlyInside[k] = s.dlyInside[k];
    }
    // The early tap and diffuser counts differ by mode and come from the tables; the tank, output
    // tap and filter counts below are the record's own constants.
    m.dlyMTCount = kEarlyTaps[i].count;
    copyRows(m.dlyMT, kEarlyTaps[i].pairs);
    m.dlyDFCount = kDiffusers[i].count;
    copyRows(m.dlyDF, kDiffusers[i].pairs);
    m.dlyAP_LCount = m.dlyAP_RCount = m.dlyWG_LCount = m.dlyWG_RCount = ReverbMode::kTankPairs;
    copyRows(m.dlyAP_L, kTank[i].apL);
    copyRows(m.dlyAP_R, kTank[i].apR);
    copyRows(m.dlyWG_L, kTank[i].wgL);
    copyRows(m.dlyWG_R, kTank[i].wgR);
    m.dlyCL_LCount = m.dlyCL_RCount = ReverbMode::kOutputTaps;
    copyRows(m.dlyCL_L, kTaps[i].left);
    copyRows(m.dlyCL_R, kTaps[i].right);
    m.notchCount = ReverbMode::kNotches;
    // Unqualified, kNotches is the table in this namespace; ReverbMode::kNotches above is the
    // number of filters.
    copyRows(m.notch, kNotches[i]);
    return m;
}

// Filled once by a lambda called on the spot, then constant, so concurrent readers need no lock.
// Static initialisers in other source files must not rely on it, since their order relative to
// this one is not fixed.
const std::array<ReverbMode, kReverbModes> kModes = [] {
    std::array<ReverbMode, kReverbModes> modes{};
    for (int i = 0; i < kReverbModes; ++i)
        modes[static_cast<std::size_t>(i)] = build(i);
    return modes;
}();

}  // namespace

// The reference points into static storage and stays valid until the program's statics are
// destroyed, so callers may keep it or copy the record.
const ReverbMode& reverbMode(int index) {
    // Clamps out-of-range indices to the nearest mode: -1 gives the first record, and kReverbModes
    // gives the last.
    const int i = index < 0 ? 0 : (index >= kReverbModes ? kReverbModes - 1 : index);
    return kModes[static_cast<std::size_t>(i)];
}
