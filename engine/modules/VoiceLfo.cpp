#include "engine/modules/VoiceLfo.h"

#include <algorithm>
#include <cmath>

#include "engine/BlockOperations.h"
#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/PhaseBag.h"
#include "engine/lfo/LfoTables.h"
#include "engine/modules/ModuleLfo.h"

namespace {

constexpr int kWavePoints = 4096;

// (sin(2 pi x - pi/2) + 1) / 2 over one cycle, read with linear interpolation: within 3e-7 of the
// function and a third of its cost per sample. Built at load time; the guard point closes the cycle.
struct RaisedSine {
    static constexpr int kPoints = 4096;
    float table[kPoints + 1];
    RaisedSine() {
        for (int i = 0; i <= kPoints; ++i)
            table[i] = static_cast<float>((1.0 - std::cos(6.283185307179586 * i / kPoints)) * 0.5);
    }
    float operator()(double x) const {
        const double y = x * kPoints;
        int j = static_cast<int>(y);
        if (j > kPoints - 1)
            j = kPoints - 1;
        const float f = static_cast<float>(y - j);
        return table[j] + (table[j + 1] - table[j]) * f;
    }
};
const RaisedSine raisedSine;

// Linear read of a (value, delta) table at cycle position x (0 <= x < 1).
inline float readWave(const float* table, double x) {
    const double y = x * kWavePoints;
    int j = static_cast<int>(y);
    if (j > kWavePoints - 1)
        j = kWavePoints - 1;
    const float f = static_cast<float>(y - j);
    return table[2 * j] + table[2 * j + 1] * f;
}

}  // namespace

void VoiceLfo::link(int voiceIndex, const ModuleLfo* owner, EngineContext* ctx, ModuleMatrix* m, PhaseBag* startPhases) {
    voice = voiceIndex;
    module = owner;
    context = ctx;
    matrix = m;
    bag = startPhases;
}

void VoiceLfo::setBlockSize(int n) {
    buffer = context->allocateBuffer(n, "lfo");
    allocatedSize = n;
    renderedSize = 0;
}

void VoiceLfo::noteStart(float p, int offset) {
    fadePosition = 0.0f;
    if (p != 0.0f) {
        driftOffset = 0.0f;
        phase = p;
        return;
    }
    // Free running: the phase runs on between notes, except that a note from silence after more
    // than a second starts at a fresh phase from the bag.
    const float now = module->clock ? module->clock() : context->clock.seconds(offset);
    const bool fromIdle = context->envelopeStateC != nullptr && context->envelopeStateC[voice] != nullptr &&
                          *context->envelopeStateC[voice] != 0;
    if (fromIdle && now - lastStartTime > 1.0f)
        phase = bag->draw();
    lastStartTime = now;
    if (module->drift)
        driftOffset = bag->draw() * 0.01f;
}

template <class Shape>
void VoiceLfo::renderWith(Shape shape, int n, double increment, float p, const float* symBuffer, float amplitude,
                          float fadeStep) {
    const NoteEvent* stream = context->noteStreams[voice];
    float* out = buffer;
    // The running state lives in locals (the output stores could otherwise alias it) and goes
    // back to the members around the rare note start.
    double x = phase;
    float fade = fadePosition;
    int wrap = wrapped;
    for (int i = 0; i < n; ++i) {
        if (stream != nullptr && stream[i].lfoCode == 1) {
            phase = x;
            noteStart(p, i);
            x = phase;
            fade = fadePosition;
        }
        float s = shape(x, i, wrap);
        x += increment;
        if (x >= 1.0) {
            x -= 1.0;
            if (x >= 1.0)
                x -= std::floor(x);
            wrap = 1;
        }
        s = (s + symBuffer[i] - 1.0f) * amplitude;
        // The fade runs per sample so that a note starting mid-block fades from its own sample on.
        if (fadeStep > 0.0f && fade < 1.0f) {
            fade = std::min(fade + fadeStep, 1.0f);
            s *= readCurve32(lfoFadeCurve.data(), fade);
        }
        out[i] = s;
    }
    phase = x;
    fadePosition = fade;
    wrapped = wrap;
}

