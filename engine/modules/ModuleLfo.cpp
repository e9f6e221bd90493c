#include "engine/modules/ModuleLfo.h"

#include <utility>

#include "engine/EngineContext.h"
#include "engine/NoteEvent.h"
#include "engine/lfo/LfoWaves.h"

namespace {

// Start phases of the random restart: the second half of the cycle first, then the first half.
constexpr float kLatePhases[8] = {0.5f, 0.5625f, 0.625f, 0.6875f, 0.75f, 0.8125f, 0.875f, 0.9375f};
constexpr float kEarlyPhases[8] = {0.0f, 0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f, 0.375f, 0.4375f};

// Oscillator waves 2-48 back the wavetable forms; the neighbours wrap inside that range.
constexpr int kFirstWave = 2;
constexpr int kLastWave = 48;

int decodeOption(float v) { return static_cast<int>(v * 999.99f); }
int decodeSwitch(float v) { return static_cast<int>(v * 1.99f); }

}  // namespace

ModuleLfo::ModuleLfo() = default;

ModuleLfo::~ModuleLfo() {
    for (auto* v : voices)
        delete v;
}


void ModuleLfo::create() {
    // PhaseBag draws from its second pool first, so the late half goes there.
    bag = PhaseBag(kEarlyPhases, kLatePhases, 8);
    // The wave tables are built on first use; that must not be a form change on the audio thread.
    lfoWaveTable(kFirstWave);
    for (int v = 0; v < kVoices; ++v) {
        voices[v] = new VoiceLfo();
        voices[v]->link(v, this, context, matrix, &bag);
    }
}

Voice* ModuleLfo::getVoice(int index) { return voice(index); }

float ModuleLfo::transformPhase(float p) {
    if (p < 0.03f)
        return 0.0f;
    if (p < 0.06f)
        return 0.25f;
    float v = (p - 0.06f) * 1.137f;
    if (v > 0.95f)
        v = 0.95f;
    v += 0.243895f;
    if (v > 1.0f)
        v -= 1.0f;
    return v;
}

void ModuleLfo::setForm(int f) {
    form = f;
    if (f < kFirstWaveForm) {
        wavePrevious = waveCurrent = waveNext = nullptr;
        return;
    }
    const int e = f - 3;
    const int previous = e - 1 < kFirstWave ? kLastWave : e - 1;
    const int next = e + 1 > kLastWave ? kFirstWave : e + 1;
    wavePrevious = lfoWaveTable(previous);
    waveCurrent = lfoWaveTable(e);
    waveNext = lfoWaveTable(next);
}

void ModuleLfo::setParameter(int slot, float value) {
    switch (slot) {
    case kRate: rawRate = value; break;
    case kTime: {
        const int d = decodeOption(value);
        division = d > kDivisions - 1 || d < 0 ? 0 : d;
        break;
    }
    case kSym: sym.setTarget(value); break;
    case kSync: sync = decodeSwitch(value); break;
    case kMono: mono = decodeSwitch(value); break;
    case kMorph: morph.setTarget(value); break;
    case kPhase:
        rawPhase = value;
        startPhase = transformPhase(value);
        break;
    case kForm: {
        const int f = decodeOption(value);
        setForm(f > kForms - 1 || f < 0 ? 0 : f);
        break;
    }
    case kAmp: amp = value; break;
    case kFadeIn: fadeIn = value; break;
    case kDrift: drift = decodeSwitch(value); break;
    default: break;
    }
}

void ModuleLfo::setBlockSize(int frames) {
    sym.init(frames, context);
    morph.init(frames, context);
    for (int v = 0; v < kVoices; ++v) {
        voices[v]->setBlockSize(frames);
        voiceOutputs[v] = voices[v]->output();
    }
    for (auto& p : monoOutputs)
        p = voices[kVoices - 1]->output();
}

void ModuleLfo::process(int n, int useLevel) {
    if (n <= 0 || voices[0] == nullptr || voices[0]->output() == nullptr)
        return;
    sym.process(n, sampleRate);
    morph.process(n, sampleRate);
    auto active = [this](int v) {
        return context->voiceActive != nullptr && context->voiceActive[v] != nullptr && *context->voiceActive[v] != 0;
    };
    const bool polyMode = context->playMode == 4 || context->playMode == 5;
    if (polyMode && !mono) {
        // The voices' note starts draw from the shared bag: they render in the order of their first
        // note start in the block (then by number), so the draws follow the notes wherever the
        // host's blocks begin.
        int order[kVoices];
        int firstStart[kVoices];
        int count = 0;
        for (int v = 0; v < kVoices - 1; ++v)
            if (active(v))
                order[count++] = v;
        if (useLevel == 2)
            order[count++] = kVoices - 1;
        for (int k = 0; k < count; ++k) {
            const int v = order[k];
            const NoteEvent* stream = context->quietStreams[v] ? nullptr : context->noteStreams[v];
            int at = n;
            if (stream != nullptr)
                for (int i = 0; i < n; ++i)
                    if (stream[i].lfoCode == 1) {
                        at = i;
                        break;
                    }
            firstStart[v] = at;
        }
        for (int k = 1; k < count; ++k)
            for (int j = k; j > 0 && firstStart[order[j]] < firstStart[order[j - 1]]; --j)
                std::swap(order[j], order[j - 1]);
        for (int k = 0; k < count; ++k)
            voices[order[k]]->render(n, sampleRate);
    } else if (active(kVoices - 1) || useLevel == 2) {
        voices[kVoices - 1]->render(n, sampleRate);
    }
}
