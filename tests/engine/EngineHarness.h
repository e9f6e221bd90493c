#pragma once

#include <memory>
#include <vector>

#include "engine/APlugin.h"

// Drives an engine with no host: events at sample offsets, then one block rendered into its own
// buffers, the way the render callback does it.
class EngineHarness {
public:
    explicit EngineHarness(float rate = 44100.0f, int block = 1024);

    APlugin& engine() { return *plugin; }
    // Starts a block: the per-block event reset the render callback does before decoding MIDI.
    void beginBlock();
    void noteOn(int offset, int note, int velocity = 100) { plugin->noteOn(offset, note, velocity); }
    void noteOff(int offset, int note) { plugin->noteOff(offset, note); }
    void cc(int controller, int value, int offset = 0);
    // Renders frames (default: the block size) and returns the left channel.
    const std::vector<float>& render(int frames = -1);
    void setParameter(int index, float value) { plugin->setParameter(index, value); }
    // Normalised value of option index k of a 1000-step parameter.
    static float option(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

    std::vector<float> left, right;
    int blockSize;

private:
    std::unique_ptr<APlugin> plugin;
    bool begun = false;
};
