#include "engine/osc/FmGenerator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/EngineContext.h"
#include "engine/osc/GeneratorBlock.h"
#include "engine/osc/OscKernels.h"
#include "engine/osc/Wavetables.h"

// clang-format off
const float FmGenerator::kDepth[kWaves][kDepthColumns] = {
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.75f, 0.0f},  // 0 "Sin"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.745f, 0.335f, 0.0f},  // 1 "Tri"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.63f, 0.255f, 0.065f, 0.0f},  // 2 "TriSine"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.735f, 0.485f, 0.0f},  // 3 "Para_1"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.55f, 0.115f, 0.0f},  // 4 "Para_2"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.635f, 0.195f, 0.05f, 0.0f},  // 5 "Para_3"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.455f, 0.275f, 0.0f},  // 6 "Para_4"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.595f, 0.195f, 0.1f, 0.0f},  // 7 "Bass_1"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.465f, 0.19f, 0.0f},  // 8 "Bass_2"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.405f, 0.1f, 0.0f},  // 9 "Bass_3"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.55f, 0.15f, 0.075f, 0.0f},  // 10 "Bass_4"
    {1.0f, 1.0f, 0.845f, 0.55f, 0.195f, 0.085f, 0.03f, 0.03f, 0.0f},  // 11 "Piano_A1"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.695f, 0.235f, 0.03f, 0.03f, 0.0f},  // 12 "Piano_A2"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.505f, 0.235f, 0.075f, 0.03f, 0.0f},  // 13 "Piano_A3"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.75f, 0.21f, 0.0f},  // 14 "Piano_A4"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.755f, 0.405f, 0.18f, 0.0f},  // 15 "Violin_1"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.605f, 0.165f, 0.08f, 0.03f, 0.0f},  // 16 "Violin_2"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.695f, 0.27f, 0.04f, 0.04f, 0.0f},  // 17 "Violin_3"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.555f, 0.195f, 0.03f, 0.0f},  // 18 "Oboe"
    {1.0f, 1.0f, 1.0f, 0.265f, 0.12f, 0.055f, 0.03f, 0.03f, 0.0f},  // 19 "Sitar"
    {1.0f, 1.0f, 1.0f, 0.54f, 0.21f, 0.05f, 0.05f, 0.03f, 0.0f},  // 20 "Bayan_1"
    {1.0f, 1.0f, 0.445f, 0.15f, 0.09f, 0.02f, 0.02f, 0.0f, 0.0f},  // 21 "Bayan_2"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.89f, 0.34f, 0.09f, 0.0f},  // 22 "Guitar_1"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.405f, 0.035f, 0.0f},  // 23 "Guitar_2"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.43f, 0.155f, 0.065f, 0.03f, 0.0f},  // 24 "Guitar_3"
    {1.0f, 1.0f, 1.0f, 0.655f, 0.425f, 0.2f, 0.07f, 0.03f, 0.0f},  // 25 "Organ_1"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.78f, 0.285f, 0.12f, 0.03f, 0.0f},  // 26 "Organ_2"
    {1.0f, 1.0f, 0.71f, 0.395f, 0.15f, 0.04f, 0.03f, 0.03f, 0.0f},  // 27 "Organ_3"
    {1.0f, 1.0f, 1.0f, 0.67f, 0.345f, 0.1f, 0.04f, 0.02f, 0.0f},  // 28 "Brass_1"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.745f, 0.3f, 0.105f, 0.03f, 0.0f},  // 29 "Brass_2"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.81f, 0.355f, 0.155f, 0.03f, 0.0f},  // 30 "Vocal_1"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.925f, 0.555f, 0.305f, 0.03f, 0.0f},  // 31 "Vocal_2"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.84f, 0.28f, 0.0f},  // 32 "Vocal_3"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.81f, 0.57f, 0.335f, 0.18f, 0.0f},  // 33 "Vocal_4"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.555f, 0.165f, 0.0f},  // 34 "Vocal_5"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.435f, 0.105f, 0.05f, 0.0f},  // 35 "Vocal_6"
    {1.0f, 0.535f, 0.24f, 0.07f, 0.02f, 0.01f, 0.005f, 0.02f, 0.0f},  // 36 "Robo_1"
    {1.0f, 0.785f, 0.55f, 0.36f, 0.105f, 0.06f, 0.025f, 0.025f, 0.0f},  // 37 "Robo_2"
    {1.0f, 0.795f, 0.55f, 0.36f, 0.08f, 0.045f, 0.025f, 0.025f, 0.0f},  // 38 "Robo_3"
    {1.0f, 1.0f, 1.0f, 0.885f, 0.335f, 0.08f, 0.055f, 0.03f, 0.0f},  // 39 "Synth_1"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.575f, 0.285f, 0.105f, 0.07f, 0.0f},  // 40 "Synth_2"
    {1.0f, 1.0f, 1.0f, 1.0f, 0.93f, 0.54f, 0.185f, 0.12f, 0.0f},  // 41 "Synth_3"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.695f, 0.365f, 0.15f, 0.0f},  // 42 "Inter_1"
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.62f, 0.5f, 0.0f},  // 43 "Inter_2"
    {1.0f, 1.0f, 1.0f, 0.395f, 0.195f, 0.05f, 0.02f, 0.02f, 0.0f},  // 44 "FM_1"
    {1.0f, 0.51f, 0.28f, 0.125f, 0.055f, 0.02f, 0.01f, 0.01f, 0.0f},  // 45 "FM_2"
    {1.0f, 1.0f, 0.785f, 0.535f, 0.165f, 0.065f, 0.025f, 0.01f, 0.0f},  // 46 "FM_3"
    {1.0f, 0.595f, 0.395f, 0.145f, 0.075f, 0.015f, 0.015f, 0.01f, 0.0f},  // 47 "Alarm_1"
    {1.0f, 0.48f, 0.225f, 0.1f, 0.055f, 0.015f, 0.015f, 0.01f, 0.0f},  // 48 "Alarm_2"
};