void VoiceLfo::render(int n, float rate) {
    if (buffer == nullptr || n <= 0 || n > allocatedSize || !(rate > 0.0f))
        return;
    if (n != renderedSize) {
        fillBlock(buffer, 0.0f, std::min(std::max(n, renderedSize), allocatedSize));
        renderedSize = n;
    }
    const ModuleLfo& m = *module;
    const int rateParameter = m.registeredParameter(ModuleLfo::kRate);

    float hz;
    if (m.sync) {
        // Only the modulation of the rates counts: each 0.05 of it is one division faster.
        const float a = matrix->evaluateValue(ModuleLfo::kAllRateParameter, 0.0f, n, voice);
        const float b = matrix->evaluateValue(rateParameter, 0.0f, n, voice);
        const int index = static_cast<int>(static_cast<float>(static_cast<int>(a * 20.0f)) + b * 20.0f) + m.division;
        hz = lfoSyncRateHz(std::min(index, ModuleLfo::kDivisions - 1), context->tempo);
    } else {
        float r = matrix->evaluateValue(ModuleLfo::kAllRateParameter, m.rawRate, n, voice);
        r = matrix->evaluateValue(rateParameter, r, n, voice);
        hz = lfoFreeRateHz(r + driftOffset);
    }
    float inc = hz / rate;
    if (!(inc >= 0.0f) || !std::isfinite(inc))
        inc = 0.0f;
    const double increment = inc;

    const float* morphBuffer = matrix->evaluateBlock(m.registeredParameter(ModuleLfo::kMorph), m.morph.buffer(), n, voice);
    const float p = matrix->evaluateValue(m.registeredParameter(ModuleLfo::kPhase), m.startPhase, n, voice);
    const float amplitude = matrix->evaluateValue(m.registeredParameter(ModuleLfo::kAmp), m.amp, n, voice);
    const float* symBuffer = matrix->evaluateBlock(m.registeredParameter(ModuleLfo::kSym), m.sym.buffer(), n, voice);
    if (morphBuffer == nullptr || symBuffer == nullptr)
        return;

    const float fadeSeconds = readCurve32(lfoFadeTimeTable.data(), std::clamp(m.fadeIn, 0.0f, 1.0f));
    const float fadeStep = fadeSeconds != 0.0f ? 1.0f / (rate * fadeSeconds + 1.0f) : 0.0f;

    switch (m.form) {
    case ModuleLfo::kSin:
        renderWith(
            [morphBuffer](double x, int i, int&) {
                const float mm = morphBuffer[i];
                const float xf = static_cast<float>(x);
                const float s = raisedSine(x);
                if (mm > 0.5f) {
                    // Toward a square: the sine is steepened and clipped.
                    const float g = 2.0f * (mm - 0.5f);
                    return std::clamp((10.0f * g * g * g + 1.0f) * (s - 0.5f), -0.5f, 0.5f) + 0.5f;
                }
                const float tri = xf <= 0.5f ? 2.0f * xf : 2.0f * (1.0f - xf);
                return (1.0f - 2.0f * mm) * tri + 2.0f * mm * s;
            },
            n, increment, p, symBuffer, amplitude, fadeStep);
        break;
    case ModuleLfo::kTri:
        renderWith(
            [morphBuffer](double x, int i, int&) {
                const float mm = morphBuffer[i];
                const float xf = static_cast<float>(x);
                if (xf > mm || mm == 0.0f)
                    return (1.0f - xf) / (1.0f - mm);
                return xf / mm;
            },
            n, increment, p, symBuffer, amplitude, fadeStep);
        break;
    case ModuleLfo::kSqr:
        renderWith(
            [morphBuffer](double x, int i, int&) {
                return static_cast<float>(x) <= morphBuffer[i] * 0.98f + 0.01f ? 1.0f : 0.0f;
            },
            n, increment, p, symBuffer, amplitude, fadeStep);
        break;
    case ModuleLfo::kSampleHold:
        renderWith(
            [this](double, int, int& wrap) {
                if (wrap) {
                    heldValue = noise.next() + 0.5f;
                    wrap = 0;
                }
                return heldValue;
            },
            n, increment, p, symBuffer, amplitude, fadeStep);
        break;
    case ModuleLfo::kSampleGlide:
        renderWith(
            [this](double x, int, int& wrap) {
                if (wrap) {
                    glideStart += glideDelta;
                    glideDelta = noise.next() + 0.5f - glideStart;
                    wrap = 0;
                }
                return glideStart + glideDelta * static_cast<float>(x);
            },
            n, increment, p, symBuffer, amplitude, fadeStep);
        break;
    default: {
        // Wavetable forms: morph, read once per block, blends toward the previous (below 0.5) or
        // the next wave (above 0.5).
        const float mm = morphBuffer[0];
        const float* a = mm <= 0.5f ? m.wavePrevious : m.waveCurrent;
        const float* b = mm <= 0.5f ? m.waveCurrent : m.waveNext;
        const float h = mm <= 0.5f ? 2.0f * mm : 2.0f * (mm - 0.5f);
        if (a == nullptr || b == nullptr) {
            renderWith([](double, int, int&) { return 0.5f; }, n, increment, p, symBuffer, amplitude, fadeStep);
            break;
        }
        renderWith(
            [a, b, h](double x, int, int&) { return ((1.0f - h) * readWave(a, x) + h * readWave(b, x) + 1.0f) * 0.5f; },
            n, increment, p, symBuffer, amplitude, fadeStep);
        break;
    }
    }
}
