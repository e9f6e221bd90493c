// Which wave tables a patch's values select, and that warming them makes their pages resident.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "bench/PatchArgs.h"
#include "core/ParameterIndexes.h"
#include "engine/osc/WavetableUse.h"
#include "engine/osc/Wavetables.h"

namespace {

using Values = std::array<float, kParameterCount>;

// The normalised value the engine decodes as option k.
float option(int k) { return (float(k) + 0.5f) / 1000.0f; }

// Bit w stands for wave w, so order and repeats in the list make no difference: waves({0, 1}) is
// 3. The cast to 64 bits comes before the shift because waves run up to 48, past the width of an
// int.
uint64_t waves(std::initializer_list<int> list) {
    uint64_t b = 0;
    for (int w : list) b |= uint64_t(1) << w;
    return b;
}
// Both ends are included: waveRange(40, 48) sets nine bits. Used where a modulated wave can land
// on any wave of a range.
uint64_t waveRange(int from, int to) {
    uint64_t b = 0;
    for (int w = from; w <= to; ++w) b |= uint64_t(1) << w;
    return b;
}

// k counts from 0, so k = 2 writes osc3's parameters, osc_stride entries apart from its
// neighbours'. The modes as the cases use them: 0 Classic, 1 noise, 2 FM, 3 AMSync, 4 SawPwm, 5
// HardFM, 6 Vowel.
void setOscillator(Values& v, int k, int mode, int wave) {
    v[size_t(P::osc1_type + k * int(P::osc_stride))] = option(mode);
    v[size_t(P::osc1_wave + k * int(P::osc_stride))] = option(wave);
}
// A zeroed Values is four Classic oscillators, which already select the saws and wave 1. Cases
// start from noise so that only the oscillator they set up afterwards adds to the result; call it
// first, as it overwrites every oscillator's type and wave.
void allNoise(Values& v) {
    for (int k = 0; k < 4; ++k) setOscillator(v, k, 1, 0);
}

// Parameters the patch does not list stay at 0.
Values patch(const char* name) {
    Values v{};
    for (const auto& [index, value] : patchargs::read(patchargs::path(name))) v[size_t(index)] = value;
    return v;
}

// Pages of [p, p + bytes) mapped in this process (/proc/self/pagemap's present bit), or -1.
long presentPages(const void* p, size_t bytes) {
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0) return -1;
    // The last page is taken from the last byte, not from the end address, so a range that stops
    // on a page boundary does not count the page after it: 4096 bytes at address 4096 give first =
    // last = 1. Needs bytes > 0.
    const auto first = reinterpret_cast<uintptr_t>(p) / 4096, last = (reinterpret_cast<uintptr_t>(p) + bytes - 1) / 4096;
    long n = 0;
    for (uintptr_t page = first; page <= last; ++page) {
        uint64_t entry = 0;
        // The pagemap holds one 8-byte entry per virtual page, so entry n lies at offset 8n. A
        // short read counts as failure, and the comma closes fd before -1 is returned.
        if (pread(fd, &entry, 8, off_t(page * 8)) != 8) return close(fd), -1;
        n += long(entry >> 63);
    }
    close(fd);
    return n;
}

}  // namespace