const float FmGenerator::kRatioInterval[kRatioSteps] = {
    -12.0f, -7.0195f, 0.0f, 4.9806f, 7.0195f, 12.0f, 15.8637f, 19.0199f, 24.0f, 27.8631f, 31.02f,
};
// clang-format on

namespace {
constexpr float kHardFmGlide = 0.05f;  // the pitch glide's coefficient per oversampled sample

// The HardFM modulator's ratio step of control B: its interval (note / 127) and its slight
// upward drift within the step (0 in the step's first part).
inline void modulatorStep(float controlB, float& interval, float& drift) {
    const float x = controlB * 10.0f;
    const int r = std::clamp(int(x), 0, FmGenerator::kRatioSteps - 1);
    const float frac = x - float(r);
    interval = FmGenerator::kRatioInterval[r] / 127.0f;
    drift = frac > 0.3f ? (frac - 0.3f) * 0.004f : 0.0f;
}

// The HardFM modulator's pitch (note / 127, before the sub-voice offset). Adding a drift of 0
// changes no pitch: the sum before it is never -0.
inline float modulatorPitch(float controlB, float pitch) {
    float interval = 0.0f, drift = 0.0f;
    modulatorStep(controlB, interval, drift);
    return (pitch + interval) + drift;
}

// modulatorStep for control B's m values; a block whose control B stays put works it out once.
void modulatorSteps(float* interval, float* drift, const float* controlB, int m) {
    uint32_t differ = 0;  // bits in which a value differs from the first (the loop vectorises)
    for (int s = 1; s < m; ++s) differ |= std::bit_cast<uint32_t>(controlB[s]) ^ std::bit_cast<uint32_t>(controlB[0]);
    if (m <= 0) return;
    if (differ != 0) {
        for (int s = 0; s < m; ++s) modulatorStep(controlB[s], interval[s], drift[s]);
        return;
    }
    float in = 0.0f, dr = 0.0f;
    modulatorStep(controlB[0], in, dr);
    std::fill(interval, interval + m, in);
    std::fill(drift, drift + m, dr);
}

// The amount's glide out[j] = a += (c[j] - a) * k from sample s on, written as the linear
// recurrence a_j = r a_(j-1) + k c_j (r = 1 - k) and worked out four samples at a time: each
// four's response to its own inputs from rest is a prefix scan that waits for nothing, and only
// a_j = r^(j+1) a + q_j links one four to the next, so the chain of dependent operations is one
// multiply and add per four samples instead of three operations per sample (a glide runs for a
// thousand samples after a restart). The same glide to rounding (a few ulps of the amount).
// Stops after the first sample whose step c[j] - a was under 1e-4 (settled set) or at n;
// returns where it stopped and leaves a there.
int smoothRun(const float* c, float* out, int s, int n, float& a, float k, bool& settled) {
    typedef float V4 __attribute__((vector_size(16)));
    typedef int32_t I4 __attribute__((vector_size(16)));
    const float r = 1.0f - k, rr = r * r;
    const V4 zero = {}, kv = zero + k, rv = zero + r, r2 = zero + rr;
    const V4 powers = {r, rr, rr * r, rr * r * r};  // r^(j + 1)
    settled = false;
    V4 av = zero + a;
    for (; s + 4 <= n; s += 4) {
        V4 cv;
        std::memcpy(&cv, c + s, sizeof cv);
        // Sums of windows of 2 and 4 inputs, each weighted by r per sample of age.
        V4 q = kv * cv;
        const V4 t = q + rv * __builtin_shufflevector(zero, q, 0, 4, 5, 6);
        q = t + r2 * __builtin_shufflevector(zero, t, 0, 1, 4, 5);
        const V4 v = powers * av + q;
        const V4 d = cv - __builtin_shufflevector(av, v, 0, 4, 5, 6);
        const I4 small = (d < 0.0001f) & (d > -0.0001f);
        if ((small[0] | small[1] | small[2] | small[3]) != 0) {
            const int last = small[0] ? 0 : small[1] ? 1 : small[2] ? 2 : 3;
            std::memcpy(out + s, &v, sizeof(float) * size_t(last + 1));
            a = v[last];
            settled = true;
            return s + last + 1;
        }
        std::memcpy(out + s, &v, sizeof v);
        av = __builtin_shufflevector(v, v, 3, 3, 3, 3);
    }
    a = av[0];
    for (; s < n; ++s) {
        const float d = c[s] - a;
        a = r * a + k * c[s];
        out[s] = a;
        if (std::fabs(d) < 0.0001f) {
            settled = true;
            return s + 1;
        }
    }
    return n;
}

// out[2 s] = out[2 s + 1] = in[s]: each value held for a pair (separate buffers and one store
// a statement, so that the loop vectorises).
void holdPairs(float* __restrict out, const float* __restrict in, int n) {
    for (int s = 0; s < n; ++s) {
        out[2 * s] = in[s];
        out[2 * s + 1] = in[s];
    }
}
// out[2 s] = in[s], out[2 s + 1] = 0: the codes on the first of each pair.
void startPairs(int32_t* __restrict out, const int32_t* __restrict in, int n) {
    for (int s = 0; s < n; ++s) {
        out[2 * s] = in[s];
        out[2 * s + 1] = 0;
    }
}

// The one-pole pitch glide out[s] = p += (in[s >> shift] - p) * k from p; returns where it ends.
// Once a held note has settled the step no longer moves p (bit for bit), so a block with a
// constant input from such a p is p throughout.
float glide(float* out, const float* in, int n, int shift, float p, float k) {
    const int m = n >> shift;
    bool settled = m > 0;
    for (int s = 1; s < m; ++s) settled &= std::bit_cast<uint32_t>(in[s]) == std::bit_cast<uint32_t>(in[0]);
    if (settled) {
        const float next = p + (in[0] - p) * k;
        if (std::bit_cast<uint32_t>(next) == std::bit_cast<uint32_t>(p)) {
            std::fill(out, out + n, p);
            return p;
        }
    }
    for (int s = 0; s < n; ++s) out[s] = p += (in[s >> shift] - p) * k;
    return p;
}
}  // namespace

