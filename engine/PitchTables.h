#pragma once

#include <array>
#include <memory>
#include <vector>

// Rate-dependent tables and constants: a pure function of the sample rate, shared by every engine
// of the process at that rate and never rewritten while one uses them.
struct PitchTables {
    static constexpr int kFineSteps = 1280;                 // steps per semitone
    static constexpr int kFineEntries = 128 * kFineSteps;   // 163,840

    float dspSampleRate = 44100.0f;      // Hz
    float dspInverseRate = 1.0f / 44100.0f;
    float dspRateRatio = 1.0f;           // 44100 / rate
    // Per-sample phase increment in 4096-point table units of pitch i / 1280 (note numbers).
    std::vector<float> finePhaseTable;
};

// [preparing thread] The table set for a rate: built on first use, shared while any engine holds it.
std::shared_ptr<const PitchTables> setupFinePitchTables(float sampleRate);

// Equal-tempered frequency in Hz of MIDI note n; filled when an engine is constructed.
extern std::array<float, 128> noteFrequencyTable;
void fillNoteFrequencyTable();

// Constant tables, built at load time.
extern const std::array<float, 1024> halfSineTable;       // sin(pi k / 1024), 3 decimals
extern const std::array<float, 120> cutoffFrequencyTable; // 440 x 2^((i - 53) / 12) Hz
extern const std::array<float, 256> raisedCosineTable;    // (1 - cos(2 pi i / 256)) / 2, 3 decimals

// Fast sin(pi f) for 0 <= f < 1 through halfSineTable.
float halfSine(float f);