TEST(WavetableUse, APatchSelectsTheTablesItsOscillatorsAndLfosRead) {
    struct Case {
        const char* what;
        std::function<void(Values&)> set;
        uint64_t sets;
        uint64_t level0;
        bool saws;
    };
    // Targets 224 to 227 are the waves of osc1 to osc4. An LFO form f from 5 up reads wave f - 3
    // and both neighbours, at level 0 only: form 5 gives 48, 2, 3 and form 51 gives 47, 48, 2,
    // while form 4 reads no table. Bit 0 is in each expected waveSets, noise included, hence the
    // "| 1" beside the ranges.
    const Case cases[] = {
        {"all values 0: four Classic oscillators on wave 0", [](Values&) {}, waves({0, 1}), 0, true},
        {"noise only: the sine set the kernels read, nothing else", allNoise, waves({0}), 0, false},
        {"four HardFM on wave 0: the wave and the next, no saws",
         [](Values& v) { for (int k = 0; k < 4; ++k) setOscillator(v, k, 5, 0); }, waves({0, 1}), 0, false},
        {"FM on wave 48: the next wave wraps to 0",
         [](Values& v) { allNoise(v); setOscillator(v, 2, 2, 48); }, waves({0, 48}), 0, false},
        {"Classic on wave 10 reads the saws",
         [](Values& v) { allNoise(v); setOscillator(v, 1, 0, 10); }, waves({0, 10, 11}), 0, true},
        {"SawPwm and Vowel read the saws too",
         [](Values& v) { allNoise(v); setOscillator(v, 0, 4, 3); setOscillator(v, 3, 6, 7); }, waves({0, 3, 4, 7, 8}), 0, true},
        {"osc3's wave as a matrix slot's target: from its wave to the last",
         [](Values& v) { allNoise(v); setOscillator(v, 2, 5, 40); v[P::slot2_Trg3] = option(226); }, waveRange(40, 48) | 1, 0, false},
        {"osc1's wave as an LFO shortcut's target",
         [](Values& v) { allNoise(v); setOscillator(v, 0, 5, 45); v[P::lfo2_target1] = option(224); }, waveRange(45, 48) | 1, 0, false},
        {"an amount that reads as 224 is no target",
         [](Values& v) { allNoise(v); setOscillator(v, 0, 5, 45); v[P::slot1_Amt1] = option(224); }, waves({0, 45, 46}), 0, false},
        {"a target on a noise oscillator's wave selects nothing",
         [](Values& v) { allNoise(v); v[P::slot2_Trg3] = option(226); }, waves({0}), 0, false},
        {"LFO forms: the wave and its neighbours, wrapping within 2..48",
         [](Values& v) { allNoise(v); v[P::lfo1_form] = option(5); v[P::lfo2_form] = option(51); v[P::lfo3_form] = option(4); },
         waves({0}), waves({48, 2, 3, 47}), false},
    };
    for (const Case& c : cases) {
        Values v{};
        c.set(v);
        const WavetableUse use = wavetableUseFor(v.data());
        EXPECT_EQ(use.waveSets, c.sets) << c.what;
        EXPECT_EQ(use.waveLevel0, c.level0) << c.what;
        EXPECT_EQ(use.saws, c.saws) << c.what;
    }
}

// Set up one parameter at a time from four Classic oscillators, an FM patch must not bring in the
// saws the oscillators it passes through would read; and no parameter selects more than its patch.
TEST(WavetableUse, OneParameterSelectsOnlyWhatItsOwnOscillatorOrLfoReads) {
    Values v{};
    v[P::osc1_type] = option(5);
    const WavetableUse osc1 = wavetableUseOf(v.data(), P::osc1_type);
    EXPECT_EQ(osc1.waveSets, waves({0, 1}));
    EXPECT_FALSE(osc1.saws);
    EXPECT_TRUE(wavetableUseFor(v.data()).saws);   // osc2-4 are still Classic

    // Form 20 is wave 17, so 16, 17 and 18 are expected. The sine set is absent here: it belongs
    // to the whole patch, not to a single parameter.
    v[P::lfo3_form] = option(20);
    EXPECT_EQ(wavetableUseOf(v.data(), P::lfo3_form), (WavetableUse{0, waves({16, 17, 18}), false}));
    // Target 227 is osc4's wave. osc4 is still Classic on wave 0, so the range runs over all 49
    // waves and the saws come with it.
    v[P::slot4_Trg1] = option(227);
    EXPECT_EQ(wavetableUseOf(v.data(), P::slot4_Trg1), (WavetableUse{waveRange(0, 48), 0, true}));

    for (const char* name : {"heavy", "ladder-fx", "heavy-saw"}) {
        const Values p = patch(name);
        const WavetableUse all = wavetableUseFor(p.data());
        for (int i = 0; i < kParameterCount; ++i) {
            const WavetableUse one = wavetableUseOf(p.data(), i);
            if (!maySelectWavetables(i)) { EXPECT_EQ(one, WavetableUse{}) << name << " parameter " << i; }
            // one & ~all keeps the bits that the parameter selects and the patch does not; any
            // left over is an error.
            EXPECT_EQ(one.waveSets & ~all.waveSets, 0u) << name << " parameter " << i;
            // A whole wave set contains its level 0 table, so a level 0 bit is covered by either
            // mask of the patch.
            EXPECT_EQ(one.waveLevel0 & ~(all.waveLevel0 | all.waveSets), 0u) << name << " parameter " << i;
            EXPECT_TRUE(!one.saws || all.saws) << name << " parameter " << i;
        }
    }
}

TEST(WavetableUse, TheBenchmarkPatchesSelectTheirOwnTablesOnly) {
    const Values heavy = patch("heavy");
    // Stops here if the patch left osc1_type at 0, since the comparisons below would then describe
    // a zeroed patch.
    ASSERT_NE(heavy[P::osc1_type], 0.0f);
    EXPECT_EQ(wavetableUseFor(heavy.data()), (WavetableUse{waves({0, 1}), waves({6, 7, 8}), false}));
    EXPECT_TRUE(wavetableUseFor(patch("ladder-fx").data()).saws);
}

