// Renders of factory-like patches compared with stored renders: optimising the sound path must
// not change the sound beyond a stated bound.
//
// Bound: over the stored samples of both channels, the energy of the difference is at least
// 90 dB below the energy of the stored render (sum (a - b)^2 <= 1e-9 sum b^2), and the RMS of
// every block is within 0.001 dB of the stored one (above a -120 dBFS floor). Cases whose
// oscillators play pitch-modulated saws or HardFM take the pitch at control rate (a ramped
// increment every 16 samples) and state a looser bound of their own in the case table.
//
// Regenerate (only when a sound change is intended): ZELVO_REGENERATE_GOLDEN=1 test_engine
// --gtest_filter='GoldenRender.*', then commit tests/data/golden/engine-renders.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <hwy/targets.h>

#include "SoundRig.h"
#include "bench/PatchArgs.h"
#include "core/ParameterTable.h"
#include "support/EveryInstructionSet.h"

namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 26;         // 0.3 s at 44.1 kHz
constexpr int kStride = 32;         // every 32nd sample is stored ...
constexpr int kStrideOffset = 11;   // ... starting here, off the block grid
constexpr double kBoundDb = -90.0;
constexpr double kRmsBoundDb = 0.001;

// The bound of the cases whose matrix modulates the pitch of Classic, FM or HardFM oscillators:
// the lane readers ramp each sub-voice's increment through 16-sample steps instead of quantising
// the pitch every sample, which leaves the phase a small random walk away from the per-sample
// reader's (measured: -74.1 dB saws-ladders-matrix-fx, -71.1 dB heavy, -67.6 dB heavy-saw,
// -66.1 dB fm; block RMS within 0.0021 dB). The bound keeps over 10 dB of margin; the RMS bound
// still notices a 0.1 % level change (0.0087 dB), see BoundCatchesASlightlyDifferentPatch.
constexpr double kRampBoundDb = -55.0;
constexpr double kRampRmsBoundDb = 0.005;

struct Case {
    const char* name;
    const char* patch;                        // bench/patches/<patch>.args, or empty: init
    std::vector<std::pair<const char*, float>> overrides;
    int notes;                                // 1: middle C; 16: the benchmark chord
    double boundDb = kBoundDb;
    double rmsBoundDb = kRmsBoundDb;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"init", "", {}, 1},
        {"init-chord", "", {}, 16},
        {"saws-ladders", "ladder", {}, 16},
        {"saws-ladders-matrix-fx", "ladder-fx", {}, 16, kRampBoundDb, kRampRmsBoundDb},
        {"heavy", "heavy", {}, 16, kRampBoundDb, kRampRmsBoundDb},
        {"heavy-saw", "heavy-saw", {}, 16, kRampBoundDb, kRampRmsBoundDb},
        {"fm", "heavy", {{"osc1_type", 0.002002f}, {"osc2_type", 0.002002f}, {"osc3_type", 0.002002f},
                         {"osc4_type", 0.002002f}}, 16, kRampBoundDb, kRampRmsBoundDb},
    };
    return table;
}

struct Render {
    std::vector<double> blockRms;   // left and right of each block, interleaved
    std::vector<float> samples;     // left and right of every kStride-th sample, interleaved
};

Render render(const Case& c, float extraLevel = 0.0f) {
    SoundRig rig;
    if (*c.patch) {
        const auto settings = patchargs::read(patchargs::path(c.patch));
        EXPECT_FALSE(settings.empty()) << c.patch;
        for (const auto& [index, value] : settings) rig.set(index, value);
    }
    for (const auto& [name, value] : c.overrides) rig.set(parameterIndex(name), value);
    if (extraLevel != 0.0f) rig.set(parameterIndex("mix_osc1"), 0.5f + extraLevel);
    rig.engine().rebuildMatrixNow();
    rig.render(2 * kBlock);
    rig.clear();
    for (int k = 0; k < c.notes; ++k) rig.noteOn(c.notes == 1 ? 60 : 36 + 3 * k, 127);
    rig.render(kBlocks * kBlock);
    Render r;
    for (int b = 0; b < kBlocks; ++b)
        for (const auto* ch : {&rig.left, &rig.right}) {
            double sum = 0.0;
            for (int i = 0; i < kBlock; ++i) sum += double((*ch)[size_t(b * kBlock + i)]) * (*ch)[size_t(b * kBlock + i)];
            r.blockRms.push_back(std::sqrt(sum / kBlock));
        }
    for (size_t i = kStrideOffset; i < rig.left.size(); i += kStride) {
        r.samples.push_back(rig.left[i]);
        r.samples.push_back(rig.right[i]);
    }
    return r;
}

std::string goldenPath() { return std::string(ZELVO_TEST_DATA) + "/golden/engine-renders.txt"; }

// One case a line: name, then "rms" and its values, then "samples" and its values.
std::map<std::string, Render> readGolden() {
    std::map<std::string, Render> out;
    std::ifstream in(goldenPath());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, tag, word;
        words >> name >> tag;
        Render& r = out[name];
        while (words >> word) {
            if (word == "samples") {
                tag = word;
                continue;
            }
            if (tag == "rms") r.blockRms.push_back(std::strtod(word.c_str(), nullptr));
            else r.samples.push_back(std::strtof(word.c_str(), nullptr));
        }
    }
    return out;
}

