#include "engine/fx/chorus/ComponentChorus.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "engine/BlockKernels.h"
#include "engine/fx/EffectSupport.h"
#include "engine/fx/FxKernels.h"

struct ComponentChorus::ChorusMode {
    int voices;
    float scale[4];       // delay scale of each voice, seconds
    float feedbackGain;
    float rateFactor[4];  // 0: the voices share one LFO
};

namespace {

// clang-format off
const ComponentChorus::ChorusMode kModeTable[6] = {
    {1, {0.040f, 0, 0, 0},                 1.0f, {0, 0, 0, 0}},
    {2, {0.032f, 0.041f, 0, 0},            0.9f, {0, 0, 0, 0}},
    {3, {0.025f, 0.034f, 0.045f, 0},       0.8f, {0, 0, 0, 0}},
    {4, {0.012f, 0.023f, 0.037f, 0.042f},  0.7f, {0, 0, 0, 0}},
    {3, {0.025f, 0.034f, 0.045f, 0},       0.8f, {0.5f, 0.75f, 1.0f, 0}},
    {4, {0.024f, 0.046f, 0.074f, 0.084f},  0.7f, {0.25f, 0.5f, 0.75f, 1.0f}},
};

const float kWideCurve[32] = {0, 0.0035f, 0.0073f, 0.0112f, 0.0154f, 0.0199f, 0.0249f, 0.0302f, 0.0361f, 0.0426f,
    0.0497f, 0.0577f, 0.0665f, 0.0764f, 0.0875f, 0.1001f, 0.1142f, 0.1302f, 0.1484f, 0.169f, 0.1925f, 0.2198f,
    0.251f, 0.2872f, 0.3294f, 0.379f, 0.4376f, 0.5075f, 0.5926f, 0.6974f, 0.8288f, 1};
const float kDepthCurve[32] = {0, 0.0093f, 0.0191f, 0.0297f, 0.0409f, 0.0529f, 0.0658f, 0.0795f, 0.0941f, 0.1097f,
    0.1262f, 0.1439f, 0.1627f, 0.1828f, 0.2043f, 0.2271f, 0.2515f, 0.2775f, 0.3053f, 0.3353f, 0.3674f, 0.4018f,
    0.4388f, 0.4792f, 0.5229f, 0.5703f, 0.6228f, 0.6803f, 0.745f, 0.8177f, 0.9011f, 1};
// clang-format on

inline float wrapOnce(float p) { return p > 1.0f ? p - 1.0f : p; }
inline float triangle(float x) { return x <= 0.5f ? 2.0f * x : 2.0f * (1.0f - x); }

// A delay voice reads behind its write position first (fx::readCubic), then writes this step's
// input there.
inline void put(float* line, int length, int32_t& w, float value) {
    line[w] = value;
    if (++w >= length) w = 0;
}

// The delay lines of a mode's voices over a pass, both sides ([0] left, [1] right): their
// positions (fractions of each voice's longest delay, `samples`) and write positions.
struct VoiceLines {
    float samples[ComponentChorus::kLinesPerSide] = {};
    const float* phase[2][ComponentChorus::kLinesPerSide] = {};
    float* line[2][ComponentChorus::kLinesPerSide] = {};
    int32_t w[2][ComponentChorus::kLinesPerSide] = {};
};

// fx::readCubic of four lines at once, lane k reading line[k] `delay[k]` behind w[k]: the same
// operations lane by lane. Near the wrap (a few positions of a lap) the lanes are read one by one
// by fx::readCubic itself.
inline fx::Floats4 readCubicLanes(float* const line[4], int32_t length, fx::Ints4 w, fx::Floats4 delay) {
    const fx::Floats4 two = {2.0f, 2.0f, 2.0f, 2.0f};
    fx::Floats4 a = __builtin_convertvector(w, fx::Floats4) - (delay > two ? delay : two);
    a = a < 0.0f ? a + static_cast<float>(length) : a;
    // readCubic clamps the index into the line; an index the clamp would move fails the test
    // below anyway, so the lanes go without it.
    const fx::Ints4 i = __builtin_convertvector(a, fx::Ints4);
    if (!fx::allLanes((i >= 1) & (i < length - 2))) {
        fx::Floats4 out;
        for (int k = 0; k < 4; ++k) out[k] = fx::readCubic(line[k], length, w[k], delay[k]);
        return out;
    }
    const float* points[4];
    for (int k = 0; k < 4; ++k) points[k] = line[k] + i[k] - 1;
    return fx::cubicLanes(points, a - __builtin_convertvector(i, fx::Floats4));
}

// Each voice reads its line, adds the read to the running sum of its side and feeds that sum
// (with the feedback) back into its line. No read reaches the slot written in the same step, so
// a side's reads of a step are made together, in lanes (a voice count below four fills the
// spare lanes with voice 0 and ignores them); the sums and writes follow voice by voice. The two
// sides share no line, so their steps run side by side, the one's filling the other's waits. The
// voice count is fixed at compile time so that the write positions stay in registers.
template <int Voices>
void runVoices(VoiceLines& v, int m, int32_t wrap, const float* feedback, float feedbackGain, const float* in[2],
               float* out[2]) {
    fx::Ints4 wL, wR;
    float* lineL[4];
    float* lineR[4];
    const float* phaseL[4];
    const float* phaseR[4];
    fx::Floats4 samples;
    for (int k = 0; k < 4; ++k) {
        const int voice = k < Voices ? k : 0;
        samples[k] = v.samples[voice];
        wL[k] = v.w[0][voice], wR[k] = v.w[1][voice];
        lineL[k] = v.line[0][voice], lineR[k] = v.line[1][voice];
        phaseL[k] = v.phase[0][voice], phaseR[k] = v.phase[1][voice];
    }
    const float* inL = in[0];
    const float* inR = in[1];
    float* outL = out[0];
    float* outR = out[1];
    for (int i = 0; i < m; ++i) {
        const float cL = inL[i], cR = inR[i];
        const float fb = (1.9f * feedback[i] - 0.95f) * feedbackGain;
        fx::Floats4 pL, pR;
        for (int k = 0; k < 4; ++k) pL[k] = phaseL[k][i], pR[k] = phaseR[k][i];
        const fx::Floats4 readL = readCubicLanes(lineL, wrap, wL, pL * samples);
        const fx::Floats4 readR = readCubicLanes(lineR, wrap, wR, pR * samples);
        float sL = 0.0f, sR = 0.0f;
        for (int k = 0; k < Voices; ++k) {
            sL += readL[k];
            sR += readR[k];
            lineL[k][wL[k]] = sL * fb + cL;
            lineR[k][wR[k]] = sR * fb + cR;
        }
        outL[i] = sL;
        outR[i] = sR;
        wL += 1;
        wL = wL >= wrap ? 0 : wL;
        wR += 1;
        wR = wR >= wrap ? 0 : wR;
    }
    for (int k = 0; k < Voices; ++k) v.w[0][k] = wL[k], v.w[1][k] = wR[k];
}

}  // namespace