FmGenerator::FmGenerator(int factor) : factor_(factor < 1 ? 1 : factor) {
    bufferMultiplier = factor_;
    registerBlockBuffer(&modPitch);
    registerBlockBuffer(&carrierPitch);
    registerBlockBuffer(&modSignal);
    registerBlockBuffer(&waveSignal);
    registerBlockBuffer(&subOut);
    registerBlockBuffer(&outLeft);
    registerBlockBuffer(&outRight);
    registerBlockBuffer(&amount);
    registerBlockBuffer(&smoothPitch);
    if (factor_ > 1) {
        registerBlockBuffer(&controlA2);
        registerBlockBuffer(&mix2);
        registerBlockBuffer(&retrig2);
        registerBlockBuffer(&depthPitch);
        registerBlockBuffer(&sumLeft2);
        registerBlockBuffer(&sumRight2);
    }
    // Only the carrier scales its increment: at twice the rate the modulators sound an octave
    // above the pitch they are given.
    for (auto& r : readers) r[2].incrementMultiplier = 1.0f / float(factor_);
}

void FmGenerator::smoothAmount(const float* controlA, const int32_t* retrig, int n) {
    const int v = wiring.voice > 16 || wiring.voice < 0 ? 0 : wiring.voice;
    const float* envLevel = context->envelopeStateB ? context->envelopeStateB[v] : nullptr;
    const bool sounding = envLevel && *envLevel != 0.0f;
    const float k = 400.0f / context->sampleRate;
    float a = smoothedAmount;
    if (!amountSmoothing && n > 0) {
        // Nothing to smooth unless a code of a sounding voice starts it: the amount is control A.
        int32_t codes = 0;
        if (sounding)
            for (int s = 0; s < n; ++s) codes |= retrig[s];
        if (codes == 0) {
            std::copy(controlA, controlA + n, amount);
            smoothedAmount = controlA[n - 1];
            return;
        }
    }
    for (int s = 0; s < n;) {
        if (!amountSmoothing && !(retrig[s] != 0 && sounding)) {
            // Nothing smooths until the next start of a sounding voice: up to there the amount
            // is control A, copied as a stretch.
            int end = s + 1;
            if (sounding)
                while (end < n && retrig[end] == 0) ++end;
            else
                end = n;
            std::copy(controlA + s, controlA + end, amount + s);
            a = controlA[end - 1];
            s = end;
            continue;
        }
        // A start of a sounding voice (or a glide still running): glide until a step is
        // under the threshold; later starts within the glide change nothing.
        bool settled = false;
        s = smoothRun(controlA, amount, s, n, a, k, settled);
        amountSmoothing = settled ? 0 : 1;
    }
    smoothedAmount = a;
}

