// The engine's premixed band-limited waves: a premixed read against the two-level crossfade it
// stands in for, eviction that never touches the tables in use, and engine output that does not
// depend on what the pool holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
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
#include "engine/PitchTables.h"
#include "engine/osc/OscKernels.h"
#include "engine/osc/MixedTables.h"
#include "engine/osc/ModuleOscillator.h"
#include "engine/osc/TableReader.h"
#include "engine/osc/Wavetables.h"
#include "support/EveryInstructionSet.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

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
            const float* p = cache.require(wave, note);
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
        const float* p = cache.require(wave, note);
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

// A look-up never fills: a miss is noted once (however often it is looked up again) and filled
// by fillRequested, a bounded number at a time, oldest first; a table evicted meanwhile is noted
// again. A full queue drops misses, which the next look-up notes again.
TEST(OscillatorMixedTables, MissesAreNotedAndFilledAFewAtATime) {
    MixedTables cache(8);
    std::vector<std::pair<int, int>> mixedNotes;
    for (int note = MixedTables::kFirstNote; note < 128; ++note) {
        const float w = Wavetables::bandLimit(note).weightB;
        if (w > 0.0f && w < 1.0f) mixedNotes.emplace_back(7, note);
    }
    ASSERT_GE(mixedNotes.size(), 12u);
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(cache.find(7, mixedNotes[size_t(k)].second), nullptr);
    EXPECT_EQ(cache.fills(), 0u);
    EXPECT_EQ(cache.requested(), 5);
    EXPECT_EQ(cache.fillRequested(2), 2);
    EXPECT_EQ(cache.requested(), 3);
    const float* first = cache.find(7, mixedNotes[0].second);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(holds(first, mixedPoints(7, mixedNotes[0].second)));
    EXPECT_EQ(cache.find(7, mixedNotes[2].second), nullptr) << "not yet filled";
    EXPECT_EQ(cache.fillRequested(10), 3);
    EXPECT_EQ(cache.fillRequested(10), 0);
    EXPECT_EQ(cache.fills(), 5u);
    // Seven more fill the pool of 8 and evict: what was evicted is a miss again, and noted.
    for (size_t k = 5; k < 12; ++k) cache.find(7, mixedNotes[k].second);
    EXPECT_EQ(cache.fillRequested(100), 7);
    int misses = 0;
    for (size_t k = 0; k < 12; ++k) misses += cache.find(7, mixedNotes[k].second) == nullptr;
    EXPECT_EQ(misses, 4);
    EXPECT_EQ(cache.requested(), 4);
    // A note that reads one level is never noted.
    int unmixed = -1;
    for (int note = 0; note < 128 && unmixed < 0; ++note)
        if (Wavetables::bandLimit(note).weightB == 0.0f) unmixed = note;
    cache.find(7, unmixed);
    EXPECT_EQ(cache.requested(), 4);
    // A full queue drops what does not fit.
    MixedTables big(512);
    int noted = 0;
    for (int wave = 0; wave < Wavetables::kWaves && noted < MixedTables::kQueue + 50; ++wave)
        for (const auto& [w, note] : mixedNotes) {
            big.find(wave, note);
            ++noted;
        }
    EXPECT_EQ(big.requested(), MixedTables::kQueue);
    EXPECT_EQ(big.fillRequested(1000), MixedTables::kQueue);
}

// A block fills only what was noted before it began: the misses of the block that plays a
// chord's new notes wait for the next block, however many calls the block makes.
TEST(OscillatorMixedTables, ABlockFillsOnlyWhatEarlierBlocksNoted) {
    std::vector<int> mixedNotes;
    for (int note = MixedTables::kFirstNote; note < 128; ++note) {
        const float w = Wavetables::bandLimit(note).weightB;
        if (w > 0.0f && w < 1.0f) mixedNotes.push_back(note);
    }
    MixedTables cache(16);
    cache.find(3, mixedNotes[0]);
    cache.find(3, mixedNotes[1]);
    EXPECT_EQ(cache.fillNotedBefore(10, 512), 2) << "noted before the block at 512";
    cache.find(3, mixedNotes[2]);
    cache.find(3, mixedNotes[3]);
    EXPECT_EQ(cache.fillNotedBefore(10, 512), 0) << "noted within the block at 512";
    EXPECT_EQ(cache.requested(), 2);
    EXPECT_EQ(cache.fillNotedBefore(1, 1024), 1);
    EXPECT_EQ(cache.fillNotedBefore(10, 1024), 1);
    cache.find(3, mixedNotes[4]);
    EXPECT_EQ(cache.fillNotedBefore(10, 1024), 0);
    EXPECT_EQ(cache.fillNotedBefore(10, 1536), 1);
    EXPECT_EQ(cache.fills(), 5u);
}