ComponentChorus::ComponentChorus() {
    component.registerBlockBuffer(&conditionedLeft);
    component.registerBlockBuffer(&conditionedRight);
    component.registerBlockBuffer(&wetLeft);
    component.registerBlockBuffer(&wetRight);
    component.registerBlockBuffer(&coefficients);
    component.registerBlockBuffer(&lowCutCoefficients);
    // Short lines, read all over from the first block on (behind the write position, from the end down).
    for (float*& line : lines) component.registerDelayLine(&line, kLineSeconds, true);
}

void ComponentChorus::lowCut(int n, float fs, const float* inL, const float* inR, const float* cutoff,
                             const float* hicutCoefficients) {
    const float* in[2] = {inL, inR};
    float* out[2] = {conditionedLeft, conditionedRight};
    // Worked out again only where the knob moves.
    float lastCutoff = 0.0f, g = fx::svfCoefficient(lastCutoff, fs);
    for (int i = 0; i < n; ++i) {
        if (!(cutoff[i] == lastCutoff)) lastCutoff = cutoff[i], g = fx::svfCoefficient(lastCutoff, fs);
        lowCutCoefficients[i] = g;
    }
    // The two sides side by side, and the hicut (when there is one) in the same loop: each is one
    // long chain of dependent steps per sample, so running them together lets the one's steps
    // fill the others' waits.
    StateVariableFilter::Nodes high[2];
    for (int side = 0; side < 2; ++side) {
        const StateVariableFilter::Channel& c = hicut.channels[side];
        high[side] = {c.low, c.band, c.high, c.notch};
    }
    float band[2] = {lowcut[0].band, lowcut[1].band}, low[2] = {lowcut[0].low, lowcut[1].low};
    const auto run = [&](auto withHicut) {
        for (int i = 0; i < n; ++i) {
            const float g = lowCutCoefficients[i];
            float y[2];
            for (int side = 0; side < 2; ++side) {
                float x = in[side][i];
                if constexpr (decltype(withHicut)::value) {
                    // StateVariableFilter::process(.., LowPass) with damping kHicutDamping.
                    const float gh = hicutCoefficients[i];
                    StateVariableFilter::pass(high[side], x, gh, kHicutDamping);
                    const float first = high[side].low;
                    StateVariableFilter::pass(high[side], x, gh, kHicutDamping);
                    x = 0.5f * first + 0.5f * high[side].low;
                }
                low[side] += g * band[side];
                const float high1 = x - 2.0f * band[side] - low[side];
                band[side] += g * high1;
                low[side] += g * band[side];
                const float high2 = x - 2.0f * band[side] - low[side];
                band[side] += g * high2;
                y[side] = 0.5f * (high1 + high2);
            }
            out[0][i] = y[0];
            out[1][i] = y[1];
        }
    };
    if (hicutCoefficients != nullptr) {
        run(std::true_type{});
        for (int side = 0; side < 2; ++side) {
            StateVariableFilter::Channel& c = hicut.channels[side];
            c.low = high[side].low, c.band = high[side].band, c.high = high[side].high, c.notch = high[side].notch;
            c.output = StateVariableFilter::LowPass;
        }
    } else {
        run(std::false_type{});
    }
    for (int side = 0; side < 2; ++side)
        lowcut[side].band = band[side], lowcut[side].low = low[side];
}