// The waves filled premixed when a patch is set: those the FM and HardFM readers and a Classic
// oscillator that mixes in its wave read, none for plain saws, noise or a modulated wave.
TEST(WavetableUse, PremixedWavesAreTheWavesTheLaneReadersMix) {
    // Unlike wavetableUseFor, no wave is added for noise, so the expected masks have no standing
    // bit 0. Plain Classic counts only once control A or wave mix is nonzero or is a modulation
    // target: 16 is osc2's control A, 29 is osc3's wave mix.
    struct Case {
        const char* what;
        std::function<void(Values&)> set;
        uint64_t waves;
    };
    const Case cases[] = {
        {"all values 0: four plain Classic saws", [](Values&) {}, 0},
        {"noise only", allNoise, 0},
        {"HardFM on wave 7: the wave and the next", [](Values& v) { allNoise(v); setOscillator(v, 1, 5, 7); }, waves({7, 8})},
        {"HardFM on wave 48: the next wraps to 0", [](Values& v) { allNoise(v); setOscillator(v, 1, 5, 48); }, waves({0, 48})},
        {"FM on wave 12", [](Values& v) { allNoise(v); setOscillator(v, 2, 2, 12); }, waves({12})},
        {"Classic with control A", [](Values& v) { allNoise(v); setOscillator(v, 3, 0, 9); v[P::osc4_ctrlA] = 0.3f; }, waves({9})},
        {"Classic with wave mix", [](Values& v) { allNoise(v); setOscillator(v, 0, 0, 4); v[P::osc1_wtmix] = 1.0f; }, waves({4})},
        {"Classic whose control A a matrix slot modulates",
         [](Values& v) { allNoise(v); setOscillator(v, 1, 0, 20); v[P::slot3_Trg2] = option(16); }, waves({20})},
        {"Classic whose wave mix an envelope shortcut modulates",
         [](Values& v) { allNoise(v); setOscillator(v, 2, 0, 21); v[P::env2_target1] = option(29); }, waves({21})},
        {"HardFM whose wave is modulated: left to the reads",
         [](Values& v) { allNoise(v); setOscillator(v, 0, 5, 30); v[P::slot1_Trg1] = option(224); }, 0},
        {"AMSync, SawPwm and Vowel: left to the reads",
         [](Values& v) { allNoise(v); setOscillator(v, 0, 3, 3); setOscillator(v, 1, 4, 5); setOscillator(v, 2, 6, 7); }, 0},
    };
    for (const Case& c : cases) {
        Values v{};
        c.set(v);
        EXPECT_EQ(premixedWavesFor(v.data()), c.waves) << c.what;
    }
    // The waves 6, 7 and 8 that heavy selects at level 0 are not premixed.
    EXPECT_EQ(premixedWavesFor(patch("heavy").data()), waves({0, 1}));
    EXPECT_EQ(premixedWavesFor(patch("ladder-fx").data()), waves({0}));
    // Only the parameters maySelectPremixedWaves names change the set.
    for (const char* name : {"heavy", "ladder-fx"}) {
        const Values p = patch(name);
        for (int i = 0; i < kParameterCount; ++i) {
            if (maySelectPremixedWaves(i)) continue;
            // A new copy for each parameter, so that just one value differs from the patch at a
            // time.
            Values q = p;
            for (float x : {0.0f, 0.3f, 1.0f}) {
                q[size_t(i)] = x;
                EXPECT_EQ(premixedWavesFor(q.data()), premixedWavesFor(p.data())) << name << " parameter " << i;
            }
        }
    }
}

TEST(WavetableUse, WarmingMakesEveryPageOfTheSelectedTablesResident) {
    const Wavetables& t = Wavetables::get();
    const size_t setBytes = size_t(Wavetables::kLevels) * Wavetables::kTableStride * sizeof(float);
    const size_t tableBytes = size_t(Wavetables::kTableStride) * sizeof(float);
    const float* set = t.waveSet(23);
    const float* level0 = t.waveLevel(37, 0);
    // Pages touched, partly covered ones included, with the same rounding as presentPages so that
    // the two counts can be compared: 200 bytes from offset 4000 touch two pages.
    const long setPages = long((reinterpret_cast<uintptr_t>(set) + setBytes - 1) / 4096 - reinterpret_cast<uintptr_t>(set) / 4096 + 1);
    const long levelPages =
        long((reinterpret_cast<uintptr_t>(level0) + tableBytes - 1) / 4096 - reinterpret_cast<uintptr_t>(level0) / 4096 + 1);
    if (presentPages(set, setBytes) < 0) GTEST_SKIP() << "no /proc/self/pagemap";

    // Two different waves, so that the whole-set mask and the level 0 mask are each checked on
    // their own.
    Wavetables::warm(WavetableUse{waves({23}), waves({37}), false});
    EXPECT_EQ(presentPages(set, setBytes), setPages);
    EXPECT_EQ(presentPages(level0, tableBytes), levelPages);
}
