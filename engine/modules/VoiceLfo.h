#pragma once

#include <cstdint>

#include "engine/Voice.h"
#include "engine/WhiteNoise.h"
#include "engine/lfo/LfoKernels.h"

class EngineContext;
class ModuleLfo;
class ModuleMatrix;
class PhaseBag;
struct NoteEvent;

// One voice of an LFO ("voice lfo"): its phase, fade-in, drift and sample-and-hold state and its
// "lfo" output buffer. Reads the shared settings of its ModuleLfo.
class VoiceLfo : public Voice {
public:
    void tick() override {}
    // [main thread] Links the voice to its module, the engine context, the matrix and the phase bag.
    void link(int voiceIndex, const ModuleLfo* owner, EngineContext* ctx, ModuleMatrix* m, PhaseBag* startPhases);
    // [preparing thread] Allocates the "lfo" buffer of n floats (allocates).
    void setBlockSize(int n);
    // [audio thread] Renders n samples at rate Hz from the voice's note stream.
    void render(int n, float rate);

    // [audio thread] Before render, for a block in which several voices start notes and this one
    // more than once: draws from the shared bag what its note start at offset will draw, so that
    // the module can take the draws of all voices in the order of their starts (at most
    // kMaxStartsAhead starts a block); render then takes them in turn.
    static constexpr int kMaxStartsAhead = 8;
    void drawAhead(int offset, int n);

    float* output() const { return buffer; }
    int index() const { return voice; }

    // State, readable for inspection.
    double phase = 0.0;              // cycle position 0..1
    float driftOffset = 0.0f;        // added to the normalised rate
    float fadePosition = 0.0f;       // 0..1 through the fade-in
    // Engine clock seconds of the last note start; a voice that has not started yet counts as
    // silent for long, so its first note from idle takes a fresh phase, as any later one after a
    // second does (the engine clock starts at 0 with the engine, so a first note within its first
    // second would otherwise keep phase 0, every voice's LFO in step with the others').
    float lastStartTime = -1.0e9f;
    // The last note start: the phase set then, its sample on the engine's clock (frames rendered)
    // and the increment taken from it. A start from silence within a second runs on from here.
    double startPhase = 0.0;
    int64_t startSample = 0;
    double startIncrement = 0.0;
    float heldValue = 0.0f;          // S&H
    float glideStart = 0.0f;         // S&G
    float glideDelta = 0.0f;         // S&G
    int wrapped = 0;                 // the phase wrapped since the random forms last drew

private:
    // This block's note stream for its codes: null when it is known to hold none.
    const NoteEvent* noteCodes() const;
    // Restart rules of a note start at frame offset of the block, with the block's start phase p
    // and its increment; returns the increment from the start on.
    double noteStart(float p, int offset, double increment);
    // The phase at sample (engine clock) of one that ran on from the last note start.
    float runOnPhase(int64_t sample) const;
    // Phase increment per sample at hz and rate (0 when not a finite non-negative number).
    static double incrementOf(float hz, float rate);
    // The increment after a note start: the free rate with the drift drawn then; current when synced.
    double freeIncrement(double current) const;
    // The random forms: shape(x, sample, wrapped) sample by sample.
    template <class Shape>
    void renderWith(Shape shape, int n, double increment, float p, const float* sym, float amp, float fadeStep);
    // The forms that depend on the phase alone: phases and fade gains first, then the shape in lanes.
    void renderSmooth(lfokernels::ShapeBlock shape, int n, double increment, float p, const float* sym, float fadeStep);

    int voice = 0;
    const ModuleLfo* module = nullptr;
    EngineContext* context = nullptr;
    ModuleMatrix* matrix = nullptr;
    PhaseBag* bag = nullptr;
    WhiteNoise noise{0x67452301u, 0xEFCDAB89u, 1.0f / 4294967296.0f};
    float* buffer = nullptr;         // "lfo"
    int allocatedSize = 0;           // floats the buffer was allocated for
    int renderedSize = 0;            // block size the buffer was last cleared for
    float freeRate = -1.0f;          // this block's normalised free rate before drift; -1 when synced
    // This block's draws taken ahead (drawAhead), the next one to use, and the last start time as
    // the draws so far leave it.
    float ahead[2 * kMaxStartsAhead] = {};
    int aheadCount = 0;
    int aheadNext = 0;
    bool drawnAhead = false;
    float aheadLastStart = 0.0f;
    // The start phase p of this block (0: free running) and whether the note starts of this block
    // come from idle; what the draws of a note start depend on besides the time.
    float blockStartPhase(int n) const;
    bool startsFromIdle() const;
    float draw();
    void renderBlock(int n, float rate);
    float renderRate = 44100.0f;     // this block's sample rate (Hz)
};
