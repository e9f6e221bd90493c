#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/MatrixKernels.h"

class EngineContext;

// Matrix source ids (option value in the source menu minus 1).
enum MatrixSourceId : int {
    kSrcOsc1 = 0, kSrcEnv1 = 4, kSrcLfo1 = 8, kSrcVelocity = 12, kSrcKeyFollow = 13,
    kSrcRandomBipolar = 14, kSrcPitchWheel = 15, kSrcModWheel = 16, kSrcAftertouch = 17,
    kSrcFootPedal = 18, kSrcBreath = 19, kSrcExpression = 20, kSrcSustain = 21,
    kSrcStepper1 = 22, kSrcStepper2 = 23, kSrcArpStep = 24, kSrcMod1 = 25,
    kSrcRandomUnipolar = 29, kSrcConstant10 = 30, kSrcConstant50 = 31,
};

struct MatrixSlot {
    int source1 = -1;       // source id, -1 none
    int source2 = -1;
    int target[4] = {};     // destination option value 1-229, 0 off
    float amount[4] = {};   // 0..1, 0.5 = no modulation
    float velocity[4] = {}; // -1..1
};

struct MatrixSubModulation {
    float amount = 0.0f;    // bipolar
    float velocity = 0.0f;
    int sourceA = -1;
    int sourceB = -1;
};

struct MatrixRoute {
    static constexpr int kMaxSubModulations = 32;
    int source = -1;
    float amount = 0.0f;    // bipolar: (slot amount - 0.5) x 2
    float velocity = 0.0f;
    int hasSubModulation = 0;
    int subModulationCount = 0;
    MatrixSubModulation sub[kMaxSubModulations];
};

struct MatrixDestination {
    static constexpr int kMaxRoutes = 31;
    int active = 0;
    int routeCount = 0;
    // The destination's routes, side by side in the matrix's pool of routes (never null).
    MatrixRoute* routes = nullptr;
};

// The modulation matrix: 32 slots (15 page slots, 8 shortcut slots of the envelopes and LFOs)
// routed to 229 destinations. Modules ask it per block and voice for modulated parameter values.
// All operations run on the audio thread except setBlockSize (preparing thread).
class ModuleMatrix {
public:
    static constexpr int kSlots = 32;
    static constexpr int kSources = 32;
    static constexpr int kDestinations = 229;
    static constexpr int kParameters = 725;
    static constexpr int kVoices = 17;

    ModuleMatrix();

    // [between blocks] index = parameter - 288 (0-149).
    void setSlotParameter(int index, float value);
    // [between blocks] shortcut slot 15-22, field 0-5.
    void setShortcutParameter(int slot, int field, float value);
    // [preparing thread] Allocates the destinations' buffers for n frames.
    void setBlockSize(int n);

    // [audio thread, between blocks] The routes anew from the slots; the evaluations read them
    // from the next call on.
    void rebuild();

    // [audio thread] The base buffer itself when nothing routes to the parameter, else the
    // destination's output: base + modulation, clamped to [0, 1]. Valid until the same parameter
    // is evaluated again.
    // baseConstant: base holds one value over the n samples.
    // Most parameters of most patches are not modulated: that answer costs no call.
    const float* evaluateBlock(int parameter, const float* base, int n, int voice, bool baseConstant = false) {
        return destinationFor(parameter) ? evaluate(parameter, base, n, voice, true, baseConstant) : base;
    }
    const float* evaluateBlockUnclamped(int parameter, const float* base, int n, int voice, bool baseConstant = false) {
        return destinationFor(parameter) ? evaluate(parameter, base, n, voice, false, baseConstant) : base;
    }
    // [audio thread] evaluateBlock with the result (when there is one) written into out, which
    // has room for n rounded up to 4 and is no source: out stays the caller's while the
    // parameter is evaluated for other voices.
    const float* evaluateBlockInto(int parameter, const float* base, int n, int voice, float* out,
                                   bool baseConstant = false) {
        return destinationFor(parameter) ? evaluate(parameter, base, n, voice, true, baseConstant, out) : base;
    }
    float evaluateValue(int parameter, float base, int n, int voice) {
        bool routed = false;
        return destinationFor(parameter) ? evaluateScalar(parameter, base, n, voice, false, &routed) : base;
    }
    float evaluatePeak(int parameter, int n, int voice) {
        bool routed = false;
        const float v = destinationFor(parameter) ? evaluateScalar(parameter, 0.0f, n, voice, true, &routed) : 0.0f;
        return routed ? v : 0.0f;
    }

    // [audio thread] Source tables: 17 per-voice buffers, or one buffer for all voices, or none.
    void setSource(int id, float* const* perVoice);
    // setSource with the voices whose buffers hold one value over this block (bit v for voice v),
    // as setSourceConstant would mark them one by one.
    void setSource(int id, float* const* perVoice, uint32_t constantVoices);
    void setSourceShared(int id, float* buffer);
    // [audio thread] Voice v's buffer of source id holds one value over this block (until the
    // source is set again): the evaluations read its first samples only.
    void setSourceConstant(int id, int voice);
    void clearSource(int id);
    void clearSources();
    void setVelocityBuffers(float* const* velocity, float* const* inverseVelocity);
    void setContext(EngineContext* c) { context = c; }

    // [main thread] Parameter map, written by the engine at construction.
    void mapParameter(int parameter, int destination, int curveMode);
    int destinationOf(int parameter) const;
    int curveModeOf(int parameter) const;
    bool hasActiveRoutes(int parameter) const { return destinationFor(parameter) != nullptr; }

    int useFlag(int source) const { return source >= 0 && source < kSources ? useFlags[source] : 0; }
    const MatrixSlot& slot(int i) const { return slots[i]; }
    const MatrixDestination& destination(int d) const { return destinations[d]; }

