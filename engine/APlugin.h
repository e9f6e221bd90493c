#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ParameterIndexes.h"
#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/ParameterRoute.h"
#include "engine/mix/StealFade.h"

class Module;
class ModuleMatrix;
class ModuleMidi;
class ModuleExtControl;
class ModuleEnvelope;

// The synthesis engine of one plug-in instance: 27 modules, the modulation matrix and the
// parameter routing, run block by block. Everything runs on one thread at a time (the host's
// audio thread); preparation never overlaps a block.
class APlugin {
public:
    static constexpr int kModules = 27;
    static constexpr int kParameters = kParameterCount;
    static constexpr int kVoices = 17;
    static constexpr int kMaxBlockSize = 8192;   // frames

    // Module numbers: the index in the fixed module array.
    enum ModuleNumber {
        kMidi = 0, kLfo1 = 1, kEnv1 = 5, kOsc1 = 9, kMix = 13, kFilter = 14,
        kFxShaper = 15, kFxPhaser = 16, kFxChorus = 17, kFxDelay = 18, kFxRever = 19,
        kFxCompressor = 20, kFxEqualizer = 21, kPerfomance = 22, kExtControl = 23,
        kStepper1 = 24, kStepper2 = 25, kArp = 26,
    };

    // Row codes of controlChange: controller number - 1 for controllers 1 to 123, and codes of
    // their own for pitch bend and channel pressure, so that controllers 65 and 66 (codes 64 and
    // 65) never move the bend or pressure rows.
    static constexpr int kRowCodePitchBend = 128;
    static constexpr int kRowCodeChannelPressure = 129;

    // [main thread]
    APlugin();
    // [main thread]
    virtual ~APlugin();
    APlugin(const APlugin&) = delete;
    APlugin& operator=(const APlugin&) = delete;

    // [main thread, never during a block] Writes the sample rate (Hz) and block size (frames) into
    // the engine, its rates block and its context, as the instance core does before prepare().
    void setSampleRateAndBlockSize(float rate, int frames);
    // [preparing thread] Applies the written block size and sample rate; true when the engine is
    // ready to render. A failed preparation leaves it rendering silence.
    bool prepare();
    // [audio thread] Renders frames (at most the block size) into left and right.
    void process(float* left, float* right, int frames);
    // [audio thread] Silences the engine.
    void panic();
    // [setting thread, never the audio thread] What a parameter value needs in memory before the
    // engine takes it (the voice filters' comb lines for a value that selects the comb), made and
    // written here at rate (Hz), so that the audio thread neither allocates nor first touches it.
    void prepareForValue(int index, float value, float rate);
    // [any thread] Whether prepareForValue has anything left to make for this value.
    bool needsPreparationFor(int index, float value) const;

    // [audio thread] Notes and controllers at sample offsets of the block about to be rendered.
    void noteOn(int offset, int note, int velocity);
    void noteOff(int offset, int note);
    void controlChange(int value, int offset, float bend, ModuleExtControl* ext, int rowCode);
    void allNotesOff(int offset);
    // [audio thread, between blocks] index 0-724, value normalised 0..1.
    void setParameter(int index, float value);
    // [audio thread, between blocks] Rebuilds the matrix routes now (activation, reload, editor).
    void rebuildMatrixNow();
    // [audio thread, between blocks] A whole patch (values[0..724], normalised) taken as a loaded
    // preset is: silence first, then every value at once, so that the first note after it glides
    // from no value of the patch before; the mod wheel's listeners see it and the matrix is rebuilt.
    void takePatch(const float* values);

    void buildParameterRoutes();
    void initMatrixDestinations();

    // Voice sum of one voice: (L, R) x envelope (and the velocity crossfade of depth) added to the
    // output. Buffers as in the block.
    static void sumVoice(float* outLeft, float* outRight, const float* left, const float* right, const float* envelope,
                         const float* velocity, const float* inverseVelocity, float depth, int n);

    Module* module(int index) const { return index >= 0 && index < kModules ? modules[index] : nullptr; }
    ModuleMidi* midi() const;
    ModuleExtControl* extControl() const;
    ModuleEnvelope* envelope(int k) const;
    ModuleMatrix* getMatrix() const { return matrix.get(); }
    const ParameterRoute& route(int parameter) const { return routes[parameter]; }
    bool isPrepared() const { return prepared; }

    // Engine status values for the editor.
    int stepperStep(int k) const;
    int arpStep() const;
    int sourceUsed(int sourceId) const;

    // Fields, in the order of the design.
    int32_t blockSize = -1;
    float sampleRate = -1.0f;
    EngineRates rates;
    int32_t appliedPlayMode = 0;
    EngineContext context;
    std::unique_ptr<ModuleMatrix> matrix;
    ParameterRoute routes[kParameters];
    Module* modules[kModules] = {};
    int32_t silenceTail = 0;         // samples
    bool outputSilent = false;
    bool phaserFirst = false;
    bool reverbEarly = false;
    float velocityDepth = 0.0f;
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    int32_t sustainOn = 0;
    std::vector<int32_t> sustainedNotes;
    std::vector<int32_t> heldNotes;
    int32_t requestedPlayMode = 0;
    int32_t matrixRebuildCountdown = 0;
    int32_t allNotesOffRequest = 0;
    int32_t panicCountdown = 0;
    int32_t lastPreparedBlockSize = 0;
    int32_t lastPreparedRate = 0;
    StealFade stealFade;

private:
    void refreshSources();
    // [audio thread] The block itself; process() then counts its frames on the engine clock.
    void renderBlock(float* left, float* right, int frames);
    void applySustainPedal(int offset, int value);
    void removeNote(std::vector<int32_t>& list, int note);
    void routeValue(int index, float value);

    bool prepared = false;
};