void ComponentChorus::condition(int n, float fs, int mode, const float* left, const float* right, const Blocks& b) {
    if (mode == kEnsembleMode) {
        lowCut(n, fs, left, right, b.lowcut, nullptr);
        return;
    }
    // The hicut's coefficients hold where they stay stable at rates below 44.1 kHz.
    StateVariableFilter::coefficientsFor(n, static_cast<int32_t>(fs), coefficients, b.hicut);
    lowCut(n, fs, left, right, b.lowcut, coefficients);
}

void ComponentChorus::modulatedVoices(int start, int m, float fs, const ChorusMode& mode, int32_t wrap,
                                      const Blocks& b, Knobs& knobs) {
    const float inverseRate = 1.0f / fs;
    const bool shared = mode.rateFactor[0] == 0.0f;
    const int voices = shared ? 1 : mode.voices;
    // Each voice's LFO phases (left, right) and delay positions at the chunk's samples: they never
    // depend on the lines, so they are worked out first, the positions' table reads in lanes.
    alignas(64) float depth[kChunk], phaseLeft[kLinesPerSide][kChunk], phaseRight[kLinesPerSide][kChunk];
    alignas(64) float wideOffset[kChunk], steps[kChunk];
    for (int i = 0; i < m; ++i) {
        const int at = start + i;
        if (!(b.wide[at] == knobs.wide))
            knobs.wide = b.wide[at], knobs.wideOffset = 0.25f * readCurve32(kWideCurve, knobs.wide);
        if (!(b.depth[at] == knobs.depth))
            knobs.depth = b.depth[at], knobs.depthAmount = 0.24f * readCurve32(kDepthCurve, knobs.depth);
        wideOffset[i] = knobs.wideOffset;
        depth[i] = knobs.depthAmount;
    }
    auto phases = [&](float& ph, const float* step, float* pl, float* pr) {
        for (int i = 0; i < m; ++i) {
            ph = wrapOnce(ph + step[i]);
            pl[i] = ph;
            pr[i] = wideOffset[i] != 0.0f ? wrapOnce(ph + wideOffset[i]) : ph;
        }
    };
    if (shared) {
        for (int i = 0; i < m; ++i) {
            const float rate = b.rate[start + i];
            if (!(rate == knobs.rate)) knobs.rate = rate, knobs.sharedStep = fx::lfoRateHz(rate) * inverseRate;
            steps[i] = knobs.sharedStep;
        }
        phases(sharedPhase, steps, phaseLeft[0], phaseRight[0]);
    } else {
        // The voices' phases are independent chains of dependent steps: they advance together,
        // in lanes (a voice count below four repeats voice 0 in the spare lanes and drops them).
        alignas(64) float voiceSteps[kLinesPerSide][kChunk];
        for (int k = 0; k < voices; ++k)
            fxkernels::readWrapped(m, lfoRateTable.data(), int(lfoRateTable.size()), b.rate + start, mode.rateFactor[k],
                                   inverseRate, voiceSteps[k]);
        const float* step[kLinesPerSide];
        fx::Floats4 ph;
        for (int k = 0; k < kLinesPerSide; ++k) {
            step[k] = voiceSteps[k < voices ? k : 0];
            ph[k] = voicePhase[k < voices ? k : 0];
        }
        const fx::Floats4 one = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int i = 0; i < m; ++i) {
            fx::Floats4 st;
            for (int k = 0; k < kLinesPerSide; ++k) st[k] = step[k][i];
            ph += st;
            ph = ph > one ? ph - one : ph;  // wrapOnce
            const float offset = wideOffset[i];
            fx::Floats4 right = ph + offset;
            right = right > one ? right - one : right;
            if (!(offset != 0.0f)) right = ph;
            for (int k = 0; k < voices; ++k) phaseLeft[k][i] = ph[k], phaseRight[k][i] = right[k];
        }
        for (int k = 0; k < voices; ++k) voicePhase[k] = ph[k];
    }
    const float* delay = b.delay + start;
    for (int k = 0; k < voices; ++k) {
        fxkernels::chorusPositions(m, phaseLeft[k], depth, delay, phaseLeft[k]);
        fxkernels::chorusPositions(m, phaseRight[k], depth, delay, phaseRight[k]);
    }
    VoiceLines lanes;
    for (int k = 0; k < mode.voices; ++k) {
        const int v = shared ? 0 : k;
        lanes.samples[k] = fs * mode.scale[k];
        lanes.phase[0][k] = phaseLeft[v];
        lanes.phase[1][k] = phaseRight[v];
        lanes.line[0][k] = lines[k];
        lanes.line[1][k] = lines[kLinesPerSide + k];
        lanes.w[0][k] = writePosition[k];
        lanes.w[1][k] = writePosition[kLinesPerSide + k];
    }
    const float feedbackGain = mode.feedbackGain;
    const float* in[2] = {conditionedLeft + start, conditionedRight + start};
    float* out[2] = {wetLeft + start, wetRight + start};
    switch (mode.voices) {
    case 1: runVoices<1>(lanes, m, wrap, b.feedback + start, feedbackGain, in, out); break;
    case 2: runVoices<2>(lanes, m, wrap, b.feedback + start, feedbackGain, in, out); break;
    case 3: runVoices<3>(lanes, m, wrap, b.feedback + start, feedbackGain, in, out); break;
    default: runVoices<4>(lanes, m, wrap, b.feedback + start, feedbackGain, in, out); break;
    }
    for (int k = 0; k < mode.voices; ++k) {
        writePosition[k] = lanes.w[0][k];
        writePosition[kLinesPerSide + k] = lanes.w[1][k];
    }
}