    // Bipolar route amount e (-1..1) through the parameter's curve mode.
    static float mappedAmount(int curveMode, float e);
    static constexpr int kCurveModes = 6;

private:
    // The routes in rows packed one after the other, a destination's together: every voice's
    // evaluation in every block walks them, where the staged routes (with room for 32
    // sub-modulations each) would cost a cache miss a route. A rebuild makes at most 8 routes a slot (4
    // targets, 2 sources) and, per slot target aimed at an amount, a sub-modulation on each of
    // the at most 31 routes of the modulated destination.
    struct CompiledSub {
        float mapped;      // amount through curve mode 0
        float velocity;
        int sourceA;
        int sourceB;
    };
    struct CompiledRoute {
        int source;
        float velocity;
        float amount;
        float mapped[kCurveModes];
        int firstSub;
        int subCount;
        // The route's amount through the parameter's curve mode.
        float mappedFor(int curve) const { return curve >= 0 && curve < kCurveModes ? mapped[curve] : amount; }
    };
    struct CompiledDestination {
        int firstRoute = 0;
        int routeCount = 0;
        float* output = nullptr;   // "mtrx out"
        // The destination's room in the pool of kept programs, programRoom steps a voice; -1
        // when the pool had no room left (its program is then made at every evaluation).
        int programOffset = -1;
        int programRoom = 0;
    };
    // A destination's program for one voice as last made: it stays good while nothing it was
    // made of changes (routes, sources, their constant marks, the velocity buffers). Every change
    // takes the next value of programEpoch as its stamp, for all voices or for the one voice it
    // concerns (a note's envelope reaching its sustain leaves the other voices' programs alone);
    // a program made since is good. count -1: a route's source has no buffer table, the result
    // is the base.
    struct KeptProgram {
        uint64_t epoch = 0;
        int parameter = -1;
        int count = 0;
    };
    // Room for the programs of every active destination and voice of any patch seen so far
    // (the heaviest makes a few thousand steps); a rebuild that needs more makes the rest anew
    // at every evaluation, as before.
    static constexpr int kProgramPoolSteps = 8192;
    static constexpr int kMaxCompiledRoutes = kSlots * 4 * 2;
    static constexpr int kMaxCompiledSubs = kSlots * 4 * MatrixDestination::kMaxRoutes;

    void clearRoutes();
    // Calls visit(destination index, source, slot) for every route the slots make, in the order
    // the routes are made.
    template <class Visit>
    void forEachSlotRoute(Visit visit) const;
    void buildRoutes();
    void buildSlotRoutes();
    void addRoute(int destination, int source, float amount, float velocity);
    void addSlotRoute(int slot, int amountIndex, const MatrixSlot& from, int fromTarget);
    // The destinations' routes as the evaluations read them (see Compiled*), made by rebuild.
    void compile();

    const float* evaluate(int parameter, const float* base, int n, int voice, bool clamp, bool baseConstant,
                          float* into = nullptr);
    // Writes destination d's program for the voice into steps; -1 when the result is the base.
    int buildProgram(const CompiledDestination& d, int parameter, int voice, matrixkernels::Step* steps) const;
    // Every change to what a program is made of goes through one of these.
    void programsChanged() { changedAt = ++programEpoch; }
    void voiceProgramsChanged(int voice) { voiceChangedAt[voice] = ++programEpoch; }
    float evaluateScalar(int parameter, float base, int n, int voice, bool peak, bool* routed);
    float velocityFactor(float t, int voice, int at) const;
    // Asked for every modulatable parameter of every voice and block: inline.
    const CompiledDestination* destinationFor(int parameter) const {
        // Parameters that no destination modulates are never evaluated, whatever the map holds.
        if (parameter < 0 || parameter >= kParameters || !paramMapped[parameter]) return nullptr;
        const int d = paramDestination[parameter];
        return destinationActive[d] ? &compiled[static_cast<std::size_t>(d)] : nullptr;
    }

    EngineContext* context = nullptr;
    MatrixSlot slots[kSlots];
    std::vector<MatrixDestination> destinations;
    // The routes of every destination, one destination's after the other's: a rebuild makes at
    // most kMaxCompiledRoutes, where room for the most every destination could hold would be
    // 3.9 MB written with every engine.
    std::vector<MatrixRoute> routePool;
    int usedRoutes = 0;
    std::vector<CompiledDestination> compiled;
    std::vector<CompiledRoute> compiledRoutes;
    std::vector<CompiledSub> compiledSubs;
    std::vector<matrixkernels::Step> programSteps;   // the block evaluation's steps, sized for the most routes
    std::vector<matrixkernels::Step> programPool;    // kept programs (see KeptProgram)
    std::vector<KeptProgram> keptPrograms;           // kDestinations x kVoices
    uint64_t programEpoch = 1;
    uint64_t changedAt = 1;
    uint64_t voiceChangedAt[kVoices] = {};
    float* sources[kSources][kVoices] = {};
    bool sourcePresent[kSources] = {};
    bool sourceConstant[kSources][kVoices] = {};
    float* velocityBuffers[kVoices] = {};
    float* inverseVelocityBuffers[kVoices] = {};
    // The destinations' active flags, packed: asked for every modulatable parameter of every
    // voice and block, they stay in cache where the destinations would not.
    bool destinationActive[kDestinations] = {};
    int paramDestination[kParameters] = {};
    int paramCurve[kParameters] = {};
    bool paramMapped[kParameters] = {};
    int useFlags[kSources] = {};
};

// Destination option value (1-229) of every parameter a destination modulates, one row a line;
// the remaining 76 option values modulate the amounts of other slots.
struct MatrixParameterRow {
    int optionValue;
    int parameter;
};
extern const MatrixParameterRow kMatrixParameterRows[153];
