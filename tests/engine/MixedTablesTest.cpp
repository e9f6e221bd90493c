// The engine's premixed band-limited waves: a premixed read against the two-level crossfade it
// stands in for, eviction that never touches the tables in use, and engine output that does not
// depend on what the pool holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "SoundRig.h"
#include "bench/PatchArgs.h"
#include "core/ParameterTable.h"
#include "engine/EngineContext.h"
#include "engine/osc/MixedTables.h"
#include "engine/osc/Wavetables.h"

namespace {

float readAt(const float* t, int j, float f) { return t[j] + f * (t[j + 1] - t[j]); }

// The table of (wave, note) as the lane readers' two-level read mixes it, point by point.
std::vector<float> mixedPoints(int wave, int note) {
    const Wavetables::BandLimit& bl = Wavetables::bandLimit(note);
    const float* a = Wavetables::get().waveLevel(wave, bl.levelA);
    const float* b = Wavetables::get().waveLevel(wave, bl.levelB);
    std::vector<float> out(Wavetables::kPoints + 1);
    for (int j = 0; j <= Wavetables::kPoints; ++j) out[size_t(j)] = a[j] * (1.0f - bl.weightB) + b[j] * bl.weightB;
    return out;
}

bool holds(const float* table, const std::vector<float>& points) {
    return std::equal(points.begin(), points.end(), table);
}

}  // namespace

// Every note between two levels (every weight 1/12 .. 11/12) of every wave has a premixed table
// whose reads are the two-level reads to within a few ulps of the levels' values; the notes that
// read one level have none. A pool of 8 refills slots all the way through.
TEST(OscillatorMixedTables, PremixedReadIsTheTwoLevelReadWithinAFewUlps) {
    MixedTables cache(8);
    std::set<float> weights;
    const float fractions[] = {0.0f, 0.3f, 0.5f, 0.999f};
    double worstUlps = 0.0;
    for (int wave = 0; wave < Wavetables::kWaves; ++wave)
        for (int note = 0; note < 128; ++note) {
            const Wavetables::BandLimit& bl = Wavetables::bandLimit(note);
            const float* p = cache.find(wave, note);
            if (bl.weightB == 0.0f || bl.weightB == 1.0f) {
                EXPECT_EQ(p, nullptr) << wave << " " << note;
                continue;
            }
            ASSERT_NE(p, nullptr) << wave << " " << note;
            weights.insert(bl.weightB);
            const float* a = Wavetables::get().waveLevel(wave, bl.levelA);
            const float* b = Wavetables::get().waveLevel(wave, bl.levelB);
            const float wb = bl.weightB, wa = 1.0f - wb;
            for (int j = 0; j < Wavetables::kPoints; ++j) {
                const float scale = std::max({std::fabs(a[j]), std::fabs(a[j + 1]), std::fabs(b[j]), std::fabs(b[j + 1])});
                const float ulp = std::max(scale, 1e-6f) * 0x1p-23f;
                for (float f : fractions) {
                    const float twoLevels = readAt(a, j, f) * wa + readAt(b, j, f) * wb;
                    const double ulps = std::fabs(double(readAt(p, j, f)) - twoLevels) / ulp;
                    worstUlps = std::max(worstUlps, ulps);
                    if (ulps > 4.0) ADD_FAILURE() << "wave " << wave << " note " << note << " point " << j << " f " << f;
                }
            }
            EXPECT_EQ(p[Wavetables::kPoints], p[0]) << "the copy of point 0";
        }
    EXPECT_EQ(weights.size(), 11u);
    EXPECT_EQ(cache.fills(), uint64_t(Wavetables::kWaves) * weights.size() * 6);
    std::printf("premixed read vs two-level read: at most %.2f ulps of the levels' values\n", worstUlps);
}

