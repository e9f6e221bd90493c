#include "engine/osc/WavetableUse.h"

#include <algorithm>

#include "core/ParameterIndexes.h"
#include "engine/ModuleMatrix.h"
#include "engine/osc/ModuleOscillator.h"
#include "engine/osc/Wavetables.h"

namespace {

// The engine's decoding of a stepped value (the oscillators, the LFOs and the matrix alike).
int decode(float v) { return static_cast<int>(v * 999.99f); }

constexpr int kOscillators = 4;
constexpr int kLfos = 4;
constexpr int kFirstLfoWaveForm = 5;        // LFO forms from here on play wave (form - 3)
constexpr int kFirstLfoWave = 2, kLastLfoWave = 48;

int oscType(int k) { return P::osc1_type + k * int(P::osc_stride); }
int oscWave(int k) { return P::osc1_wave + k * int(P::osc_stride); }
int oscControlA(int k) { return P::osc1_ctrlA + k * int(P::osc_stride); }
int oscWaveMix(int k) { return P::osc1_wtmix + k * int(P::osc_stride); }
// The matrix's destination option that modulates parameter, or 0 (no option is 0).
int destinationOf(int parameter) {
    for (const MatrixParameterRow& row : kMatrixParameterRows)
        if (row.parameter == parameter) return row.optionValue;
    return 0;
}
int lfoForm(int k) { return P::lfo1_form + k * int(P::lfo_stride); }

// A modulation target: a matrix slot's Trg1-4, or a target of the envelopes' and LFOs' shortcut
// blocks (their target, amount and velocity triples, the matrix's slots 15-22).
bool isTargetField(int index) {
    if (index >= P::mtx1_first && index <= P::mtx15_last) {
        const int field = (index - P::mtx1_first) % int(P::mtx_stride);
        return field == 3 || field == 5 || field == 7 || field == 9;
    }
    constexpr int kTargets = int(P::env1_target1) - int(P::env1_first);
    static_assert(int(P::lfo1_target1) - int(P::lfo1_first) == kTargets && int(P::lfo_stride) == int(P::env_stride));
    if (index >= P::env1_target1 && index <= P::lfo4_last) {
        const int field = (index - P::env1_first) % int(P::env_stride) - kTargets;
        return field >= 0 && field % 3 == 0;
    }
    return false;
}

// The oscillator whose wave a target field's value names, or -1.
int modulatedWave(const float* values, int index) {
    if (!isTargetField(index)) return -1;
    const int k = decode(values[index]) - destinationOf(oscWave(0));   // the four waves' options follow one another
    return k >= 0 && k < kOscillators ? k : -1;
}

// Whether a target field of the matrix or the shortcut blocks names destination.
bool targeted(const float* values, int destination) {
    for (int i = P::mtx1_first; i <= P::mtx15_last; ++i)
        if (isTargetField(i) && decode(values[i]) == destination) return true;
    for (int i = P::env1_target1; i <= P::lfo4_last; ++i)
        if (isTargetField(i) && decode(values[i]) == destination) return true;
    return false;
}

bool waveModulated(const float* values, int k) { return targeted(values, destinationOf(oscWave(k))); }

void addOscillator(WavetableUse& use, const float* values, int k, bool modulated) {
    const int mode = std::clamp(decode(values[oscType(k)]), 0, OscillatorParams::kModes - 1);
    if (mode == OscillatorParams::Noise) return;
    const int wave = std::clamp(decode(values[oscWave(k)]), 0, Wavetables::kWaves - 1);
    // A modulated wave reaches from its own up to the last; HardFM reads the next wave too.
    const uint64_t all = (uint64_t(1) << Wavetables::kWaves) - 1;
    const uint64_t from = uint64_t(1) << wave;
    use.waveSets |= modulated ? all & ~(from - 1) : from;
    use.waveSets |= uint64_t(1) << (wave + 1 < Wavetables::kWaves ? wave + 1 : 0);
    if (mode != OscillatorParams::Fm && mode != OscillatorParams::HardFm) use.saws = true;
}

void addLfo(WavetableUse& use, const float* values, int k) {
    const int form = decode(values[lfoForm(k)]);
    if (form < kFirstLfoWaveForm || form > kLastLfoWave + 3) return;
    // The form's wave and its neighbours, between which the LFO moves.
    const int wave = form - 3;
    const int previous = wave - 1 < kFirstLfoWave ? kLastLfoWave : wave - 1;
    const int next = wave + 1 > kLastLfoWave ? kFirstLfoWave : wave + 1;
    use.waveLevel0 |= (uint64_t(1) << previous) | (uint64_t(1) << wave) | (uint64_t(1) << next);
}

}  // namespace

WavetableUse wavetableUseFor(const float* values) {
    WavetableUse use;
    // Wave 0 is read by the kernels whatever the patch (the sine of the FM modes).
    use.waveSets = 1;
    for (int k = 0; k < kOscillators; ++k) addOscillator(use, values, k, waveModulated(values, k));
    for (int k = 0; k < kLfos; ++k) addLfo(use, values, k);
    return use;
}

WavetableUse wavetableUseOf(const float* values, int index) {
    WavetableUse use;
    for (int k = 0; k < kOscillators; ++k)
        if (index == oscType(k) || index == oscWave(k)) addOscillator(use, values, k, waveModulated(values, k));
    for (int k = 0; k < kLfos; ++k)
        if (index == lfoForm(k)) addLfo(use, values, k);
    if (const int k = modulatedWave(values, index); k >= 0) addOscillator(use, values, k, true);
    return use;
}

bool maySelectWavetables(int index) {
    for (int k = 0; k < kOscillators; ++k)
        if (index == oscType(k) || index == oscWave(k)) return true;
    for (int k = 0; k < kLfos; ++k)
        if (index == lfoForm(k)) return true;
    return isTargetField(index);
}

uint64_t premixedWavesFor(const float* values) {
    uint64_t waves = 0;
    for (int k = 0; k < kOscillators; ++k) {
        if (waveModulated(values, k)) continue;
        const int mode = std::clamp(decode(values[oscType(k)]), 0, OscillatorParams::kModes - 1);
        const int wave = std::clamp(decode(values[oscWave(k)]), 0, Wavetables::kWaves - 1);
        if (mode == OscillatorParams::HardFm) waves |= uint64_t(1) << (wave + 1 < Wavetables::kWaves ? wave + 1 : 0);
        const bool readsWave = mode == OscillatorParams::Fm || mode == OscillatorParams::HardFm ||
                               (mode == OscillatorParams::Classic &&
                                (values[oscControlA(k)] != 0.0f || values[oscWaveMix(k)] != 0.0f ||
                                 targeted(values, destinationOf(oscControlA(k))) || targeted(values, destinationOf(oscWaveMix(k)))));
        if (readsWave) waves |= uint64_t(1) << wave;
    }
    return waves;
}

bool maySelectPremixedWaves(int index) {
    for (int k = 0; k < kOscillators; ++k)
        if (index == oscType(k) || index == oscWave(k) || index == oscControlA(k) || index == oscWaveMix(k)) return true;
    return isTargetField(index);
}