void FmGenerator::renderFm(int frames, const Inputs& in) {
    frameCount = frames;
    oscgen::clear(outLeft, outRight, frames);
    GeneratorBlock g;
    if (!g.begin(context, wiring, in, frames, in.retrig))
        return;

    findSilence(frames);
    glidePitch(smoothPitch, in.pitch, in.retrig, frames, 0, 0.2f, 0);
    smoothAmount(in.controlA, in.retrig, frames);

    // The lanes wherever the readers simply play on; the per-sample readers through a
    // crossfade, a wave change or a block with more than one note start.
    int first = -1;
    const int starts = oscgen::noteStarts(in.retrig, frames, first);
    if (!in.waveSet || starts > 1) {
        renderFmSamples(g, in, 0, frames);
        return;
    }
    for (int i = 0; i < g.unison; ++i)
        for (int k = 0; k < 3; ++k) g.prepare(readers[i][k], i, nullptr);
    struct Ops {
        FmGenerator& gen;
        GeneratorBlock& g;
        const Inputs& in;
        bool loadable() { return gen.renderFmLanes(g, in, 0, 0); }
        int fading(int limit) { return gen.fadeSamples(g.unison, limit); }
        int startFades(int limit) { return gen.fadesInLanes(g.unison) ? 0 : gen.startFadeSamples(g, limit); }
        void startNote(int at) { gen.startNotes(g, in, at, false); }
        void lanes(int from, int to) { gen.renderFmLanes(g, in, from, to); }
        void perSample(int from, int to) { gen.renderFmSamples(g, in, from, to); }
    } ops{*this, g, in};
    oscgen::playSegments(frames, first, 1, ops);
}

void FmGenerator::renderFmSamples(GeneratorBlock& g, const Inputs& in, int from, int to) {
    const float* m = in.wavetableMix;
    const int n = to - from;
    g.block.frames = n;
    g.block.retrig = in.retrig + from;
    g.block.offset = from;
    for (int i = 0; i < g.unison; ++i) {
        const float offset = in.pitchOffsets[i];
        for (int s = from; s < to; ++s) {
            const float up = smoothPitch[s] + in.controlB[s] * (48.0f / 127.0f);
            modPitch[s] = std::min(std::max(up * 127.0f + offset, 0.0f), 127.0f);
        }
        oscgen::notePitch(carrierPitch + from, smoothPitch + from, offset, n);
        TableReader* r = readers[i];
        g.prepare(r[1], i, modPitch + from);
        r[1].readWave(g.block, in.waveSet, waveSignal + from);
        g.prepare(r[0], i, modPitch + from);
        r[0].readSine(g.block, modSignal + from);
        // a = 1 swings the carrier's phase by a whole cycle either way.
        for (int s = from; s < to; ++s) modSignal[s] *= amount[s] * 4096.0f;
        g.prepare(r[2], i, carrierPitch + from);
        r[2].readWavePm(g.block, in.waveSet, modSignal + from, subOut + from);
        for (int s = from; s < to; ++s) subOut[s] = (1.0f - m[s]) * subOut[s] + m[s] * waveSignal[s];
        oscgen::accumulate(outLeft + from, outRight + from, subOut + from, in.leftGains[i], in.rightGains[i], n);
    }
}

