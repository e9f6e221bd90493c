// Every filter and effect stays stable at every rate a host may run the engine at: the init
// patch, each filter mode at full cutoff and resonance, each effect at its extremes and a heavy
// patch, each rendered for half a second with a chord, give finite output without subnormals,
// and the signal reaching the master stage's soft clip stays below RMS 1 (a section that runs
// away saturates the clip and would hide there).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "EngineSpies.h"
#include "core/ParameterTable.h"
#include "engine/midi/ModuleMidi.h"

namespace {

constexpr int kBlock = 512;
constexpr double kSeconds = 0.5;
constexpr int kVelocity = 100;

// The equaliser, measuring the signal that enters its master stage.
class PreClipMeter : public ModuleFxEqualizer {
public:
    void processStage3(int frames, float* left, float* right) override {
        for (const float* side : {left, right})
            for (int i = 0; i < frames; ++i) {
                const float x = side[i];
                if (!std::isfinite(x))
                    ++nonFinite;
                else if (std::fpclassify(x) == FP_SUBNORMAL)
                    ++subnormals;
                else
                    squares += double(x) * double(x);
            }
        count += 2 * frames;
        ModuleFxEqualizer::processStage3(frames, left, right);
    }
    double rms() const { return count > 0 ? std::sqrt(squares / double(count)) : 0.0; }
    void restart() { squares = 0.0, count = nonFinite = subnormals = 0; }

    double squares = 0.0;
    long count = 0, nonFinite = 0, subnormals = 0;
};

struct Setting {
    std::string name;
    float value;
};
struct Patch {
    std::string name;
    std::vector<Setting> settings;
    double limit = 1.0;  // pre-clip RMS
};

float option(int k) { return float(k) / 999.0f; }

// The settings of a `zelvo-host render` argument file: "--set name=value" lines.
std::vector<Setting> readArgs(const std::string& path) {
    std::ifstream in(path);
    std::vector<Setting> out;
    std::string flag, pair;
    while (in >> flag >> pair) {
        const auto eq = pair.find('=');
        if (flag == "--set" && eq != std::string::npos)
            out.push_back({pair.substr(0, eq), std::stof(pair.substr(eq + 1))});
    }
    return out;
}

std::vector<Patch> patches() {
    std::vector<Patch> p;
    p.push_back({"init", {}});
    const char* types[] = {"Perfecto", "Acido", "Infecto", "Scorpio", "Combo", "Shaper"};
    const int modes[] = {4, 4, 4, 6, 4, 2};
    for (int t = 0; t < 6; ++t)
        for (int m = 0; m < modes[t]; ++m)
            p.push_back({std::string(types[t]) + " mode " + std::to_string(m),
                         {{"flt1_type", option(t + 1)}, {"flt1_mode", option(m)}, {"flt1_cut", 1}, {"flt1_res", 1}}});
    for (int m = 0; m < 11; ++m)
        p.push_back({"shaper mode " + std::to_string(m),
                     {{"shp_mode", option(m)}, {"shp_drive", 1}, {"shp_wet", 1}, {"shp_band", 1}, {"shp_lowcut", 1}}});
    p.push_back({"shaper crushed, low quality",
                 {{"shp_mode", option(9)}, {"shp_drive", 1}, {"shp_wet", 1}, {"shp_bit", 0}, {"shp_sr", 0},
                  {"shp_hq", 0}}});
    // Loud by design at every rate, 44.1 kHz included (about RMS 1.0 and 1.4 here): the single
    // phaser stage and the four-voice chorus, whose voices feed back their running sum, at full
    // feedback. A runaway still shows: it grows without bound.
    constexpr double kLoudByDesign = 2.0;
    for (int m = 0; m < 9; ++m)
        p.push_back({"phaser " + std::to_string(m),
                     {{"phs_stages", option(m)}, {"phs_freq", 1}, {"phs_fback", 1}, {"phs_spread", 1},
                      {"phs_rate", 1}, {"phs_depth", 1}, {"phs_wet", 1}},
                     m == 0 ? kLoudByDesign : 1.0});
    for (int m = 0; m < 7; ++m)
        p.push_back({"chorus " + std::to_string(m),
                     {{"chr_mode", option(m)}, {"chr_delay", 0}, {"chr_fback", 1}, {"chr_rate", 1}, {"chr_depth", 1},
                      {"chr_lowcut", 0}, {"chr_wet", 1}},
                     m == 3 ? kLoudByDesign : 1.0});
    for (float t : {0.0f, 1.0f})
        p.push_back({"delay " + std::to_string(int(t)),
                     {{"del_sync", 0}, {"del_timeL", t}, {"del_timeR", t}, {"del_fback", 1}, {"del_wet", 1},
                      {"del_color", t}, {"del_modulate", 1}, {"del_rate", 1}, {"del_wide", 1}}});
    for (int m = 0; m < 7; ++m)
        for (float colour : {0.0f, 1.0f})
            p.push_back({"reverb " + std::to_string(m) + " colour " + std::to_string(int(colour)),
                         {{"rev_mode", option(m)}, {"rev_decay", 1}, {"rev_damp", 0}, {"rev_color", colour},
                          {"rev_pretime", 0.01f}, {"rev_wet", 1}}});
    p.push_back({"compressor", {{"x-comp", 1}}});
    // Cuts before boosts: a jump from a wide boost to a narrow cut at 20 Hz leaves a thump that
    // takes a good part of a second to ring out, which would be counted against the next patch.
    for (float g : {0.0f, 0.7f})
        for (float f : {0.0f, 1.0f})
            for (float q : {0.0f, 1.0f}) {
                std::vector<Setting> s{{"eq_power", 1}};
                for (const char* band : {"low", "mid", "hi"}) {
                    s.push_back({std::string("eq_") + band + "_frq", f});
                    s.push_back({std::string("eq_") + band + "_Q", q});
                    s.push_back({std::string("eq_") + band + "_lev", g});
                }
                p.push_back({"equaliser f" + std::to_string(int(f)) + " q" + std::to_string(int(q)) + " g" +
                                 std::to_string(int(g * 10)),
                             s});
            }
    p.push_back({"soft and warm", {{"soft", 1}, {"warm", 1}}});
    p.push_back({"soft", {{"soft", 1}, {"warm", 0}}});
    p.push_back({"heavy", readArgs(std::string(ZELVO_TEST_DATA) + "/engine/heavy.args")});
    return p;
}

struct Result {
    double rms;
    long nonFinite, subnormals;
};

// One engine per rate plays every patch in turn: building and zeroing its rate-sized arena
// (hundreds of MB at 384 kHz) for each patch would cost more than the renders.
class PatchPlayer {
public:
    explicit PatchPlayer(float rate) : rate(rate), left(kBlock), right(kBlock) {
        meter = replaceModule(engine, APlugin::kFxEqualizer, new PreClipMeter());
        engine.setSampleRateAndBlockSize(rate, kBlock);
        prepared = engine.prepare();
    }

