// The voices' filters side by side in SIMD lanes give each voice exactly what its scalar kernel
// gives it alone: per-voice inputs and controls (settled or moving), note starts that clear one
// voice, voice counts that leave lanes empty, blocks that end mid-chunk, state carried on.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/filter/FilterLanes.h"
#include "engine/filter/LadderFilter.h"

namespace {

// The odd length 77 cannot be divided into chunks of any even size. The position in this list
// matters too: VoiceBlock puts its note start in block 1.
constexpr int kBlocks[] = {512, 77, 300};

// One voice's block: inputs, controls and work rows, run by the scalar kernel or in lanes.
struct VoiceBlock {
    std::vector<float> inL, inR, outL, outR, rows, cut, res;
    std::vector<int32_t> retrig;
    // Holds raw pointers into the vectors above. Moving a VoiceBlock hands over their buffers and
    // keeps the pointers good; a copy's io would still point at the source's data.
    FilterKernelIO io;

    // Contents depend only on the arguments and the generator's state, so two generators in the
    // same state build identical blocks.
    VoiceBlock(int n, int voice, int block, int mode, std::mt19937& rng) {
        std::uniform_real_distribution<float> u(-0.8f, 0.8f);
        inL.resize(size_t(n)), inR.resize(size_t(n)), outL.assign(size_t(n), 0.0f), outR.assign(size_t(n), 0.0f);
        for (int i = 0; i < n; ++i) inL[size_t(i)] = u(rng), inR[size_t(i)] = u(rng);
        rows.assign(4 * size_t(n + 4), 0.0f);
        // Odd voices' controls move over the block; even voices' hold still.
        cut.resize(size_t(n + 4)), res.resize(size_t(n + 4));
        for (int i = 0; i < n + 4; ++i) {
            const float t = voice % 2 ? float(i) / float(n) : 0.0f;
            // Voice 1 moves from 0.20 to 0.40 in cutoff and from 0.34 to 0.64 in resonance; voice
            // 2 stays at 0.25 and 0.38.
            cut[size_t(i)] = 0.15f + 0.05f * float(voice) + 0.2f * t;
            res[size_t(i)] = 0.3f + 0.04f * float(voice) + 0.3f * t;
        }
        // Voice 2 starts a note from silence in the second block.
        retrig.assign(size_t(n), 0);
        // In the 77-frame block this is frame 38, so frames both before and after the clearing are
        // compared. Runs with two voices have no voice 2 and no note start.
        if (voice == 2 && block == 1) retrig[size_t(n / 2)] = 1;
        io.n = n;
        io.retrig = retrig.data();
        io.clearOnNoteStart = voice == 2;
        io.inLeft = inL.data(), io.inRight = inR.data(), io.outLeft = outL.data(), io.outRight = outR.data();
        // Four rows of n + 4 share one allocation: for n = 77 they start at 0, 81, 162 and 243 of
        // 324 floats.
        io.calcCut = rows.data(), io.calcCut2 = io.calcCut + n + 4;
        io.calcRes = io.calcCut2 + n + 4, io.calcRes2 = io.calcRes + n + 4;
        io.cutoff = cut.data(), io.resonance = res.data(), io.mode = mode;
    }
};

TEST(FilterLanes, LaddersEqualVoiceByVoiceBitForBit) {
    // One scratch serves all the combinations, so anything a run wrongly picked up from an earlier
    // one would show as a mismatch.
    auto scratch = std::make_unique<filterlanes::Scratch>();
    for (int type : {1, 2})
        for (int mode = 0; mode < 4; ++mode)
            for (int count : {2, 3, 9, 16}) {
                const size_t voices = size_t(count);
                // Declared outside the block loop so that each path carries its own state from
                // block to block.
                std::vector<PerfectoState> perfectoAlone(voices), perfectoLanes(voices);
                std::vector<AcidoState> acidoAlone(voices), acidoLanes(voices);
                std::mt19937 rng(uint32_t(100 * type + 10 * mode + count));
                for (int block = 0; block < 3; ++block) {
                    const int n = kBlocks[block];
                    std::vector<VoiceBlock> alone, lanes;
                    for (int v = 0; v < count; ++v) {
                        // The scalar side draws from a copy and the lanes from the generator
                        // itself, so both get the same noise and the generator advances once per
                        // voice.
                        std::mt19937 same = rng;
                        alone.emplace_back(n, v, block, mode, same);
                        lanes.emplace_back(n, v, block, mode, rng);
                    }
                    std::vector<filterlanes::LadderVoice> jobs(voices);
                    for (int v = 0; v < count; ++v) {
                        if (type == 1) processPerfecto(perfectoAlone[size_t(v)], alone[size_t(v)].io);
                        else processAcido(acidoAlone[size_t(v)], alone[size_t(v)].io);
                        // The address stays valid because lanes is completely filled by now;
                        // adding another block could move its elements.
                        jobs[size_t(v)].io = &lanes[size_t(v)].io;
                        // Worked out for each voice before the shared call, so settled and moving
                        // voices can sit side by side in it.
                        jobs[size_t(v)].steady = ladderCoefficients(lanes[size_t(v)].io, type == 2);
                        jobs[size_t(v)].stages =
                            type == 1 ? perfectoLanes[size_t(v)].stages : acidoLanes[size_t(v)].stages;
                    }
                    // All the voices go through in one call, sharing one type and mode; Acido's
                    // modes are numbered from kAcidoKind up.
                    filterlanes::ladders(type == 1 ? mode : filterlanes::kAcidoKind + mode, jobs.data(), count,
                                         *scratch);
                    for (int v = 0; v < count; ++v) {
                        const VoiceBlock& a = alone[size_t(v)];
                        const VoiceBlock& b = lanes[size_t(v)];
                        for (int i = 0; i < n; ++i) {
                            // Compared without tolerance, stopping at the first difference, since
                            // later frames would only repeat it through the filter's feedback.
                            ASSERT_EQ(a.outL[size_t(i)], b.outL[size_t(i)])
                                << "type " << type << " mode " << mode << " voices " << count << " block " << block
                                << " voice " << v << " frame " << i;
                            ASSERT_EQ(a.outR[size_t(i)], b.outR[size_t(i)]) << "voice " << v << " frame " << i;
                        }
                    }
                }
                for (int v = 0; v < count; ++v) {
                    const LadderStage* a = type == 1 ? perfectoAlone[size_t(v)].stages : acidoAlone[size_t(v)].stages;
                    const LadderStage* b = type == 1 ? perfectoLanes[size_t(v)].stages : acidoLanes[size_t(v)].stages;
                    // Perfecto has four stages to compare and Acido two. A difference here may not
                    // have reached the output yet, so matching samples alone would not reveal it.
                    for (int s = 0; s < (type == 1 ? 4 : 2); ++s) {
                        EXPECT_EQ(a[s].y4, b[s].y4) << "state after the blocks, voice " << v;
                        EXPECT_EQ(a[s].x0, b[s].x0) << "state after the blocks, voice " << v;
                    }
                }
            }
}

}  // namespace
