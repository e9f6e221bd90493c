#pragma once
// Which of the constant wave tables a patch can read, worked out from its parameter values, so
// that those pages are made resident off the audio thread (Wavetables::warm) while the tables a
// patch never plays stay out of memory. A superset: reading a table outside it costs the audio
// thread a page fault, never a wrong sample.
#include <cstdint>

struct WavetableUse {
    uint64_t waveSets = 0;    // bit w: all eight levels of wave w (oscillators)
    uint64_t waveLevel0 = 0;  // bit w: level 0 of wave w (LFO forms)
    bool saws = false;        // the 128 per-note sawtooth tables

    bool operator==(const WavetableUse&) const = default;
};

// [any thread] The tables the oscillators and LFOs may read with these normalised values
// (kParameterCount of them, as the host and the bank hold them).
WavetableUse wavetableUseFor(const float* values);

// [any thread] What parameter index selects with these values (its new one among them): the tables
// of the oscillator whose mode or wave it is or whose wave it modulates, or of the LFO whose form it
// is; nothing for any other parameter. A patch set up one parameter at a time from another one
// brings in only the tables of the settings it ends with, not of the ones it passes through.
WavetableUse wavetableUseOf(const float* values, int index);

// [any thread] Whether wavetableUseOf can select anything for parameter index (a cheap test first).
bool maySelectWavetables(int index);

// [any thread] The waves (bit w: wave w) whose notes between two band-limit levels the
// oscillators' lane readers read premixed (MixedTables) with these values: FM's wave, HardFM's wave
// and the next, Classic's wave where its control A or wave mix is set or modulated. An oscillator
// whose wave is modulated is left out (it may reach every wave above its own), as are the other
// modes: their tables are filled as they are read.
uint64_t premixedWavesFor(const float* values);

// [any thread] Whether premixedWavesFor can change with parameter index.
bool maySelectPremixedWaves(int index);