void writeGolden(const std::map<std::string, Render>& renders) {
    std::ofstream out(goldenPath() + ".tmp");
    for (const auto& [name, r] : renders) {
        out << name << " rms";
        char text[32];
        for (double v : r.blockRms) std::snprintf(text, sizeof text, " %.9g", v), out << text;
        out << " samples";
        for (float v : r.samples) std::snprintf(text, sizeof text, " %.9g", double(v)), out << text;
        out << '\n';
    }
    out.close();
    std::rename((goldenPath() + ".tmp").c_str(), goldenPath().c_str());
}

double level(const Render& r) {
    double sum = 0.0;
    for (float v : r.samples) sum += double(v) * v;
    return r.samples.empty() ? 0.0 : std::sqrt(sum / double(r.samples.size()));
}

// Energy of the difference relative to the stored render, in dB.
double errorDb(const Render& now, const Render& stored) {
    if (now.samples.size() != stored.samples.size()) return 0.0;
    double diff = 0.0, ref = 0.0;
    for (size_t i = 0; i < now.samples.size(); ++i) {
        const double d = double(now.samples[i]) - stored.samples[i];
        diff += d * d;
        ref += double(stored.samples[i]) * stored.samples[i];
    }
    if (diff == 0.0) return -400.0;
    return 10.0 * std::log10(diff / (ref > 0.0 ? ref : 1e-30));
}

// The largest block RMS deviation in dB, over blocks above -120 dBFS.
double worstRmsDb(const Render& now, const Render& stored) {
    if (now.blockRms.size() != stored.blockRms.size()) return 1e9;
    double worst = 0.0;
    for (size_t i = 0; i < now.blockRms.size(); ++i)
        if (stored.blockRms[i] > 1e-6)
            worst = std::max(worst, std::fabs(20.0 * std::log10(std::max(now.blockRms[i], 1e-12) / stored.blockRms[i])));
    return worst;
}

}  // namespace

TEST(GoldenRender, FactoryLikePatchesSoundAsStored) {
    std::map<std::string, Render> renders;
    for (const Case& c : cases()) renders[c.name] = render(c);
    if (const char* e = std::getenv("ZELVO_REGENERATE_GOLDEN"); e && *e == '1') {
        writeGolden(renders);
        GTEST_SKIP() << "regenerated " << goldenPath();
    }
    const auto stored = readGolden();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto it = stored.find(c.name);
        ASSERT_NE(it, stored.end()) << "no stored render; regenerate with ZELVO_REGENERATE_GOLDEN=1";
        const Render& now = renders[c.name];
        ASSERT_EQ(now.samples.size(), it->second.samples.size());
        EXPECT_GT(level(it->second), 1e-4) << "a silent stored render proves nothing";
        const double error = errorDb(now, it->second), rms = worstRmsDb(now, it->second);
        std::printf("golden %-24s error %7.1f dB (bound %5.1f), block RMS %.5f dB (bound %.3f)\n", c.name, error,
                    c.boundDb, rms, c.rmsBoundDb);
        EXPECT_LE(error, c.boundDb);
        EXPECT_LE(rms, c.rmsBoundDb);
    }
}

// The bound is tight enough to notice a change of one oscillator's level by 0.1 %; every case's
// pair of bounds notices the whole output 0.1 % louder.
TEST(GoldenRender, BoundCatchesASlightlyDifferentPatch) {
    const auto stored = readGolden();
    const auto it = stored.find("init");
    ASSERT_NE(it, stored.end());
    const Render changed = render(cases()[0], 0.0005f);
    EXPECT_GT(errorDb(changed, it->second), kBoundDb);
    for (const Case& c : cases()) {
        const auto found = stored.find(c.name);
        ASSERT_NE(found, stored.end());
        Render louder = found->second;
        for (float& v : louder.samples) v *= 1.001f;
        for (double& v : louder.blockRms) v *= 1.001;
        EXPECT_TRUE(errorDb(louder, found->second) > c.boundDb || worstRmsDb(louder, found->second) > c.rmsBoundDb)
            << c.name;
    }
}

// The lane readers are compiled for several instruction sets and the processor picks one: every
// one this processor can run (down to the scalar fallback) must render the same: within the
// case's bound of the stored render and within -90 dB of the best instruction set's render.
TEST(GoldenRender, EveryInstructionSetThisProcessorRunsSoundsTheSame) {
    const auto stored = readGolden();
    ASSERT_FALSE(hwy::SupportedAndGeneratedTargets().empty());
    std::map<std::string, Render> best;
    onEveryInstructionSet([&] {
        for (const Case& c : cases()) {
            if (std::string(c.name) != "heavy" && std::string(c.name) != "saws-ladders-matrix-fx" &&
                std::string(c.name) != "init-chord" && std::string(c.name) != "heavy-saw" && std::string(c.name) != "fm")
                continue;
            SCOPED_TRACE(c.name);
            const auto it = stored.find(c.name);
            ASSERT_NE(it, stored.end());
            const Render now = render(c);
            EXPECT_LE(errorDb(now, it->second), c.boundDb);
            const auto first = best.try_emplace(c.name, now).first;
            EXPECT_LE(errorDb(now, first->second), kBoundDb);
        }
    });
}