// Tables filled ahead by the setting side: the audio thread sees none of them until it adopts them,
// then finds them with the bits a fill of its own gives; the setting side takes its share of the
// pool and no more, the audio thread keeps filling and evicting its own slots meanwhile without
// touching those handed over, and a table it filled first is kept, the handed slot joining the clock.
TEST(OscillatorMixedTables, TablesFilledAheadAreAdoptedWithTheBitsOfAFill) {
    MixedTables pool(16);
    const int first = MixedTables::kFirstNote + 1;
    EXPECT_NE(pool.require(3, first), nullptr);                      // the audio thread's own, first
    EXPECT_EQ(pool.prefill(uint64_t(1) << 3 | uint64_t(1) << 9), 8) << "half of 16 slots";
    EXPECT_EQ(pool.prefill(uint64_t(1) << 9), 0) << "the share is spent";
    EXPECT_EQ(pool.find(3, first + 1), nullptr) << "not adopted yet";
    // The audio thread cycles through its own 8 slots many times over before adopting.
    for (int note = MixedTables::kFirstNote + 13; note < 120; ++note) pool.require(20, note);
    const uint64_t before = pool.fills();
    EXPECT_EQ(pool.adopt(), 8);
    EXPECT_EQ(pool.fills() - before, 8u) << "an adoption counts as a fill, so the readers look again";
    EXPECT_EQ(pool.adopt(), 0);
    int found = 0;
    for (int note = MixedTables::kFirstNote; note < MixedTables::kPrefillEnd; ++note) {
        const float* t = pool.find(3, note);
        if (!t) continue;
        ++found;
        EXPECT_TRUE(holds(t, mixedPoints(3, note))) << "note " << note;
    }
    EXPECT_EQ(found, 8) << "the first table (still in the clock or not) and seven more, all eight adopted";
    // Every slot is in the clock now: filling through many more keeps every table's bits.
    for (int round = 0; round < 3; ++round)
        for (int note = MixedTables::kFirstNote + 1; note < 120; ++note) {
            const float* t = pool.require(round + 30, note);
            if (t) {
                EXPECT_TRUE(holds(t, mixedPoints(round + 30, note))) << note;
            }
        }
}

// Whole engines on the benchmark patches (Classic saw, pulse and wave; FM; HardFM) with the
// chord, and then another in its place whose restarts crossfade from the old notes: a pool of 8
// that evicts all through the render, the default pool cold, one already holding the tables of
// another chord, and one filled ahead as a patch set fills it give the same bits. The chord's
// first block fills none of the tables it misses, the next no more than the oscillators' few a
// block. The output stays within float rounding of the two-level crossfade as the patches magnify
// it (phase modulation, drive, resonance): measured heavy-saw -110.0 dB, fm -103.5 dB, heavy
// -107.5 dB over the 20 blocks.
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
            MixedTables* p = rig.engine().context.mixedTables.get();
            const uint64_t before = p ? p->fills() : 0;
            for (int k = 0; k < 16; ++k) rig.noteOn(firstNote + 3 * k, 127);
            rig.render(kBlock);
            if (p) {
                EXPECT_EQ(p->fills() - before, 0u) << patch.name << ": the chord's first block fills none";
            }
            rig.render(kBlock);
            if (p) {
                EXPECT_LE(p->fills() - before, uint64_t(4 * kBlock / ModuleOscillator::kPremixFramesPerFill)) << patch.name;
            }
            rig.render((kBlocks - 2) * kBlock);
            // A chord a semitone up in place of the first: its voices restart, each crossfading
            // from its old note's tables.
            for (int k = 0; k < 16; ++k) rig.noteOff(firstNote + 3 * k, 100);
            for (int k = 0; k < 16; ++k) rig.noteOn(firstNote + 1 + 3 * k, 127, 100);
            rig.render(4 * kBlock);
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
        // Filled ahead as a patch set fills them (the waves of the three patches).
        auto filledAhead = std::make_unique<MixedTables>();
        const int aheadCount = filledAhead->prefill(0b11);
        const Run ahead = run(std::move(filledAhead), 36);
        const std::string what = patch.name;
        EXPECT_EQ(ahead.out, cold.out) << what;
        EXPECT_EQ(aheadCount, 66) << what;
        EXPECT_LT(ahead.pool->fills() - uint64_t(aheadCount), cold.pool->fills() / 2) << what << ": fewer left to fill";
        EXPECT_GT(cold.pool->fills(), 8u) << what;
        EXPECT_GT(tiny.pool->fills(), 2u * uint64_t(tiny.pool->slots())) << what << ": the pool of 8 evicts";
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