void FmGenerator::renderHardFm(int frames, const Inputs& in) {
    frameCount = frames;
    const int n2 = 2 * frames;
    auto* flags2 = reinterpret_cast<int32_t*>(retrig2);
    GeneratorBlock g;
    // The block's outputs are written whole at the end (the mean of each pair), so they are
    // cleared only where nothing plays.
    if (factor_ != 2 || !g.begin(context, wiring, in, n2, flags2, 2)) {
        oscgen::clear(outLeft, outRight, frames);
        return;
    }

    findSilence(frames);
    // 1. The inputs at twice the rate (each held for a pair), note starts on the first of each
    // pair. Control B and the pitch are read in place (index s / 2).
    holdPairs(controlA2, in.controlA, frames);
    holdPairs(mix2, in.wavetableMix, frames);
    startPairs(flags2, in.retrig, frames);

    // 2. Amount smoothing per oversampled sample (the pitch glides segment by segment).
    smoothAmount(controlA2, flags2, n2);

    // 3. The lanes wherever the readers simply play on; the per-sample readers through a
    // crossfade, a wave change or a block with more than one note start. Both write the sums.
    const int wave = std::clamp(in.wave, 0, kWaves - 1);
    const int next = wave + 1 < kWaves ? wave + 1 : 0;
    const HardFmWaves waves{wave, next, Wavetables::get().waveSet(next)};
    int first = -1;
    const int starts = oscgen::noteStarts(flags2, n2, first);
    if (!in.waveSet || starts > 1) {
        renderHardFmSamples(g, in, waves, 0, n2);
    } else {
        for (int i = 0; i < g.unison; ++i)
            for (int k = 0; k < 3; ++k) g.prepare(readers[i][k], i, nullptr);
        struct Ops {
            FmGenerator& gen;
            GeneratorBlock& g;
            const Inputs& in;
            const HardFmWaves& waves;
            LaneLoad& pre;
            bool loadable() { return gen.renderHardFmLanes(g, in, waves, 0, 0, pre); }
            int fading(int limit) { return gen.fadeSamples(g.unison, limit); }
            int startFades(int limit) { return gen.fadesInLanes(g.unison) ? 0 : gen.startFadeSamples(g, limit); }
            void startNote(int at) {
                pre.loaded = false;
                gen.startNotes(g, in, at, true);
            }
            void lanes(int from, int to) {
                gen.renderHardFmLanes(g, in, waves, from, to, pre);
                gen.keepSilentPitch(from, to);
            }
            void perSample(int from, int to) {
                pre.loaded = false;
                gen.renderHardFmSamples(g, in, waves, from, to);
            }
        };
        LaneLoad pre;
        Ops ops{*this, g, in, waves, pre};
        // Pairs stay whole: the pitch and control B are read a pair at a time.
        oscgen::playSegments(n2, first, 2, ops);
    }

    // 4. Back to the rate: the mean of each pair.
    osckernels::pairMeans(sumLeft2, outLeft, frames);
    osckernels::pairMeans(sumRight2, outRight, frames);
}

