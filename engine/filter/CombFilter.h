#pragma once
// Filter type 5 of the voice filter, Combo (Mono_+, Mono_-, Stereo_+, Stereo_-): a feedback comb
// per channel whose delay follows the cutoff, mixed with the dry input.
#include <cstdint>

#include "engine/filter/FilterKernel.h"

struct CombLine {
    // The longest line: it holds the longest delay (0.738 x rate / 8 samples) at every rate up
    // to about 416 kHz; above that the delay is held at the line's length.
    static constexpr int32_t kMaxLength = 38400;  // samples
    // Samples a line needs at rate (Hz): the longest delay there and room for the read, at most
    // kMaxLength. A line of this length gives the same output as one of kMaxLength, since no
    // delay at that rate reaches its end.
    static int32_t lengthFor(int rate);

    int32_t write = 0;
    int32_t length = 0;         // samples; 0 until memory is attached
    float* samples = nullptr;   // length samples, owned by whoever attached them

    // [preparing thread] The line's memory (zeroed by the caller); the write position restarts.
    void attach(float* memory, int32_t samplesLength) { samples = memory, length = samplesLength, write = 0; }
    // [audio thread] Silences the line; the write position stays.
    void clear();
};

struct ComboState {
    CombLine lines[2];  // left, right
    void clear() { lines[0].clear(), lines[1].clear(); }
};

// [audio thread] One block of both channels; modes outside 0-3 are the caller's to bypass.
// Writes the left and right delays (samples) to calcCut and calcCut2, the feedback to calcRes.
void processCombo(ComboState& state, const FilterKernelIO& io);
