// The voices' filters side by side in SIMD lanes (ladders, Scorpio, the shaper's tone filter) give each voice exactly what
// its scalar kernel gives it alone: per-voice inputs and controls (settled or moving), note starts that clear one
// voice, voice counts that leave lanes empty, blocks that end mid-chunk, state carried on.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/filter/FilterLaneKernels.h"
#include "engine/filter/LadderFilter.h"
#include "engine/filter/ScorpioFilter.h"
#include "engine/filter/ShaperFilter.h"
#include "support/EveryInstructionSet.h"

namespace {

constexpr int kBlocks[] = {512, 77, 300};

// One voice's block: inputs, controls and work rows, run by the scalar kernel or in lanes.
struct VoiceBlock {
    std::vector<float> inL, inR, outL, outR, rows, cut, res;
    std::vector<int32_t> retrig;
    FilterKernelIO io;
    FilterKernelIO tone;  // the shaper's tone filter in lanes: in place on the outputs

    VoiceBlock(int n, int voice, int block, int mode, std::mt19937& rng) {
        std::uniform_real_distribution<float> u(-0.8f, 0.8f);
        inL.resize(size_t(n)), inR.resize(size_t(n)), outL.assign(size_t(n), 0.0f), outR.assign(size_t(n), 0.0f);
        for (int i = 0; i < n; ++i) inL[size_t(i)] = u(rng), inR[size_t(i)] = u(rng);
        rows.assign(4 * size_t(n + 4), 0.0f);
        // Odd voices' controls move over the block; even voices' hold still.
        cut.resize(size_t(n + 4)), res.resize(size_t(n + 4));
        for (int i = 0; i < n + 4; ++i) {
            const float t = voice % 2 ? float(i) / float(n) : 0.0f;
            cut[size_t(i)] = 0.15f + 0.05f * float(voice) + 0.2f * t;
            res[size_t(i)] = 0.3f + 0.04f * float(voice) + 0.3f * t;
        }
        // Voice 2 starts a note from silence in the second block.
        retrig.assign(size_t(n), 0);
        if (voice == 2 && block == 1) retrig[size_t(n / 2)] = 1;
        io.n = n;
        io.retrig = retrig.data();
        io.clearOnNoteStart = voice == 2;
        io.inLeft = inL.data(), io.inRight = inR.data(), io.outLeft = outL.data(), io.outRight = outR.data();
        io.calcCut = rows.data(), io.calcCut2 = io.calcCut + n + 4;
        io.calcRes = io.calcCut2 + n + 4, io.calcRes2 = io.calcRes + n + 4;
        io.cutoff = cut.data(), io.resonance = res.data(), io.mode = mode;
    }
};

// One voice's filter state of every kind the lanes run.
struct VoiceState {
    PerfectoState perfecto;
    AcidoState acido;
    ScorpioState scorpio;
    ShaperState shaper;
};

// type: 1 Perfecto, 2 Acido, 4 Scorpio, 6 Shaper.
void runAlone(int type, VoiceState& s, const FilterKernelIO& io) {
    if (type == 1) processPerfecto(s.perfecto, io);
    else if (type == 2) processAcido(s.acido, io);
    else if (type == 4) processScorpio(s.scorpio, io);
    else processShaper(s.shaper, io);
}

filterlanekernels::LaneVoice laneJob(int type, VoiceState& s, VoiceBlock& block) {
    const FilterKernelIO& io = block.io;
    filterlanekernels::LaneVoice job;
    job.io = &io;
    if (type == 6) {
        job.steady = shaperDrive(s.shaper, io);
        block.tone = io;
        block.tone.inLeft = io.outLeft, block.tone.inRight = io.outRight;
        job.io = &block.tone;
        job.shaper = &s.shaper;
    } else if (type == 4) {
        job.steady = scorpioCoefficients(s.scorpio, io);
        job.channels = s.scorpio.channels;
    } else {
        job.steady = ladderCoefficients(io, type == 2, false);
        job.stages = type == 1 ? s.perfecto.stages : s.acido.stages;
    }
    return job;
}

void runLanes(int type, int mode, std::vector<filterlanekernels::LaneVoice>& jobs, filterlanekernels::Scratch& scratch) {
    if (type == 6) filterlanekernels::tones(jobs.data(), int(jobs.size()), scratch);
    else if (type == 4) filterlanekernels::scorpios(mode, jobs.data(), int(jobs.size()), scratch);
    else filterlanekernels::ladders(type == 1 ? mode : filterlanekernels::kAcidoKind + mode, jobs.data(), int(jobs.size()), scratch);
}

void expectEqualVoiceByVoice(filterlanekernels::Scratch& scratch);

// On every instruction set this processor runs, as the dispatch may pick any of them.
TEST(FilterLaneKernels, EqualVoiceByVoiceBitForBit) {
    auto scratch = std::make_unique<filterlanekernels::Scratch>();
    onEveryInstructionSet([&] { expectEqualVoiceByVoice(*scratch); });
}

void expectEqualVoiceByVoice(filterlanekernels::Scratch& scratch) {
    for (int type : {1, 2, 4, 6})
        for (int mode = 0; mode < (type == 4 ? 6 : type == 6 ? 2 : 4); ++mode)
            for (int count : {2, 3, 9, 16}) {
                const size_t voices = size_t(count);
                std::vector<VoiceState> alone(voices), lanes(voices);
                std::mt19937 rng(uint32_t(100 * type + 10 * mode + count));
                for (int block = 0; block < 3; ++block) {
                    const int n = kBlocks[block];
                    std::vector<VoiceBlock> a, b;
                    for (int v = 0; v < count; ++v) {
                        std::mt19937 same = rng;
                        a.emplace_back(n, v, block, mode, same);
                        b.emplace_back(n, v, block, mode, rng);
                    }
                    std::vector<filterlanekernels::LaneVoice> jobs;
                    for (size_t v = 0; v < voices; ++v) {
                        runAlone(type, alone[v], a[v].io);
                        // As the filter module does: a shaper whose voice resumes from silence in
                        // this block (voice 2's note start) runs alone and takes no lane.
                        if (type == 6 && shaperRunsAlone(lanes[v].shaper, b[v].io))
                            processShaper(lanes[v].shaper, b[v].io);
                        else
                            jobs.push_back(laneJob(type, lanes[v], b[v]));
                    }
                    runLanes(type, mode, jobs, scratch);
                    for (size_t v = 0; v < voices; ++v)
                        for (size_t i = 0; i < size_t(n); ++i) {
                            ASSERT_EQ(a[v].outL[i], b[v].outL[i]) << "type " << type << " mode " << mode << " voices "
                                                                  << count << " block " << block << " voice " << v
                                                                  << " frame " << i;
                            ASSERT_EQ(a[v].outR[i], b[v].outR[i]) << "voice " << v << " frame " << i;
                        }
                }
                for (size_t v = 0; v < voices; ++v) {
                    for (int s = 0; s < 4; ++s) EXPECT_EQ(alone[v].perfecto.stages[s].y4, lanes[v].perfecto.stages[s].y4);
                    for (int s = 0; s < 2; ++s) EXPECT_EQ(alone[v].acido.stages[s].x0, lanes[v].acido.stages[s].x0);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int k = 0; k < 8; ++k)
                            EXPECT_EQ(alone[v].scorpio.channels[ch].s[k], lanes[v].scorpio.channels[ch].s[k]);
                    EXPECT_EQ(alone[v].shaper.bandLeft, lanes[v].shaper.bandLeft);
                    EXPECT_EQ(alone[v].shaper.lowRight, lanes[v].shaper.lowRight);
                }
            }
}

}  // namespace
