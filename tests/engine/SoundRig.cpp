#include "SoundRig.h"

#include "core/ParameterTable.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/modules/ModuleFxEqualizer.h"

SoundRig::SoundRig(float sampleRate, int block) : rate(sampleRate), harness(sampleRate, block) {
    for (int i = 0; i < kParameterCount; ++i) harness.setParameter(i, parameterDefinition(i).initialValue());
    harness.engine().rebuildMatrixNow();
    // Warm-up blocks, as the instance core runs before the host's first: the play mode is
    // applied at the end of a block, and only then do notes reach the polyphonic voices.
    render(2 * block);
    clear();
}

void SoundRig::setOption(int index, int k) {
    const ParameterDefinition& d = parameterDefinition(index);
    if (d.steps == 1000)
        harness.setParameter(index, float(k) / 999.0f);
    else
        harness.setParameter(index, d.wordCount > 1 ? float(k) / float(d.wordCount - 1) : 0.0f);
}

void SoundRig::dryOutput() {
    for (int i = 706; i <= 710; ++i) set(i, 1.0f);
    // The master stage cannot be switched off: warm and soft off, boost on and the volume at
    // which its soft clip has unity gain, linear up to |x| = 1, reached at once.
    set(P::warm, 0.0f);
    set(P::soft, 0.0f);
    set(P::boost, 1.0f);
    set(P::volume, kLinearVolume);
    static_cast<ModuleFxEqualizer*>(harness.engine().module(APlugin::kFxEqualizer))
        ->smoothers[ModuleFxEqualizer::kVolume - ModuleFxEqualizer::kLowFrequency]
        .jumpTo(kLinearVolume);
}

void SoundRig::noShortcutModulation() {
    // Each envelope and LFO block is followed by target 1, amount 1, velocity 1, target 2, ...
    for (int first : {123, 139, 155, 171, 187, 203, 219, 235}) {
        set(first, 0.0f);
        set(first + 3, 0.0f);
    }
    harness.engine().rebuildMatrixNow();
}

void SoundRig::noteOn(int note, int velocity, int offset) {
    harness.beginBlock();
    harness.noteOn(offset, note, velocity);
}

void SoundRig::noteOff(int note, int offset) {
    harness.beginBlock();
    harness.noteOff(offset, note);
}

void SoundRig::render(int frames) {
    while (frames > 0) {
        const int n = frames < harness.blockSize ? frames : harness.blockSize;
        harness.render(n);
        left.insert(left.end(), harness.left.begin(), harness.left.begin() + n);
        right.insert(right.end(), harness.right.begin(), harness.right.begin() + n);
        frames -= n;
    }
}

std::vector<float> SoundRig::take(int frames) {
    const size_t start = left.size();
    render(frames);
    std::vector<float> out(left.begin() + long(start), left.end());
    left.resize(start);
    right.resize(start);
    return out;
}
