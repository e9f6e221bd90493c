// The live player's audio callback, driven as the JACK server drives it but without one: the plug-in
// loaded from this build's bundle through its exports, periods of several sizes with notes,
// controllers, bend and pedal. Not one heap allocation may happen on the audio thread. And an
// allocation refused while the plug-in starts is said as what it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "host/HostSession.h"
#include "host/LivePlayer.h"
#include "host/PluginLibrary.h"
#include "support/TempDir.h"

// Counts heap allocations made by the thread that armed the counter, as the engine's real-time test
// does. The plug-in library, loaded with dlopen, resolves operator new to these too.
namespace {
thread_local bool countingArmed = false;
std::atomic<long> armedAllocations{0};
// The next throwing allocation of this thread is refused.
thread_local bool refuseNext = false;

struct ArmAllocationCounter {
    ArmAllocationCounter() { countingArmed = true; }
    ~ArmAllocationCounter() { countingArmed = false; }
};

void* allocate(std::size_t n) {
    if (countingArmed) armedAllocations.fetch_add(1);
    if (refuseNext) {
        refuseNext = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (countingArmed) armedAllocations.fetch_add(1);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (countingArmed) armedAllocations.fetch_add(1);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// What a constructor that throws gives back of a nothrow new (a refused allocation inside it).
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

struct Message {
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

TEST(LiveCallback, PeriodsWithNotesControllersBendAndPedalAllocateNothing) {
    zelvo::test::UserDataScope scope;
    PluginLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.open(ZELVO_BUNDLE_DIR, &error)) << error;
    const AAX_IEffectDescriptor& effect = *lib.collection()->effect(0);
    const AaxInstrumentSetup* variant = nullptr;
    for (const auto& v : effect.variants())
        if (v.inputStem == kAaxStemStereo) variant = &v;
    ASSERT_TRUE(variant);
    {
        HostSession session(effect, *variant, 48000.0f);
        ASSERT_TRUE(session.create(&error)) << error;
        LivePlayer player(session, 120.0);
        std::vector<float> left(20000), right(20000);

        // The counter sees what the plug-in library allocates: saving the state must count.
        const long seen = armedAllocations.load();
        {
            ArmAllocationCounter armed;
            std::string bytes;
            ASSERT_TRUE(session.saveState(bytes, &error));
        }
        ASSERT_GT(armedAllocations.load(), seen) << "the counter does not see the plug-in's allocations";

        // What a keyboard player sends in a period; a SysEx and a clock byte are passed over.
        const std::vector<Message> messages = {
            {0, {0x90, 60, 100}}, {0, {0x90, 64, 100}}, {3, {0x90, 67, 100}}, {10, {0xB0, 1, 64}},
            {20, {0xE0, 0x00, 0x60}}, {30, {0xB0, 64, 127}}, {40, {0xD0, 50}}, {45, {0xF0, 0x7E, 0xF7}},
            {50, {0xF8}}, {60, {0x80, 60, 0}}, {61, {0x80, 64, 0}}, {62, {0x80, 67, 0}}, {63, {0xB0, 64, 0}},
        };
        std::vector<LiveMidiEvent> events;
        for (const Message& m : messages) events.push_back({m.offset, uint32_t(m.bytes.size()), m.bytes.data()});
        auto run = [&](uint32_t frames, bool withMidi) {
            player.process(withMidi ? events.data() : nullptr, withMidi ? uint32_t(events.size()) : 0, left.data(),
                           right.data(), frames);
        };
        // Warm-up as a host's first periods: every path touched once.
        for (uint32_t frames : {256u, 64u, 1000u, 9000u}) {
            run(frames, true);
            session.idle();
        }
        const long before = armedAllocations.load();
        {
            ArmAllocationCounter armed;
            for (int round = 0; round < 4; ++round)
                for (uint32_t frames : {256u, 64u, 1u, 1000u, 9000u}) {
                    run(frames, true);
                    for (int quiet = 0; quiet < 3; ++quiet) run(frames, false);
                }
        }
        EXPECT_EQ(armedAllocations.load() - before, 0);
        float peak = 0;
        for (float x : left) peak = std::max(peak, std::fabs(x));
        EXPECT_TRUE(std::isfinite(peak));
        session.idle();
    }
}

}  // namespace

// The plug-in's start meets a refused allocation (as when the memory of a thread's state at its pool's
// start cannot be had): the host's line says it was memory, not a bare result code.
TEST(PluginStart, AnAllocationRefusedDuringItsStartIsSaidAsMemory) {
    zelvo::test::UserDataScope scope;
    PluginLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.open(ZELVO_BUNDLE_DIR, &error)) << error;
    const AAX_IEffectDescriptor& effect = *lib.collection()->effect(0);
    const AaxInstrumentSetup& variant = effect.variants().front();
    HostSession session(effect, variant, 48000.0f);
    refuseNext = true;
    const bool created = session.create(&error);
    refuseNext = false;
    EXPECT_FALSE(created);
    EXPECT_EQ(error, "the plug-in failed to initialise: Cannot allocate memory");
}
