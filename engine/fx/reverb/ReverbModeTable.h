#pragma once
// The seven reverb modes of rev_mode ("plate1 plate2 hall sparkles ambience dmension aura"):
// one record of delay lengths, gains, ranges, LFO rates, output taps and peaking filters each.
// Lengths are in samples at 29761 Hz before the reverb's "trr" and size scalings.
#include <cstdint>

struct ReverbMode {
    static constexpr int kEarlyTaps = 6, kDiffusers = 6, kTankPairs = 2, kOutputTaps = 7, kNotches = 2;

    int32_t trr = 0;                   // delay-length multiplier
    int32_t useMtDfTlPd[4] = {};       // early taps, input diffusers, and two flags that together
                                       // enable the output tap sets
    float lfoDelta[4] = {};            // Hz of the four random LFOs
    float rngSizeMt[2] = {};           // early-tap spacing: base, amount per decay
    float rngSizeDiff[2] = {};         // diffuser length scale: base, amount per decay
    float rngDecTail[2] = {};          // tank gain: base, amount per decay
    int32_t dlyMTCount = 0;
    float dlyMT[kEarlyTaps][2] = {};   // early taps: length, gain
    int32_t dlyDFCount = 0;
    float dlyDF[kDiffusers][2] = {};   // input diffusers: length, gain
    float dlyInside[2] = {};           // scales of each tank half's first and second delay
    int32_t dlyAP_LCount = 0, dlyAP_RCount = 0;
    float dlyAP_L[kTankPairs][2] = {}; // tank allpasses: length, gain
    float dlyAP_R[kTankPairs][2] = {};
    int32_t dlyWG_LCount = 0, dlyWG_RCount = 0;
    float dlyWG_L[kTankPairs][3] = {}; // tank delays: length, depth (, second depth)
    float dlyWG_R[kTankPairs][3] = {};
    int32_t dlyCL_LCount = 0, dlyCL_RCount = 0;
    float dlyCL_L[kOutputTaps][3] = {}; // output taps: tank node, length, gain
    float dlyCL_R[kOutputTaps][3] = {};
    int32_t notchCount = 0;
    float notch[kNotches][3] = {};     // peaking filters: Hz, Q position 0..1, dB
};

constexpr int kReverbModes = 7;

// [any thread] The record of mode index (clamped to 0..6). The records are built from constant
// data when the library loads, so selecting one never parses, allocates or blocks.
const ReverbMode& reverbMode(int index);
