/*
 * Checks that the engine renders, takes events and changes parameters without touching the heap,
 * and that rendering leaves the calling thread flushing denormals. The replaced operator new adds
 * to a running total while a thread-local flag is up. The engine tests set up and render with the
 * flag down, note the total, raise the flag through a scoped object for the measured blocks, and
 * compare totals once that scope has closed. The order matters, since setup, patch reading and the
 * test macros may allocate themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "EngineHarness.h"
#include "bench/PatchArgs.h"
#include "core/ParameterTable.h"
#include "engine/ModuleMatrix.h"

// Counts heap allocations made by the thread that armed the counter. Replacing the global operator
// new affects this whole test program, but counts only while armed.
namespace {
thread_local bool countingArmed = false;
std::atomic<long> armedAllocations{0};

// The destructor clears the flag instead of restoring an earlier state, so these scopes must not
// be nested: the inner one would end the counting for the outer.
struct ArmAllocationCounter {
    ArmAllocationCounter() { countingArmed = true; }
    ~ArmAllocationCounter() { countingArmed = false; }
};

// Counts the request before trying it, so a failed one is included. Size 0 becomes 1 because
// operator new must return a non-null pointer even then, while malloc(0) may return null.
void* allocate(std::size_t n) {
    if (countingArmed)
        armedAllocations.fetch_add(1);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
// The nothrow forms report failure with a null pointer, so they cannot go through allocate(),
// which throws.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (countingArmed)
        armedAllocations.fetch_add(1);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (countingArmed)
        armedAllocations.fetch_add(1);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {
// The middle of the k-th thousandth, so that scaling by 1000 and truncating gives k despite
// rounding: opt(4) is 0.0045, which scales to 4.5 and truncates to 4.
float opt(int k) { return (static_cast<float>(k) + 0.5f) / 1000.0f; }
}  // namespace

// Shows that the replaced operator is really in use; otherwise the zeros expected by the other
// tests would prove nothing.
TEST(RealTime, CounterSeesAllocations) {
    const long before = armedAllocations.load();
    {
        ArmAllocationCounter armed;
        int* p = new int(3);
        delete p;
    }
    EXPECT_EQ(armedAllocations.load() - before, 1);
}

TEST(RealTime, BlocksNotesControllersParametersAndRebuildsAllocateNothing) {
    for (int block : {128, 1000}) {
        EngineHarness h(48000.0f, block);
        h.setParameter(P::mode, opt(4));
        h.setParameter(P::poly, opt(15));
        h.render();
        const long before = armedAllocations.load();
        uint32_t seed = 12345;
        // A linear congruential generator, wrapping modulo 2^32, with results from 0 to n - 1. The
        // low 8 bits are dropped because they repeat with short periods in such a generator.
        auto rnd = [&seed](int n) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
        };
        int rebuilds = 0;
        {
            ArmAllocationCounter armed;
            for (int b = 0; b < 300; ++b) {
                h.beginBlock();
                for (int k = 0; k < 4; ++k)
                    h.noteOn(rnd(block), 36 + rnd(48), 1 + rnd(127));
                for (int k = 0; k < 3; ++k)
                    h.noteOff(rnd(block), 36 + rnd(48));
                h.cc(1, rnd(128), rnd(block));
                h.cc(64, b % 7 < 3 ? 127 : 0, rnd(block));
                h.engine().controlChange(0, rnd(block), (rnd(200) - 100) / 100.0f, nullptr,
                                         APlugin::kRowCodePitchBend);
                h.engine().controlChange(rnd(128), rnd(block), 0.0f, nullptr, APlugin::kRowCodeChannelPressure);
                if (b % 50 == 25)
                    h.cc(120, 0);
                if (b % 40 == 10)
                    h.cc(123, 0);
                // Matrix page and shortcut fields: sources, targets, amounts.
                h.setParameter(P::mtx1_first + rnd(P::mtx15_last - P::mtx1_first + 1), rnd(1000) / 1000.0f);
                h.setParameter(P::env1_target1 + P::env_stride * rnd(8) + rnd(6), rnd(1000) / 1000.0f);
                // Any parameter at all, and play mode switches across the families.
                h.setParameter(rnd(kParameterCount), rnd(1000) / 1000.0f);
                if (b % 30 == 0)
                    h.setParameter(P::mode, opt(rnd(6)));
                // Read after the parameter edits and before the render, so a rebuild is counted
                // when the countdown goes from non-zero to 0 within that render.
                const int countdownBefore = h.engine().matrixRebuildCountdown;
                // Every fifth block is half length while event offsets were drawn from the full
                // one, so some lie past its end: 64 frames against offsets up to 127.
                h.render(b % 5 == 0 ? block / 2 : block);
                rebuilds += countdownBefore != 0 && h.engine().matrixRebuildCountdown == 0;
            }
            h.engine().panic();
            h.render();
        }
        EXPECT_EQ(armedAllocations.load() - before, 0) << "block " << block;
        // Without rebuilds inside the armed scope, the zero above would say nothing about them.
        EXPECT_GT(rebuilds, 5);
    }
}

TEST(RealTime, EveryOscillatorModeRendersWithoutAllocating) {
    EngineHarness h(44100.0f, 256);
    for (int i = 0; i < kParameterCount; ++i) h.setParameter(i, parameterDefinition(i).initialValue());
    h.engine().rebuildMatrixNow();
    h.render();
    for (int osc = 0; osc < 4; ++osc) {
        h.setParameter(P::mix_osc1 + osc, 1.0f);           // every oscillator audible
        h.setParameter(P::osc1_ucnt + P::osc_stride * osc, opt(2));       // three unison sub-voices
        h.setParameter(P::osc1_ctrlA + P::osc_stride * osc, 0.4f);
        h.setParameter(P::osc1_ctrlB + P::osc_stride * osc, 0.6f);
        h.setParameter(P::osc1_wtmix + P::osc_stride * osc, 0.3f);
    }
    h.render();
    const long before = armedAllocations.load();
    {
        ArmAllocationCounter armed;
        // 84 blocks are 7 spans of 12, so each oscillator goes through all seven types while the
        // four differ from one another: at block 24 they switch to types 2, 3, 4 and 5.
        for (int b = 0; b < 84; ++b) {
            h.beginBlock();
            if (b % 12 == 0)
                for (int osc = 0; osc < 4; ++osc)
                    h.setParameter(P::osc1_type + P::osc_stride * osc, opt((b / 12 + osc) % 7));
            h.noteOn(b % 200, 40 + b % 40, 100);
            // Releases the key struck four blocks earlier, so notes overlap: block 4 starts key 44
            // and releases key 40.
            if (b >= 4) h.noteOff(b % 100, 40 + (b - 4) % 40);
            h.render(b % 3 == 0 ? 100 : 256);
        }
    }
    EXPECT_EQ(armedAllocations.load() - before, 0);
}

TEST(RealTime, MacrosStepModulatorsAndArpeggiatorRunWithoutAllocating) {
    EngineHarness h(48000.0f, 256);
    for (int i = 0; i < kParameterCount; ++i) h.setParameter(i, parameterDefinition(i).initialValue());
    h.setParameter(P::mode, opt(4));     // poly
    h.setParameter(P::poly, opt(15));    // 16 voices
    h.setParameter(P::stp1_mode, opt(1));   // sync
    h.setParameter(P::stp2_mode, opt(1));   // sync
    h.setParameter(P::arp_on, 1.0f);
    // Matrix page slots (10 fields each): source 1, amount 1 and target 1 (217-220 are
    // Mod1-Mod4, 45 Cutoff_1).
    const struct { int source, destination; } routes[] = {
        {kSrcStepper1, 45}, {kSrcStepper2, 217}, {kSrcArpStep, 218},
        {kSrcMod1, 45},     {kSrcMod1 + 1, 45},  {kSrcMod1 + 2, 45}, {kSrcMod1 + 3, 45},
    };
    int slot = 0;
    for (const auto& r : routes) {
        // The source selector is one above the source's number, while the target selector below
        // takes its number as it is.
        h.setParameter(P::slot1_Src1 + P::mtx_stride * slot, opt(r.source + 1));
        h.setParameter(P::slot1_Amt1 + P::mtx_stride * slot, 0.8f);
        h.setParameter(P::slot1_Trg1 + P::mtx_stride * slot, opt(r.destination));
        ++slot;
    }
    h.engine().rebuildMatrixNow();
    h.render();
    // Stops here if a route did not take effect, before the counted run could pass with idle
    // modulators.
    for (const auto& r : routes)
        ASSERT_EQ(h.engine().sourceUsed(r.source), 1) << r.source;

    uint32_t seed = 777;
    auto rnd = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    int arpSteps = 0, stepperSteps = 0;
    const long before = armedAllocations.load();
    {
        ArmAllocationCounter armed;
        for (int b = 0; b < 400; ++b) {
            h.beginBlock();
            if (b % 8 == 0) h.noteOn(rnd(256), 48 + rnd(24), 1 + rnd(127));
            if (b % 8 == 5) h.noteOff(rnd(256), 48 + rnd(24));
            h.setParameter(P::macro1 + rnd(4), rnd(1000) / 1000.0f);   // the four macros
            int p = P::stp1_first + rnd(P::arp_last - P::stp1_first + 1);   // step modulators and arpeggiator
            // The switches set up above are left out of the random edits, so that no draw turns
            // the modules off or changes their mode midway.
            if (p != P::arp_on && p != P::stp1_mode && p != P::stp2_mode) h.setParameter(p, rnd(1000) / 1000.0f);
            const int arpBefore = h.engine().arpStep(), stepBefore = h.engine().stepperStep(0);
            h.render(b % 3 == 0 ? 100 : 256);
            arpSteps += h.engine().arpStep() != arpBefore;
            stepperSteps += h.engine().stepperStep(0) != stepBefore;
        }
        h.engine().panic();
        h.render();
    }
    EXPECT_EQ(armedAllocations.load() - before, 0);
    EXPECT_GT(arpSteps, 5);       // the modules did run under the counter
    EXPECT_GT(stepperSteps, 5);
}

#if defined(__x86_64__)
#include <xmmintrin.h>

TEST(RealTime, RenderingThreadFlushesDenormals) {
    // Bits 15 and 6 of MXCSR (0x8040) flush denormal results and read denormal inputs as zero.
    // Both are cleared first, so finding them set afterwards shows that rendering did it. The
    // saved value goes back at the end for later tests on this thread.
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved & ~0x8040u);
    EngineHarness h(44100.0f, 64);
    h.render();
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    // Volatile keeps the compiler from working out the product itself, where the processor's mode
    // would not apply.
    volatile float tiny = 1e-39f;   // a denormal input reads as zero now
    EXPECT_EQ(tiny * 1.0f, 0.0f);
    _mm_setcsr(saved);
}
#endif

// The measured heavy patches hold a chord under matrix modulation, which runs the oscillators'
// lane readers block after block.
TEST(RealTime, HeavyPatchesHoldingAChordAllocateNothing) {
    for (const char* patch : {"heavy", "ladder-fx"}) {
        EngineHarness h(44100.0f, 512);
        for (int i = 0; i < kParameterCount; ++i) h.setParameter(i, parameterDefinition(i).initialValue());
        const auto settings = patchargs::read(patchargs::path(patch));
        ASSERT_FALSE(settings.empty()) << patch;
        for (const auto& [index, value] : settings) h.setParameter(index, value);
        h.engine().rebuildMatrixNow();
        h.render();
        h.render();
        const long before = armedAllocations.load();
        {
            ArmAllocationCounter armed;
            h.beginBlock();
            // Sixteen keys in minor thirds, 36 to 81, all struck at frame 0 and never released, so
            // the chord is held through the 12 renders.
            for (int k = 0; k < 16; ++k) h.noteOn(0, 36 + 3 * k, 127);
            for (int b = 0; b < 12; ++b) h.render();
        }
        EXPECT_EQ(armedAllocations.load() - before, 0) << patch;
    }
}
