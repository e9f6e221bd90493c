#include "engine/fx/delay/ComponentDelay.h"

#include <algorithm>
#include <cmath>

#include "engine/fx/EffectSupport.h"
#include "engine/fx/FxKernels.h"

ComponentDelay::ComponentDelay() {
    component.registerBlockBuffer(&delayedLeft);
    component.registerBlockBuffer(&delayedRight);
    component.registerBlockBuffer(&spare);
    component.registerDelayLine(&lineLeft, kLineSeconds);
    component.registerDelayLine(&lineRight, kLineSeconds);
}

float ComponentDelay::sideSeconds(const Settings& s, bool leftSide, float freeTime, float lfoOffset) {
    const float o = leftSide ? lfoOffset : -lfoOffset;
    if (s.sync) {
        const float tempo = s.tempo > 0.0f ? s.tempo : 120.0f;
        return fx::noteMultiplier(leftSide ? s.noteLeft : s.noteRight) / tempo + o;
    }
    return freeTime + 0.01f + o;
}

void ComponentDelay::process(int n, float fs, const Settings& s, float* left, float* right, const Blocks& b) {
    component.frameCount = n;
    if (lineLeft == nullptr || lineRight == nullptr || delayedLeft == nullptr) return;  // not prepared
    const int32_t allocated = std::min(component.delayLine(0).length, component.delayLine(1).length);
    // The lines wrap just past the longest delay a read reaches (the whole delay and the sample
    // before it) rather than at their whole length: the reads find the same samples, but a lap is
    // shorter, so fewer pages are ever written. Over the first lap each new page costs the audio
    // thread a fault's worth of time (see populateAhead); past it, every write lands on memory
    // written a lap ago.
    const int32_t reach = static_cast<int32_t>(kMaxDelaySeconds * fs) + 2;
    const int32_t wrap = std::min(std::min(static_cast<int32_t>(kLineSeconds * fs), reach), allocated);
    if (wrap < 2) return;
    wrapLeft = wrapRight = wrap;
    if (writeLeft >= wrap) writeLeft = 0;
    if (writeRight >= wrap) writeRight = 0;
    if (lineLeft != freshLines) {
        freshLines = lineLeft;
        freshFrom = writeLeft == 0 && writeRight == 0 ? 0 : -1;
    }
    if (freshFrom != writeLeft || freshFrom != writeRight) freshFrom = -1;
    // Over the first lap the writes run into pages never touched (past the lap they are all resident).
    if (freshFrom >= 0) {
        component.populateAhead(0, writeLeft + n);
        component.populateAhead(1, writeRight + n);
    }
    const float inverseRate = 1.0f / fs;
    // A delay under one sample would read the slot about to be overwritten: the oldest sample
    // of the line instead of the newest.
    const float minDelay = 1.0f, maxDelay = kMaxDelaySeconds * fs;

    // Rate and colour are read through their curves again only when they move.
    float lastRate = 0.0f, step = fx::lfoRateHz(lastRate) * inverseRate;
    float lastColour = 0.0f;
    bool coloured = false;

    // The state and the pointers live in locals over the loop: as members (or behind the
    // references), every store into a line might alias them and would send each filter step
    // through memory and load them again.
    float ph = phase;
    float lowL = lowpassState[0], lowR = lowpassState[1], highL = highpassState[0], highR = highpassState[1];
    float lowCoefficient = lowpassCoefficient, highCoefficient = highpassCoefficient;
    int32_t wL = writeLeft, wR = writeRight;
    float* const toLeft = lineLeft;
    float* const toRight = lineRight;
    float* const outLeft = delayedLeft;
    float* const outRight = delayedRight;
    const float* const colour = b.color;
    const float* const feedback = b.feedback;
    const float* const wideKnob = b.wide;
    const int pingPong = s.pingPong;
    // The read delays never depend on the lines: a chunk's are worked out first, the LFO's table
    // reads in SIMD lanes and the rest in loops the compiler vectorises.
    constexpr int kChunk = 128;
    alignas(64) float phases[kChunk], shape[kChunk], delayL[kChunk], delayR[kChunk];
    const float tempo = s.tempo > 0.0f ? s.tempo : 120.0f;
    const float syncLeft = fx::noteMultiplier(s.noteLeft) / tempo, syncRight = fx::noteMultiplier(s.noteRight) / tempo;
    const auto clampTo = [](float v, float low, float high) { return v < low ? low : (high < v ? high : v); };
    for (int start = 0; start < n; start += kChunk) {
        const int m = n - start < kChunk ? n - start : kChunk;
        for (int j = 0; j < m; ++j) {
            const float r = b.rate[start + j];
            if (!(r == lastRate)) lastRate = r, step = fx::lfoRateHz(lastRate) * inverseRate;
            ph += step;
            if (ph > 1.0f) ph -= 1.0f;
            phases[j] = ph;
        }
        fxkernels::readWrapped(m, raisedCosineTable.data(), 256, phases, 1.0f, 1.0f, shape);
        const float* modulate = b.modulate + start;
        const float* timeLeft = b.timeLeft + start;
        const float* timeRight = b.timeRight + start;
        // As sideSeconds, with the synchronised times' division made once.
        if (s.sync) {
            for (int j = 0; j < m; ++j) {
                const float offset = (shape[j] - 0.5f) * 0.02f * modulate[j];
                delayL[j] = syncLeft + offset;
                delayR[j] = syncRight + -offset;
            }
        } else {
            for (int j = 0; j < m; ++j) {
                const float offset = (shape[j] - 0.5f) * 0.02f * modulate[j];
                delayL[j] = timeLeft[j] + 0.01f + offset;
                delayR[j] = timeRight[j] + 0.01f + -offset;
            }
        }
        for (int j = 0; j < m; ++j) {
            delayL[j] = clampTo(clampTo(delayL[j], 0.0f, kMaxDelaySeconds) * fs, minDelay, maxDelay);
            delayR[j] = clampTo(clampTo(delayR[j], 0.0f, kMaxDelaySeconds) * fs, minDelay, maxDelay);
        }

        // Sample j reads whole delays d and d + 1 behind write position wL + j; while the lines
        // have not wrapped, those are in the never-written stretch (zeros) when d > wL + j: for
        // every j when the chunk's shortest delay reaches wL + m. Zero times the two weights is
        // the +0 the read would give. freshFrom holds the write position of the block's start:
        // once the writes wrap within the block (wL back below it), the lines hold a whole lap.
        bool freshL = false, freshR = false;
        if (freshFrom >= 0 && wL >= freshFrom && wL == wR && wL + m < wrap) {
            float shortestL = delayL[0], shortestR = delayR[0];
            for (int j = 1; j < m; ++j) {
                shortestL = delayL[j] < shortestL ? delayL[j] : shortestL;
                shortestR = delayR[j] < shortestR ? delayR[j] : shortestR;
            }
            freshL = shortestL >= float(wL + m);
            freshR = shortestR >= float(wL + m);
        }
        for (int j = 0; j < m; ++j) {
            const int i = start + j;
            float yL = freshL ? 0.0f : fx::readLinear(toLeft, wrap, wL, delayL[j]);
            float yR = freshR ? 0.0f : fx::readLinear(toRight, wrap, wR, delayR[j]);

            const float c = colour[i];
            if (!coloured || !(c == lastColour)) {
                coloured = true;
                lastColour = c;
                float lowHz = 20000.0f, highHz = 20.0f;
                if (c < 0.49f) {
                    lowHz = fx::cutoffHz(0.3f + 1.4f * c);
                    highHz = fx::cutoffHz(0.4f - 0.8f * c);
                } else if (c >= 0.51f) {
                    highHz = fx::cutoffHz(1.4f * (c - 0.5f));
                    lowHz = fx::cutoffHz(1.0f - 0.4f * (c - 0.5f));
                }
                lowCoefficient = fx::onePoleCoefficient(lowHz, fs);
                highCoefficient = fx::onePoleCoefficient(highHz, fs);
            }
            lowL += (yL - lowL) * lowCoefficient;
            highL += (lowL - highL) * highCoefficient;
            yL = lowL - highL;
            lowR += (yR - lowR) * lowCoefficient;
            highR += (lowR - highR) * highCoefficient;
            yR = lowR - highR;

            const float fb = feedback[i], wide = wideKnob[i];
            const float inL = left[i], inR = right[i];
            if (!pingPong) {
                toLeft[wL] = yL * fb + inL;
                toRight[wR] = yR * fb + inR;
            } else if (wide < 0.5f) {
                toLeft[wL] = yR * fb + inL;
                toRight[wR] = yL * fb + inR;
            } else {
                toLeft[wL] = yR * fb + inL + inR;
                toRight[wR] = yL * fb;
            }
            if (++wL >= wrap) wL = 0;
            if (++wR >= wrap) wR = 0;
            outLeft[i] = yL;
            outRight[i] = yR;
        }
        // The output mix, outside the loop that feeds the lines back.
        for (int i = start; i < start + m; ++i) {
            const float yL = delayedLeft[i], yR = delayedRight[i];
            const float wide = b.wide[i];
            const float inL = left[i], inR = right[i];
            float K = 2.0f * wide - 1.0f;
            K = s.pingPong ? (std::fabs(K) + 1.0f) * 0.5f : (K + 1.0f) * 0.5f;
            const float outL = yR * (1.0f - K) + yL * K;
            const float outR = yL * (1.0f - K) + yR * K;
            delayedLeft[i] = outL;
            delayedRight[i] = outR;

            const float w = b.wet[i];
            if (w < 0.7f) {
                left[i] = inL + w * 1.43f * outL;
                right[i] = inR + w * 1.43f * outR;
            } else {
                const float dry = (1.0f - w) * 3.3333f;
                left[i] = outL + dry * inL;
                right[i] = outR + dry * inR;
            }
        }
    }
    phase = ph;
    lowpassState[0] = lowL, lowpassState[1] = lowR, highpassState[0] = highL, highpassState[1] = highR;
    lowpassCoefficient = lowCoefficient, highpassCoefficient = highCoefficient;
    // Still short of the wrap: everything from the write position on is as the lines were made.
    freshFrom = freshFrom >= 0 && wL == writeLeft + n && wR == writeRight + n ? wL : -1;
    writeLeft = wL, writeRight = wR;
    component.countWrittenFrames(n);
}