    Result play(const Patch& patch) {
        for (int i = 0; i < kParameterCount; ++i)
            engine.setParameter(i, parameterDefinition(i).initialValue());
        for (const Setting& s : patch.settings) {
            const int index = parameterIndex(s.name);
            EXPECT_GE(index, 0) << s.name;
            if (index >= 0)
                engine.setParameter(index, s.value);
        }
        engine.rebuildMatrixNow();
        // The previous patch's notes and tails end; two blocks let the play mode reach the voices.
        engine.panic();
        for (int b = 0; b < 2; ++b)
            block(false);
        meter->restart();
        Result r{0.0, 0, 0};
        const int blocks = int(std::ceil(kSeconds * rate / kBlock));
        for (int b = 0; b < blocks; ++b) {
            block(b == 0);
            for (const auto* side : {&left, &right})
                for (float x : *side) {
                    r.nonFinite += std::isfinite(x) ? 0 : 1;
                    r.subnormals += std::fpclassify(x) == FP_SUBNORMAL ? 1 : 0;
                }
        }
        r.rms = meter->rms();
        r.nonFinite += meter->nonFinite;
        r.subnormals += meter->subnormals;
        return r;
    }

    APlugin engine;
    bool prepared = false;

private:
    void block(bool notesOn) {
        engine.midi()->resetBlockEvents();
        if (notesOn)
            for (int note : {48, 84})
                engine.noteOn(0, note, kVelocity);
        engine.process(left.data(), right.data(), kBlock);
    }

    float rate;
    PreClipMeter* meter = nullptr;
    std::vector<float> left, right;
};

class RateStability : public testing::TestWithParam<int> {};

TEST_P(RateStability, EveryFilterAndEffectStaysBounded) {
    const float rate = float(GetParam());
    PatchPlayer player(rate);
    ASSERT_TRUE(player.prepared) << rate;
    for (const Patch& p : patches()) {
        const Result r = player.play(p);
        EXPECT_EQ(r.nonFinite, 0) << p.name << " at " << rate << " Hz";
        EXPECT_EQ(r.subnormals, 0) << p.name << " at " << rate << " Hz";
        EXPECT_LT(r.rms, p.limit) << p.name << " at " << rate << " Hz";
    }
    EXPECT_FALSE(player.engine.context.allocationFailed()) << rate;
}

INSTANTIATE_TEST_SUITE_P(Rates, RateStability,
                         testing::Values(8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 192000, 384000),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