void FmGenerator::renderHardFmSamples(GeneratorBlock& g, const Inputs& in, const HardFmWaves& waves, int from, int to) {
    const int n = to - from;
    const int wave = waves.wave, next = waves.next;
    glidePitch(smoothPitch + from, in.pitch + from / 2, reinterpret_cast<const int32_t*>(retrig2) + from, n, 1, kHardFmGlide,
               from);
    std::fill(sumLeft2 + from, sumLeft2 + to, 0.0f);
    std::fill(sumRight2 + from, sumRight2 + to, 0.0f);
    const float* m = mix2;
    g.block.frames = n;
    g.block.retrig = reinterpret_cast<const int32_t*>(retrig2) + from;
    g.block.offset = from;
    for (int i = 0; i < g.unison; ++i) {
        const float offset = in.pitchOffsets[i];
        // a, b. Modulator at the ratio of the control-B step, drifting slightly upwards
        // within each step; carrier at the note.
        for (int s = from; s < to; ++s) {
            const float up = modulatorPitch(in.controlB[s >> 1], smoothPitch[s]);
            const float mod = std::min(std::max(up * 127.0f + offset, 0.0f), 127.0f);
            modPitch[s] = std::max(mod - 12.0f, 0.0f);                 // sounds at mod at twice the rate
            depthPitch[s] = std::max(modPitch[s] - 12.0f, 0.0f);       // the second modulator, an octave down
        }
        oscgen::notePitch(carrierPitch + from, smoothPitch + from, offset, n);
        TableReader* rd = readers[i];
        // c. The two modulators.
        g.prepare(rd[0], i, modPitch + from);
        rd[0].readWave(g.block, in.waveSet, modSignal + from);
        g.prepare(rd[1], i, depthPitch + from);
        rd[1].readWave(g.block, waves.nextSet, waveSignal + from);
        // d-f. Morph, depth limit and amount, in table points.
        for (int s = from; s < to; ++s) {
            const float M = (1.0f - m[s]) * modSignal[s] + m[s] * waveSignal[s];
            const float x = (depthPitch[s] + 24.0f) * (8.0f / 127.0f);
            const int c = std::clamp(int(x), 0, kDepthColumns - 1);
            const int c1 = c + 1 < kDepthColumns ? c + 1 : 0;
            const float f = x - float(c);
            const float dw = kDepth[wave][c] + (kDepth[wave][c1] - kDepth[wave][c]) * f;
            const float dn = kDepth[next][c] + (kDepth[next][c1] - kDepth[next][c]) * f;
            float D = ((1.0f - m[s]) * dw + m[s] * dn) * amount[s];
            if (wave != 0) D *= 1.0f + m[s];
            modSignal[s] = M * D * 4096.0f;
        }
        // g. The carrier at the note, its increment halved for the doubled rate.
        g.prepare(rd[2], i, carrierPitch + from);
        rd[2].readWavePm(g.block, in.waveSet, modSignal + from, subOut + from);
        oscgen::accumulate(sumLeft2 + from, sumRight2 + from, subOut + from, in.leftGains[i], in.rightGains[i], n);
    }
}

int FmGenerator::fadeSamples(int unison, int limit) const {
    int n = 0;
    for (int i = 0; i < unison; ++i)
        for (const TableReader& r : readers[i]) n = std::max(n, r.fadeSamples(limit));
    return n;
}

// Every reader of this generator is a plain wave, sine or phase-modulated read: none restarts
// its phase in analog mode.
int FmGenerator::startFadeSamples(GeneratorBlock& g, int limit) {
    int n = 0;
    for (int i = 0; i < g.unison; ++i)
        for (TableReader& r : readers[i]) {
            g.prepare(r, i, nullptr);
            n = std::max(n, r.startFadeSamples(g.block, true, limit));
        }
    return n;
}

void FmGenerator::findSilence(int frames) {
    const int v = wiring.voice > 16 || wiring.voice < 0 ? 0 : wiring.voice;
    const int64_t* idle = context && context->envelopeIdleSince ? context->envelopeIdleSince[v] : nullptr;
    blockFirst = context ? context->renderedFrames * factor_ : 0;
    idleAt = idle && *idle >= 0 ? *idle * factor_ : -1;
    silentAt = idleAt >= blockFirst && idleAt < blockFirst + int64_t(frames) * factor_ ? int(idleAt - blockFirst) : -1;
}

void FmGenerator::keepSilentPitch(int from, int to) {
    if (silentAt >= from && silentAt < to) keptPitch = smoothPitch[silentAt];
}

void FmGenerator::startGlide(int at, float notePitch) {
    // A voice's first note starts at its own pitch; a note from silence (env1 fell idle since the
    // last start) at the pitch the voice was left at; a note over a sounding one glides on.
    const int64_t t = blockFirst + at;
    if (!pitchStarted) smoothedPitch = notePitch;
    else if (idleAt > lastStartAt && idleAt <= t) smoothedPitch = keptPitch;
    pitchStarted = true;
    lastStartAt = t;
}

