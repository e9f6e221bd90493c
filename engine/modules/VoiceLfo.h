#pragma once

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
    float heldValue = 0.0f;          // S&H
    float glideStart = 0.0f;         // S&G
    float glideDelta = 0.0f;         // S&G
    int wrapped = 0;                 // the phase wrapped since the random forms last drew

private:
    // Restart rules of a note start at frame offset of the block, with the block's start phase p.
    // This block's note stream for its codes: null when it is known to hold none.
    const NoteEvent* noteCodes() const;
    void noteStart(float p, int offset);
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
    float renderRate = 44100.0f;     // this block's sample rate (Hz)
};
