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
        int starts = 0;
        bool repeated = false;
        for (int k = 0; k < count; ++k) {
            const int v = order[k];
            const NoteEvent* stream = context->quietStreams[v] ? nullptr : context->noteStreams[v];
            int at = n;
            int own = 0;
            if (stream != nullptr)
                for (int i = 0; i < n; ++i)
                    if (stream[i].lfoCode == 1) {
                        if (own++ == 0)
                            at = i;
                    }
            firstStart[v] = at;
            starts += own;
            repeated = repeated || own > 1;
        }
        for (int k = 1; k < count; ++k)
            for (int j = k; j > 0 && firstStart[order[j]] < firstStart[order[j - 1]]; --j)
                std::swap(order[j], order[j - 1]);
        // A voice that starts more than once in the block (the mono voice follows every note)
        // would draw for all its starts in its turn, ahead of other voices' starts between them:
        // the draws are then taken ahead, start by start in the order of the notes.
        if (repeated && starts <= kMaxOrderedStarts)
            drawInStartOrder(order, count, n);
        for (int k = 0; k < count; ++k)
            voices[order[k]]->render(n, sampleRate);
    } else if (active(kVoices - 1) || useLevel == 2) {
        voices[kVoices - 1]->render(n, sampleRate);
    }
}

void ModuleLfo::drawInStartOrder(const int* order, int count, int n) {
    struct Start {
        int at, voice;
    };
    Start list[kMaxOrderedStarts];
    int size = 0;
    int own[kVoices] = {};
    for (int k = 0; k < count; ++k) {
        const int v = order[k];
        const NoteEvent* stream = context->quietStreams[v] ? nullptr : context->noteStreams[v];
        if (stream == nullptr)
            continue;
        for (int i = 0; i < n; ++i)
            if (stream[i].lfoCode == 1 && size < kMaxOrderedStarts) {
                list[size++] = {i, v};
                ++own[v];
            }
    }
    for (int v = 0; v < kVoices; ++v)
        if (own[v] > VoiceLfo::kMaxStartsAhead)
            return;   // too many to hold: the voices draw in their turns
    // By sample, then by voice: the order of blocks of one sample.
    auto before = [](const Start& a, const Start& b) { return a.at < b.at || (a.at == b.at && a.voice < b.voice); };
    for (int k = 1; k < size; ++k)
        for (int j = k; j > 0 && before(list[j], list[j - 1]); --j)
            std::swap(list[j], list[j - 1]);
    for (int k = 0; k < size; ++k)
        voices[list[k].voice]->drawAhead(list[k].at, n);
}