void ComponentChorus::process(int n, float fs, int mode, float* left, float* right, const Blocks& b) {
    component.frameCount = n;
    if (mode < 0 || mode > kEnsembleMode) mode = kEnsembleMode;
    const int length = component.delayLineCount() > 0 ? component.delayLine(0).length : 0;
    if (length < 4 || conditionedLeft == nullptr) return;  // not prepared
    condition(n, fs, mode, left, right, b);
    const int32_t wrap = static_cast<int32_t>(0.1f * fs) < length ? static_cast<int32_t>(0.1f * fs) : length;
    for (int k = 0; k < 2 * kLinesPerSide; ++k) {
        wrapLength[k] = wrap;
        if (writePosition[k] >= wrap) writePosition[k] = 0;
    }
    const float inverseRate = 1.0f / fs;
    if (mode < kEnsembleMode) {
        // The curve reads of the last sample's knob values, reused while the knobs stand still.
        Knobs knobs;
        knobs.wideOffset = 0.25f * readCurve32(kWideCurve, knobs.wide);
        knobs.depthAmount = 0.24f * readCurve32(kDepthCurve, knobs.depth);
        knobs.sharedStep = fx::lfoRateHz(knobs.rate) * inverseRate;
        for (int start = 0; start < n; start += kChunk)
            modulatedVoices(start, std::min(kChunk, n - start), fs, kModeTable[mode], wrap, b, knobs);
    } else {
        // "J8": the output low-pass's coefficient, worked out again only when its knob moves.
        float lastHicut = std::numeric_limits<float>::quiet_NaN(), hicutGain = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float delay = b.delay[i], wide = b.wide[i];
            const float cL = conditionedLeft[i], cR = conditionedRight[i];
            float sL = 0.0f, sR = 0.0f;
            float& ph = voicePhase[0];
            ph = wrapOnce(ph + 2.0f * b.rate[i] * inverseRate);
            const float depth = b.depth[i];
            const float x1 = triangle(ph) * depth;
            const float rightPhase = 0.25f * wide != 0.0f ? wrapOnce(ph + 0.25f * wide) : ph;
            const float x2 = triangle(rightPhase) * depth;
            const float M = 0.06f * fs * std::max(delay, 0.002f);
            const float d1 = M * (1.0f + x1) * 0.5f, d2 = M * (2.0f - x1) * 0.5f;
            const float d3 = M * ((1.0f + x2) * 0.5f + 0.05f * wide), d4 = M * ((2.0f - x2) * 0.5f + 0.05f * wide);
            const float fb = 1.9f * b.feedback[i] - 0.95f;
            const int l0 = 0, l1 = 1, r0 = kLinesPerSide, r1 = kLinesPerSide + 1;
            sL = fx::readCubic(lines[l0], wrap, writePosition[l0], d1);
            put(lines[l0], wrap, writePosition[l0], sL * fb + cL);
            sL -= fx::readCubic(lines[l1], wrap, writePosition[l1], d2);
            put(lines[l1], wrap, writePosition[l1], sL * fb + cL);
            sR = fx::readCubic(lines[r0], wrap, writePosition[r0], d3);
            put(lines[r0], wrap, writePosition[r0], sR * fb + cR);
            sR -= fx::readCubic(lines[r1], wrap, writePosition[r1], d4);
            put(lines[r1], wrap, writePosition[r1], sR * fb + cR);
            if (!(b.hicut[i] == lastHicut))
                lastHicut = b.hicut[i], hicutGain = fx::onePoleCoefficient(fx::cutoffHz(lastHicut), fs);
            const float g = hicutGain;
            ensembleState[0] += (sL - ensembleState[0]) * g;
            ensembleState[1] += (sR - ensembleState[1]) * g;
            sL = ensembleState[0];
            sR = ensembleState[1];
            wetLeft[i] = sL;
            wetRight[i] = sR;
        }
    }
    for (int i = 0; i < n; ++i) {
        const float w = b.wet[i];
        left[i] = left[i] * (1.0f - w) + wetLeft[i] * w;
        right[i] = right[i] * (1.0f - w) + wetRight[i] * w;
    }
}
