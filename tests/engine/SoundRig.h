#pragma once
// A whole engine with the init patch (every parameter at its initial value), driven block by
// block like the render callback, collecting both output channels for signal measurements.
#include <utility>
#include <vector>

#include "EngineHarness.h"

class SoundRig {
public:
    explicit SoundRig(float rate = 44100.0f, int block = 512);

    APlugin& engine() { return harness.engine(); }
    // Parameter index 0-724, normalised value; for stepped ones see option().
    void set(int index, float value) { harness.setParameter(index, value); }
    // Selects option k of a stepped parameter in its own encoding.
    void setOption(int index, int k);
    // The effect chain off (switches 706-710) and the master stage linear, so the dry voice sum
    // reaches the output scaled by a constant.
    void dryOutput();
    static constexpr float kLinearVolume = 0.92142f;
    // Pitch drift off (the init patch has it on), so notes sit exactly on their pitch.
    void noDrift() { set(P::drift, 0.0f); }
    // The envelope and LFO shortcut targets off, so nothing modulates the filter or levels.
    void noShortcutModulation();

    // Events take effect in the next rendered block, at the given offset.
    void noteOn(int note, int velocity = 100, int offset = 0);
    void noteOff(int note, int offset = 0);
    // Renders frames samples (in blocks) and appends them to left / right.
    void render(int frames);
    // Renders frames samples and returns them (left channel), without keeping them.
    std::vector<float> take(int frames);
    void clear() { left.clear(), right.clear(); }

    std::vector<float> left, right;
    float rate;

private:
    EngineHarness harness;
};
