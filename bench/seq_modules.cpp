// Cost per block of a step modulator rendering 16 sounding voices, and of the arpeggiator playing
// a chord pattern, at 44100 Hz and 1024 frames.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/APlugin.h"
#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/ModuleMatrix.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/modules/ModuleArp.h"
#include "engine/modules/ModuleStepper.h"

namespace {

constexpr int kBlock = 1024;

// Picks the middle of the k-th of 1000 equal steps between 0 and 1, so that float rounding cannot
// tip a choice into its neighbour: opt(4) is 0.0045.
float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }

void BM_StepperSixteenVoices(benchmark::State& state) {
    APlugin engine;
    std::vector<float> left(kBlock), right(kBlock);
    engine.setSampleRateAndBlockSize(44100.0f, kBlock);
    engine.prepare();
    engine.setParameter(P::mode, opt(4));
    engine.setParameter(P::poly, opt(15));
    // This blanket value goes in before stp1_mode and stp1_mono, so it cannot overwrite those two.
    for (int p = 442; p <= 649; ++p)
        engine.setParameter(p, 0.4f);
    engine.setParameter(P::stp1_mode, opt(1));   // sync
    engine.setParameter(P::stp1_mono, 0.0f);     // not mono
    engine.midi()->resetBlockEvents();
    // One block without notes, so that the settings have been through a process call before a
    // voice starts.
    engine.process(left.data(), right.data(), kBlock);
    engine.midi()->resetBlockEvents();
    // Keys 40 to 55, one for each of the 16 voices that opt(15) asks for.
    for (int k = 0; k < 16; ++k)
        engine.noteOn(k * 10, 40 + k, 100);
    engine.process(left.data(), right.data(), kBlock);
    auto* stepper = static_cast<ModuleStepper*>(engine.module(APlugin::kStepper1));
    for (auto _ : state) {
        // The stepper alone runs here: the voices stay as the engine's last block left them.
        stepper->process(kBlock, 1);
        benchmark::DoNotOptimize(stepper->getVoiceOutputs(0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_StepperSixteenVoices);

void BM_ArpeggiatorChord(benchmark::State& state) {
    EngineRates rates;
    EngineContext context;
    ModuleMatrix matrix;
    auto arp = std::make_unique<ModuleArp>();
    arp->init(&rates, &context, &matrix, "arp1");
    arp->create();
    arp->setParameter(ModuleArp::kSlotOn, 1.0f);
    arp->setParameter(ModuleArp::kSlotSpeed, opt(19));      // 1/32
    arp->setParameter(ModuleArp::kSlotMode, opt(9));        // chord
    arp->setParameter(ModuleArp::kSlotWrap, opt(16));
    arp->setParameter(ModuleArp::kSlotLength, 0.5f);
    arp->setParameter(ModuleArp::kSlotSwing, 0.5f);
    arp->process(kBlock, 0);
    arp->clearQueues();
    // Keys 48, 51 and so on up to 69, queued once; the first timed call takes them before
    // clearQueues empties the queues.
    for (int k = 0; k < 8; ++k)
        arp->queueNoteOn(0, 48 + 3 * k, 100);
    for (auto _ : state) {
        arp->process(kBlock, 1);
        benchmark::DoNotOptimize(arp->outputCount);
        arp->clearQueues();
        arp->zeroRestartMarkers();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ArpeggiatorChord);

}  // namespace
