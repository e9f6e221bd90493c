#pragma once
// One voice of an oscillator: the unison layout, wave selection and pitch of the block, then
// the generator of the oscillator's mode into a stereo pair.
#include <cstdint>

#include "engine/Module.h"
#include "engine/NoteEvent.h"
#include "engine/Voice.h"
#include "engine/osc/AmSyncGenerator.h"
#include "engine/osc/ClassicGenerator.h"
#include "engine/osc/FmGenerator.h"
#include "engine/osc/NoiseFilter.h"
#include "engine/osc/NoiseGenerator.h"
#include "engine/osc/SawPwmGenerator.h"
#include "engine/osc/VowelGenerator.h"
#include "engine/osc/UnisonLayout.h"

class EngineContext;
class ModuleMatrix;
class PhaseBag;
struct OscillatorParams;

class VoiceOscillator : public Voice {
public:
    static constexpr float kUntrackedPitch = 48.0f / 127.0f;  // key tracking off plays note 48

    void tick() override {}
    // [main thread] Wiring, once.
    void init(const OscillatorParams* params, PhaseBag* setupBag, EngineContext* context, TableReader::StartSlot* sharedSlots,
              PhaseBag* startBag);
    // Floats of the scratch pool the voice needs for n frames (its generators' block buffers and
    // the noise filter's working buffers).
    int64_t scratchFloats(int n);
    // [preparing thread] The voice's named buffers and output pair for n frames (allocates); the
    // generators' block buffers in scratch (scratchFloats(n) floats), which the oscillator's
    // voices share.
    void allocateBuffers(int n, float* scratch, int64_t scratchFloats);
    // [audio thread] One block from the voice's note stream.
    void render(int frames, float sampleRate, const NoteEvent* stream);
    // [audio thread] The output pair of the current mode's generator: every mode's is the
    // voice's own pair.
    BufferPair output() const { return {outLeft, outRight}; }
    // [audio thread] Asks for the lines of the fields every block reads first (up to the
    // generators), ahead of the voice's turn: a voice's state is long out of the cache by then.
    void prefetchBlockState() const {
        const char* from = reinterpret_cast<const char*>(this);
        const char* to = reinterpret_cast<const char*>(&constantShiftFrames + 1);
        for (const char* line = from; line < to; line += 64) __builtin_prefetch(line);
        __builtin_prefetch(to - 1);
    }

    int index = 0;
    ModuleMatrix* matrix = nullptr;
    const OscillatorParams* params = nullptr;
    EngineContext* context = nullptr;
    float leftGains[unison::kMaxVoices] = {};
    float rightGains[unison::kMaxVoices] = {};
    float pitchOffsets[unison::kMaxVoices] = {};
    float* oscL = nullptr;      // "osc L": Noise's output, the output pair below
    float* oscR = nullptr;      // "osc R"
    float* oscFltL = nullptr;   // "osc flt L"
    float* oscFltR = nullptr;   // "osc flt R"
    float* pitchBuff = nullptr;
    int32_t* retrigBuff = nullptr;
    int32_t* ctrlBBuffI = nullptr;
    float* oscCalcCut = nullptr;
    float* oscCalcRes = nullptr;
    // What every block reads of the voice sits here with the fields above, ahead of the
    // generators' large state: a few lines in a row, which the oscillator fetches ahead of the
    // voice's turn.
    float* outLeft = nullptr;   // "osc out L": every mode's output (Noise's through its filter)
    float* outRight = nullptr;  // "osc out R"
    static constexpr int kBuffersCleared = -1;   // lastFrames: none rendered since the allocation
    int lastFrames = 0;
    float lastWaveModulation = -1.0f;
    int lastWaveParameter = -1;
    int currentWave = 0;
    const float* currentWaveSet = nullptr;

private:
    // How far the two buffers already hold a constant pitch (its bits) and no codes.
    uint32_t constantPitchBits = 0;
    int constantPitchFrames = 0;
    int zeroCodeFrames = 0;
    // How far "ctrlBBuffI" already holds one shift code (its value), from a settled control B.
    int32_t constantShift = 0;
    // What the unison layout (gains and offsets above) was last worked out from: most blocks ask
    // for the same layout again. A count of 0: not worked out yet.
    int gainsCount = 0;
    uint32_t gainsWidthBits = 0;
    bool gainsInverted = false;
    int offsetsCount = 0;
    uint32_t offsetsDetuneBits = 0, offsetsDensityBits = 0, offsetsShiftBits = 0;
    int offsetsSet = 0;
    int constantShiftFrames = 0;

public:
    ClassicGenerator classic;
    NoiseGenerator noise;
    NoiseFilter noiseFilter;
    FmGenerator fm{1};
    FmGenerator hardFm{2};
    AmSyncGenerator amSync;
    SawPwmGenerator sawPwm;
    VowelGenerator vowel;
    float* generatorPool = nullptr;   // the scratch pool: every voice's generators' block buffers, then
                                      // "osc flt L", "osc flt R", "osc calc cut", "osc calc res"
    int64_t generatorPoolFloats = 0;

private:
    int64_t generatorFloats(int n);
    // [audio thread] "pitchBuff" from pitches (the untracked note where null) and "retrigBuff"
    // from codes (none where null), with whether the pitch stays put and no note starts.
    void fillNoteBuffers(int frames, const NoteEvent* pitches, const NoteEvent* codes, bool& samePitch, bool& noStart);

    // [audio thread] The generator of the current mode (every mode but Classic) on the block's
    // inputs; Noise also runs its filter into "osc L" and "osc R".
    void renderMode(int frames, const float* P, int n, float J, float width, const float* controlA,
                    const float* controlB, const float* mix);
};