// Look-ups in random order through a pool of 8: the tables handed out by the last few look-ups
// keep their contents while later ones evict (a sub-voice reads up to three at once), and a
// table filled again holds what it held the first time.
TEST(OscillatorMixedTables, EvictionSparesTheTablesInUseAndRefillsTheSame) {
    MixedTables cache(8);
    std::mt19937 random(7);
    struct Held {
        const float* table;
        int wave, note;
    };
    std::vector<Held> recent;
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const int wave = int(random() % 3) * 20;  // few waves and notes, so that some look-ups hit
        const int note = 49 + int(random() % 16);
        const uint64_t before = cache.fills();
        const float* p = cache.find(wave, note);
        hits += cache.fills() == before && p;
        if (!p) continue;
        ASSERT_TRUE(holds(p, mixedPoints(wave, note))) << i;
        recent.push_back({p, wave, note});
        if (recent.size() > 3) recent.erase(recent.begin());
        for (const Held& h : recent) ASSERT_TRUE(holds(h.table, mixedPoints(h.wave, h.note))) << i;
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(cache.fills(), 2000u);
}

// Whole engines on the benchmark patches (Classic saw, pulse and wave; FM; HardFM) with the
// chord: a pool of 8 that evicts all through the render, the default pool cold, and one already
// holding the tables of another chord give the same bits. The output stays within float rounding
// of the two-level crossfade as the patches magnify it (phase modulation, drive, resonance):
// measured heavy-saw -111.6 dB, fm -106.0 dB, heavy -111.7 dB over 16 blocks.
TEST(OscillatorMixedTables, EngineOutputDoesNotDependOnWhatThePoolHolds) {
    struct Patch {
        const char* name;
        const char* args;
        std::vector<std::pair<const char*, float>> overrides;
    };
    const Patch patches[] = {
        {"heavy-saw", "heavy-saw", {}},
        {"fm", "heavy", {{"osc1_type", 0.002002f}, {"osc2_type", 0.002002f}, {"osc3_type", 0.002002f},
                         {"osc4_type", 0.002002f}}},
        {"heavy", "heavy", {}},
    };
    constexpr int kBlock = 512, kBlocks = 16;
    for (const Patch& patch : patches) {
        struct Run {
            std::vector<float> out;
            std::unique_ptr<MixedTables> pool;
        };
        // pool null: no premixed tables. firstNote: the chord's lowest note.
        auto run = [&](std::unique_ptr<MixedTables> pool, int firstNote) {
            SoundRig rig;
            for (const auto& [index, value] : patchargs::read(patchargs::path(patch.args))) rig.set(index, value);
            for (const auto& [name, value] : patch.overrides) rig.set(parameterIndex(name), value);
            rig.engine().context.mixedTables = std::move(pool);
            rig.engine().rebuildMatrixNow();
            rig.render(2 * kBlock);
            rig.clear();
            for (int k = 0; k < 16; ++k) rig.noteOn(firstNote + 3 * k, 127);
            rig.render(kBlocks * kBlock);
            Run r{rig.left, std::move(rig.engine().context.mixedTables)};
            r.out.insert(r.out.end(), rig.right.begin(), rig.right.end());
            return r;
        };
        const Run tiny = run(std::make_unique<MixedTables>(8), 36);
        const Run cold = run(std::make_unique<MixedTables>(), 36);
        Run other = run(std::make_unique<MixedTables>(), 41);
        const uint64_t otherFills = other.pool->fills();
        const Run warm = run(std::move(other.pool), 36);
        const Run twoLevels = run(nullptr, 36);
        const std::string what = patch.name;
        EXPECT_GT(cold.pool->fills(), 8u) << what;
        EXPECT_GT(tiny.pool->fills(), 2 * cold.pool->fills()) << what << ": the pool of 8 evicts";
        EXPECT_LT(warm.pool->fills() - otherFills, cold.pool->fills()) << what << ": the warm pool has some";
        EXPECT_EQ(tiny.out, cold.out) << what;
        EXPECT_EQ(warm.out, cold.out) << what;
        double diff = 0.0, energy = 0.0;
        for (size_t i = 0; i < cold.out.size(); ++i) {
            const double d = double(cold.out[i]) - twoLevels.out[i];
            diff += d * d;
            energy += double(twoLevels.out[i]) * twoLevels.out[i];
        }
        const double db = 10.0 * std::log10(std::max(diff, 1e-30) / energy);
        std::printf("%-10s premixed vs two-level: %.1f dB (%llu tables)\n", patch.name, db,
                    static_cast<unsigned long long>(cold.pool->fills()));
        EXPECT_GT(diff, 0.0) << what << ": the premixed tables are read";
        EXPECT_LT(db, -100.0) << what;
        EXPECT_GT(energy, 1.0) << what;
    }
}