// A premixed note whose table is not in the pool reads its two levels and mixes their points as
// the fill does: the lanes give the bits they give with the table in the pool, on every
// instruction set, over the saw, pulse and wave mix of nine sub-voices that move across notes
// between two levels.
TEST(OscillatorMixedTables, PointsMixedAsTheyAreReadAreTheTablesBits) {
    constexpr int kUnison = 9, n = 3000, kWave = 30;
    auto tables = setupFinePitchTables(44100.0f);
    const float* set = Wavetables::get().waveSet(kWave);
    const float offsets[kUnison] = {-7.0f, -5.1f, -3.3f, -1.2f, 0.0f, 0.7f, 2.2f, 4.9f, 6.3f};
    float gains[kUnison];
    for (int i = 0; i < kUnison; ++i) gains[i] = 0.1f + 0.02f * float(i);
    std::vector<float> pitch(n), a(n, 0.2f), mix(n);
    std::vector<int32_t> shift(n, 2 * int(0.3f * 4096.0f));
    for (int s = 0; s < n; ++s) {
        pitch[size_t(s)] = float((60.0 + 14.0 * s / n) / 127.0);
        mix[size_t(s)] = s % 1000 < 300 ? 1.0f : 0.6f;
    }
    auto render = [&](MixedTables& pool) {
        TableReader readers[kUnison];
        TableReader* r[osckernels::kMaxLanes] = {};
        {
            std::vector<float> p(1024), out(1024), ca(1024, 0.2f), m(1024, 0.6f);
            std::vector<int32_t> retrig(1024, 0), sh(1024, shift[0]);
            retrig[0] = 1;
            for (int i = 0; i < kUnison; ++i) {
                std::fill(p.begin(), p.end(), 60.0f + offsets[i]);
                TableReader::Block b;
                b.frames = 1024, b.pitch = p.data(), b.retrig = retrig.data(), b.phaseMode = 2;
                b.phaseTable = tables->finePhaseTable.data();
                b.fixedStart = 300.0f * float(i);
                readers[i].readSawPulseWave(b, set, ca.data(), sh.data(), m.data(), out.data());
                r[i] = &readers[i];
            }
        }
        std::vector<float> out(2 * n);
        for (int s = 0; s < n; s += 256) {
            osckernels::Readers state;
            EXPECT_TRUE(osckernels::load(r, kUnison, set, state));
            osckernels::ClassicBlock c;
            c.frames = std::min(256, n - s);
            c.unison = kUnison;
            c.sawOnly = false;
            c.pitch = pitch.data() + s, c.controlA = a.data() + s, c.shift = shift.data() + s, c.mix = mix.data() + s;
            c.offsets = offsets, c.leftGains = gains, c.rightGains = gains;
            c.phaseTable = tables->finePhaseTable.data();
            c.mixed = &pool;
            c.waveSetOff = int32_t(set - Wavetables::get().data());
            c.outLeft = out.data() + s, c.outRight = out.data() + n + s;
            osckernels::classic(c, state);
            osckernels::store(state, r, kUnison, set);
        }
        return out;
    };
    onEveryInstructionSet([&] {
        MixedTables empty(8), full(128);
        int mixed = 0;
        for (int note = 0; note < 128; ++note) mixed += full.require(kWave, note) != nullptr;
        const std::vector<float> fromPoints = render(empty), fromTables = render(full);
        EXPECT_EQ(empty.fills(), 0u);
        EXPECT_GT(empty.requested(), 8) << "the notes between two levels were read";
        EXPECT_EQ(full.fills(), uint64_t(mixed));
        size_t differ = 0;
        for (size_t k = 0; k < fromTables.size(); ++k)
            differ += std::bit_cast<uint32_t>(fromTables[k]) != std::bit_cast<uint32_t>(fromPoints[k]);
        EXPECT_EQ(differ, 0u);
        EXPECT_GT(peak(fromTables), 0.1);
    });
}