void FmGenerator::glidePitch(float* out, const float* in, const int32_t* starts, int n, int shift, float k, int from) {
    // Segment by segment between the note starts.
    int pos = 0;
    for (int s = 0; s < n; ++s) {
        if (starts[s] != 1) continue;
        if (s > pos) smoothedPitch = glide(out + pos, in + (pos >> shift), s - pos, shift, smoothedPitch, k);
        keepSilentPitch(from + pos, from + s);
        startGlide(from + s, in[s >> shift]);
        pos = s;
    }
    smoothedPitch = glide(out + pos, in + (pos >> shift), n - pos, shift, smoothedPitch, k);
    keepSilentPitch(from + pos, from + n);
}

void FmGenerator::startNotes(GeneratorBlock& g, const Inputs& in, int at, bool hard) {
    // The lanes glide segment by segment: the note's glide starts here.
    if (hard) startGlide(at, in.pitch[at >> 1]);
    // The pitches the per-sample readers find at sample at: the carrier at the glided note, the
    // modulators as renderFmSamples / renderHardFmSamples work them out. The hard mode glides
    // segment by segment, so its pitch at the start is the glide's next step from where it stands.
    const float glided = hard ? smoothedPitch + (in.pitch[at >> 1] - smoothedPitch) * kHardFmGlide : smoothPitch[at];
    g.block.offset = 0;
    // Sub-voice by sub-voice, reader by reader: the order in which the per-sample readers draw
    // their start phases.
    for (int i = 0; i < g.unison; ++i) {
        const float offset = in.pitchOffsets[i];
        float pitch[3];
        pitch[2] = std::min(std::max(glided * 127.0f + offset, 0.0f), 127.0f);
        if (hard) {
            const float up = modulatorPitch(in.controlB[at >> 1], glided);
            const float mod = std::min(std::max(up * 127.0f + offset, 0.0f), 127.0f);
            pitch[0] = std::max(mod - 12.0f, 0.0f);
            pitch[1] = std::max(pitch[0] - 12.0f, 0.0f);
        } else {
            const float up = glided + in.controlB[at] * (48.0f / 127.0f);
            pitch[0] = pitch[1] = std::min(std::max(up * 127.0f + offset, 0.0f), 127.0f);
        }
        for (int k = 0; k < 3; ++k) {
            g.prepare(readers[i][k], i, nullptr);
            readers[i][k].startNote(g.block, true, at, pitch[k]);
        }
    }
}

bool FmGenerator::setFades(int unison, int n, osckernels::Fades* fades, bool& fading) const {
    fading = false;
    for (int i = 0; i < unison; ++i)
        for (int k = 0; k < 3; ++k) {
            const TableReader& r = readers[i][k];
            // The FM mode's sine modulator reads the sine only (its saw table once it has read).
            const bool sine = factor_ == 1 && k == 0;
            if (!fades[k].set(i, r, !sine, std::max(n, 1))) return false;
            if (sine && r.fading) fades[k].sawOff[i] = int32_t(Wavetables::get().waveLevel(0, 0) - Wavetables::get().data());
            fading |= r.fading;
        }
    return true;
}

void FmGenerator::advanceFades(int unison, int n, const osckernels::Fades* fades) {
    for (int i = 0; i < unison; ++i)
        for (int k = 0; k < 3; ++k) fades[k].advance(i, readers[i][k], n);
}

bool FmGenerator::fadesInLanes(int unison) const {
    for (int i = 0; i < unison; ++i)
        for (int k = factor_ > 1 ? 0 : 1; k < 3; ++k)
            if (!readers[i][k].levelA) return false;
    return true;
}

