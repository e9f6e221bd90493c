#include "EngineHarness.h"

#include "engine/midi/ModuleMidi.h"

EngineHarness::EngineHarness(float rate, int block) : blockSize(block), plugin(std::make_unique<APlugin>()) {
    // Held clock: note intervals, envelope restarts and LFO restarts must not depend on how
    // long the process has run or how fast this machine renders.
    plugin->context.clock.stamp(0.0f);
    plugin->setSampleRateAndBlockSize(rate, block);
    plugin->prepare();
    left.assign(static_cast<size_t>(block), 0.0f);
    right.assign(static_cast<size_t>(block), 0.0f);
}

void EngineHarness::beginBlock() {
    if (!begun)
        plugin->midi()->resetBlockEvents();
    begun = true;
}

void EngineHarness::cc(int controller, int value, int offset) {
    beginBlock();
    plugin->controlChange(value, offset, 0.0f, nullptr, controller - 1);
}

const std::vector<float>& EngineHarness::render(int frames) {
    beginBlock();
    const int n = frames < 0 ? blockSize : frames;
    if (static_cast<int>(left.size()) < n) {
        left.resize(static_cast<size_t>(n));
        right.resize(static_cast<size_t>(n));
    }
    plugin->process(left.data(), right.data(), n);
    begun = false;
    return left;
}
