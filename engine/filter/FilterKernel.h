#pragma once
// What every filter-type kernel of the voice filter receives for one block of one voice.
#include <cstdint>

// Declared here rather than included, so that the row kernels may use the filter types' tables
// without a circle of includes (see engine/filter/FilterRowKernels.h).
namespace filterrowkernels {
bool steadyRows(int n, const float* a, const float* b);
}

struct FilterKernelIO {
    int32_t n = 0;                      // frames
    int32_t sampleRate = 44100;         // Hz
    const int32_t* retrig = nullptr;    // envelope code per frame (1 = note start)
    bool clearOnNoteStart = false;      // the voice's last note started from silence
    int32_t silentAt = -1;              // the frame at which the voice's sound ended (env1 fell idle), -1: none
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    float* calcCut = nullptr;           // scratch, one block each
    float* calcCut2 = nullptr;
    float* calcRes = nullptr;
    float* calcRes2 = nullptr;
    const float* cutoff = nullptr;      // modulated, 0..1 per frame
    const float* resonance = nullptr;   // modulated, 0..1 per frame
    int32_t mode = 0;
};

// The kernels' common retrigger rule: a note start on a voice that started from silence.
inline bool filterClearsAt(const FilterKernelIO& io, int i) {
    return io.clearOnNoteStart && io.retrig && io.retrig[i] == 1;
}

// Reads a table of `size` points at position x * (size - 1), x clamped to 0..1 (NaN as 0),
// interpolating linearly between neighbours.
inline float filterTableRead(const float* table, int size, float x) {
    const float pos = (x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f) * float(size - 1);
    const int j = int(pos);
    if (j >= size - 1) return table[size - 1];
    const float f = pos - float(j);
    return table[j] + (table[j + 1] - table[j]) * f;
}

// Cutoff and resonance hold still over the block (the usual case: settled, unmodulated
// controls), so that one frame's coefficients serve the whole block.
inline bool filterControlsSteady(const FilterKernelIO& io) {
    return filterrowkernels::steadyRows(io.n, io.cutoff, io.resonance);
}