bool FmGenerator::renderHardFmLanes(GeneratorBlock& g, const Inputs& in, const HardFmWaves& waves, int from, int to,
                                    LaneLoad& pre) {
    TableReader* roles[3][osckernels::kMaxLanes] = {};
    for (int i = 0; i < g.unison; ++i)
        for (int k = 0; k < 3; ++k) roles[k][i] = &readers[i][k];
    // A running crossfade plays in the lanes, from the old tables.
    osckernels::Fades fades[3];
    bool fading = false;
    osckernels::Readers& r0 = pre.r[0];
    osckernels::Readers& r1 = pre.r[1];
    osckernels::Readers& r2 = pre.r[2];
    // The readers' state of the check just before (which found no crossfade) is theirs still;
    // otherwise (a crossfade's length depends on the range) it is loaded again.
    if (!(pre.loaded && to > from)) {
        pre.loaded = false;
        if (!setFades(g.unison, to - from, fades, fading)) return false;
        if (!osckernels::load(roles[0], g.unison, in.waveSet, r0, true) ||
            !osckernels::load(roles[1], g.unison, waves.nextSet, r1, true) ||
            !osckernels::load(roles[2], g.unison, in.waveSet, r2, true))
            return false;
        if (to <= from) {
            pre.loaded = !fading;
            return true;
        }
    }
    pre.loaded = false;

    // The modulator pitch before the sub-voice offset is the same for every sub-voice; the
    // ratio step is that of each pair's control B (its interval and drift in buffers the
    // per-sample readers use for other things, so they are worked out segment by segment).
    const int n = to - from;
    float* interval = carrierPitch + from / 2;
    float* drift = depthPitch + from / 2;
    modulatorSteps(interval, drift, in.controlB + from / 2, n / 2);
    const float* data = Wavetables::get().data();
    osckernels::HardFmBlock b;
    b.frames = n;
    b.unison = g.unison;
    b.pitch = in.pitch + from / 2;
    b.glideFrom = smoothedPitch;
    b.glideK = kHardFmGlide;
    b.interval = interval;
    b.drift = drift;
    b.upBase = modPitch + from;
    b.smooth = smoothPitch + from;
    b.mix = mix2 + from;
    b.amount = amount + from;
    b.offsets = in.pitchOffsets;
    b.leftGains = in.leftGains;
    b.rightGains = in.rightGains;
    b.phaseTable = g.block.phaseTable;
    b.mixed = context ? context->mixedTables.get() : nullptr;
    b.waveSetOff = int32_t(in.waveSet - data);
    b.nextSetOff = int32_t(waves.nextSet - data);
    b.depthWave = kDepth[waves.wave];
    b.depthNext = kDepth[waves.next];
    b.scaleByMix = waves.wave != 0;
    b.sumLeft = sumLeft2 + from;
    b.sumRight = sumRight2 + from;
    b.fades = fading ? fades : nullptr;
    osckernels::hardFm(b, r0, r1, r2);
    smoothedPitch = b.glideFrom;
    osckernels::store(r0, roles[0], g.unison, in.waveSet);
    osckernels::store(r1, roles[1], g.unison, waves.nextSet);
    osckernels::store(r2, roles[2], g.unison, in.waveSet);
    if (fading) advanceFades(g.unison, n, fades);
    return true;
}

bool FmGenerator::renderFmLanes(GeneratorBlock& g, const Inputs& in, int from, int to) {
    TableReader* roles[3][osckernels::kMaxLanes] = {};
    for (int i = 0; i < g.unison; ++i)
        for (int k = 0; k < 3; ++k) roles[k][i] = &readers[i][k];
    // A running crossfade plays in the lanes, from the old tables.
    osckernels::Fades fades[3];
    bool fading = false;
    if (!setFades(g.unison, to - from, fades, fading)) return false;
    osckernels::Readers r0, r1, r2;
    if (!osckernels::loadSine(roles[0], g.unison, r0, true) || !osckernels::load(roles[1], g.unison, in.waveSet, r1, true) ||
        !osckernels::load(roles[2], g.unison, in.waveSet, r2, true))
        return false;
    if (to <= from) return true;
    osckernels::FmBlock b;
    b.frames = to - from;
    b.unison = g.unison;
    b.smooth = smoothPitch + from;
    b.controlB = in.controlB + from;
    b.mix = in.wavetableMix + from;
    b.amount = amount + from;
    b.offsets = in.pitchOffsets;
    b.leftGains = in.leftGains;
    b.rightGains = in.rightGains;
    b.phaseTable = g.block.phaseTable;
    b.mixed = context ? context->mixedTables.get() : nullptr;
    b.waveSetOff = int32_t(in.waveSet - Wavetables::get().data());
    b.outLeft = outLeft + from;
    b.outRight = outRight + from;
    b.fades = fading ? fades : nullptr;
    osckernels::fm(b, r0, r1, r2);
    osckernels::storeSine(r0, roles[0], g.unison);
    osckernels::store(r1, roles[1], g.unison, in.waveSet);
    osckernels::store(r2, roles[2], g.unison, in.waveSet);
    if (fading) advanceFades(g.unison, b.frames, fades);
    return true;
}
