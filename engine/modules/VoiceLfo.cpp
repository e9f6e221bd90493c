#include "engine/modules/VoiceLfo.h"

#include <algorithm>
#include <cmath>

#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/NoteEvent.h"
#include "engine/PhaseBag.h"
#include "engine/lfo/LfoKernels.h"
#include "engine/lfo/LfoTables.h"
#include "engine/modules/ModuleLfo.h"

namespace {

// Samples rendered per pass of the smooth forms: phases and fade gains live on the stack.
constexpr int kChunk = 256;

// The phase x (0 <= x < 1) at count successive samples, moved on by inc per sample and wrapped at
// 1, written to xs; x is left at the phase of the sample after them. A running sum of increments
// would have to go sample by sample; here each stretch between wraps is x + m x inc. The two give
// the same bits when x lies on the 2^-53 grid and inc (a float) is at least 2^-30: every partial
// sum below 1 is then a multiple of 2^-53 and exact either way. The step that reaches 1 is taken
// as the running sum takes it, and its result is on the grid again. Otherwise the running sum is
// taken all along.
bool phasesAreExactSums(double x, double inc) {
    constexpr double kGrid = 9007199254740992.0;   // 2^53
    const double scaled = x * kGrid;
    return inc >= 0x1p-30 && inc < 1.0 && x >= 0.0 && x < 1.0 && scaled == std::floor(scaled);
}

// One sample's step of the running sum.
inline void stepPhase(double& x, double inc, int& wrap) {
    x += inc;
    if (x >= 1.0) {
        x -= 1.0;
        if (x >= 1.0)
            x -= std::floor(x);
        wrap = 1;
    }
}

void fillPhases(double* xs, int count, double& x, double inc, int& wrap) {
    if (!phasesAreExactSums(x, inc)) {
        for (int i = 0; i < count; ++i) {
            xs[i] = x;
            stepPhase(x, inc, wrap);
        }
        return;
    }
    int k = 0;
    while (k < count) {
        const int left = count - k;
        // M: the first m with x + m inc >= 1, or left + 1 when the stretch ends first. The estimate
        // is corrected with the exact sums.
        const double estimate = std::ceil((1.0 - x) / inc);
        int M = estimate > left + 1.0 ? left + 1 : std::max(1, static_cast<int>(estimate));
        while (M > 1 && x + static_cast<double>(M - 1) * inc >= 1.0)
            --M;
        while (M <= left && x + static_cast<double>(M) * inc < 1.0)
            ++M;
        const int run = std::min(M, left);
        lfokernels::fillRamp(xs + k, run, x, inc);
        k += run;
        if (M > left) {
            x += static_cast<double>(run) * inc;
        } else {
            x += static_cast<double>(M - 1) * inc;   // exact: still below 1
            stepPhase(x, inc, wrap);
        }
    }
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

const NoteEvent* VoiceLfo::noteCodes() const {
    // Only the codes are read: a stream known to hold none is as good as none.
    return context->quietStreams[voice] ? nullptr : context->noteStreams[voice];
}

double VoiceLfo::incrementOf(float hz, float rate) {
    const float inc = hz / rate;
    return inc >= 0.0f && std::isfinite(inc) ? inc : 0.0f;
}

double VoiceLfo::freeIncrement(double current) const {
    // A note start draws a new drift: a free-running rate follows it from this sample on, not
    // from the next block, wherever the host's block happens to end.
    return freeRate >= 0.0f ? incrementOf(lfoFreeRateHz(freeRate + driftOffset), renderRate) : current;
}

double VoiceLfo::noteStart(float p, int offset, double increment) {
    fadePosition = 0.0f;
    const int64_t sample = context->renderedFrames + offset;
    if (p != 0.0f) {
        driftOffset = 0.0f;
        phase = p;
    } else {
        // Free running: the phase runs on between notes, except that a note from silence after
        // more than a second starts at a fresh phase from the bag.
        const float now = module->clock ? module->clock() : context->clock.seconds(offset);
        const bool fromIdle = startsFromIdle();
        if (fromIdle && now - lastStartTime > 1.0f)
            phase = draw();
        else if (fromIdle)
            phase = runOnPhase(sample);
        lastStartTime = now;
        if (module->drift)
            driftOffset = draw() * 0.01f;
    }
    const double next = freeIncrement(increment);
    startPhase = phase;
    startSample = sample;
    startIncrement = next;
    return next;
}

bool VoiceLfo::startsFromIdle() const {
    return context->envelopeStateC != nullptr && context->envelopeStateC[voice] != nullptr &&
           *context->envelopeStateC[voice] != 0;
}

float VoiceLfo::blockStartPhase(int n) const {
    return matrix->evaluateValue(module->registeredParameter(ModuleLfo::kPhase), module->startPhase, n, voice);
}

void VoiceLfo::drawAhead(int offset, int n) {
    // The same draws noteStart makes, in its order.
    if (!drawnAhead) {
        drawnAhead = true;
        aheadCount = aheadNext = 0;
        aheadLastStart = lastStartTime;
    }
    if (blockStartPhase(n) != 0.0f || aheadCount + 2 > 2 * kMaxStartsAhead)
        return;
    const float now = module->clock ? module->clock() : context->clock.seconds(offset);
    if (startsFromIdle() && now - aheadLastStart > 1.0f)
        ahead[aheadCount++] = bag->draw();
    aheadLastStart = now;
    if (module->drift)
        ahead[aheadCount++] = bag->draw();
}

float VoiceLfo::draw() { return aheadNext < aheadCount ? ahead[aheadNext++] : bag->draw(); }

float VoiceLfo::runOnPhase(int64_t sample) const {
    // A silent voice is not rendered, yet the blocks it is rendered in run from the start of the
    // block its note begins in to the end of the block its sound ends in: a phase left to run
    // only then would stand wherever the host's blocks happened to fall. It runs on from the last
    // note start at that start's rate instead. In float, as the bag's phases are: a phase on the
    // float grid keeps the phases of a block exact sums (fillPhases).
    const double x = startPhase + static_cast<double>(sample - startSample) * startIncrement;
    const float f = static_cast<float>(x - std::floor(x));
    return f < 1.0f ? f : 0.0f;
}

template <class Shape>
void VoiceLfo::renderWith(Shape shape, int n, double increment, float p, const float* symBuffer, float amplitude,
                          float fadeStep) {
    const NoteEvent* stream = noteCodes();
    float* out = buffer;
    // The running state lives in locals (the output stores could otherwise alias it) and goes
    // back to the members around the rare note start.
    double x = phase;
    float fade = fadePosition;
    int wrap = wrapped;
    for (int i = 0; i < n; ++i) {
        if (stream != nullptr && stream[i].lfoCode == 1) {
            phase = x;
            increment = noteStart(p, i, increment);
            x = phase;
            fade = fadePosition;
        }
        float s = shape(x, i, wrap);
        stepPhase(x, increment, wrap);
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

void VoiceLfo::renderSmooth(lfokernels::ShapeBlock shape, int n, double increment, float p, const float* symBuffer,
                            float fadeStep) {
    const NoteEvent* stream = noteCodes();
    const float* morph = shape.morph;
    double x = phase;
    float fade = fadePosition;
    int wrap = wrapped;
    alignas(64) double xs[kChunk];
    alignas(64) float gains[kChunk];
    for (int c = 0; c < n; c += kChunk) {
        const int length = std::min(kChunk, n - c);
        bool fading = false;
        // Phases and fade gains, stretch by stretch between note starts.
        for (int i = 0; i < length;) {
            if (stream != nullptr && stream[c + i].lfoCode == 1) {
                phase = x;
                increment = noteStart(p, c + i, increment);
                x = phase;
                fade = fadePosition;
            }
            int end = i + 1;
            if (stream != nullptr)
                while (end < length && stream[c + end].lfoCode != 1)
                    ++end;
            else
                end = length;
            fillPhases(xs + i, end - i, x, increment, wrap);
            // The fade runs per sample so that a note starting mid-block fades from its own sample on.
            if (fadeStep > 0.0f)
                for (int j = i; j < end; ++j) {
                    if (fade < 1.0f) {
                        fade = std::min(fade + fadeStep, 1.0f);
                        gains[j] = readCurve32(lfoFadeCurve.data(), fade);
                        fading = true;
                    } else {
                        gains[j] = 1.0f;
                    }
                }
            i = end;
        }
        shape.count = length;
        shape.phases = xs;
        shape.morph = morph + c;
        shape.sym = symBuffer + c;
        shape.gains = fading ? gains : nullptr;
        shape.out = buffer + c;
        lfokernels::renderShape(shape);
    }
    phase = x;
    fadePosition = fade;
    wrapped = wrap;
}

void VoiceLfo::render(int n, float rate) {
    renderBlock(n, rate);
    drawnAhead = false;
    aheadCount = aheadNext = 0;
}

void VoiceLfo::renderBlock(int n, float rate) {
    if (buffer == nullptr || n <= 0 || n > allocatedSize || !(rate > 0.0f))
        return;
    if (n != renderedSize) {
        fillBlock(buffer, 0.0f, std::min(std::max(n, renderedSize), allocatedSize));
        renderedSize = n;
    }
    const ModuleLfo& m = *module;
    const int rateParameter = m.registeredParameter(ModuleLfo::kRate);

    float hz;
    freeRate = -1.0f;
    renderRate = rate;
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
        freeRate = r;
    }
    const double increment = incrementOf(hz, rate);

    const float* morphBuffer = matrix->evaluateBlock(m.registeredParameter(ModuleLfo::kMorph), m.morph.buffer(), n, voice,
                                                      m.morph.settled());
    const float p = blockStartPhase(n);
    const float amplitude = matrix->evaluateValue(m.registeredParameter(ModuleLfo::kAmp), m.amp, n, voice);
    const float* symBuffer = matrix->evaluateBlock(m.registeredParameter(ModuleLfo::kSym), m.sym.buffer(), n, voice,
                                                    m.sym.settled());
    if (morphBuffer == nullptr || symBuffer == nullptr)
        return;

    const float fadeSeconds = readCurve32(lfoFadeTimeTable.data(), std::clamp(m.fadeIn, 0.0f, 1.0f));
    const float fadeStep = fadeSeconds != 0.0f ? 1.0f / (rate * fadeSeconds + 1.0f) : 0.0f;

    switch (m.form) {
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
        return;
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
        return;
    default:
        break;
    }
    lfokernels::ShapeBlock shape;
    shape.morph = morphBuffer;
    shape.amplitude = amplitude;
    if (m.form == ModuleLfo::kSin) {
        shape.form = lfokernels::Form::kSine;
    } else if (m.form == ModuleLfo::kTri) {
        shape.form = lfokernels::Form::kTriangle;
    } else if (m.form == ModuleLfo::kSqr) {
        shape.form = lfokernels::Form::kSquare;
    } else {
        // Wavetable forms: morph, read once per block, blends toward the previous (below 0.5) or
        // the next wave (above 0.5).
        const float mm = morphBuffer[0];
        shape.waveA = mm <= 0.5f ? m.wavePrevious : m.waveCurrent;
        shape.waveB = mm <= 0.5f ? m.waveCurrent : m.waveNext;
        shape.blend = mm <= 0.5f ? 2.0f * mm : 2.0f * (mm - 0.5f);
        shape.form = shape.waveA != nullptr && shape.waveB != nullptr ? lfokernels::Form::kWave : lfokernels::Form::kHalf;
        // On a wave (morph 0, 0.5 or 1) the blend reads that wave alone.
        if (shape.form == lfokernels::Form::kWave && (shape.blend == 0.0f || shape.blend == 1.0f)) {
            if (shape.blend == 1.0f)
                shape.waveA = shape.waveB;
            shape.form = lfokernels::Form::kWaveOne;
        }
    }
    renderSmooth(shape, n, increment, p, symBuffer, fadeStep);
}
