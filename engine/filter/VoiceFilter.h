#pragma once
// One voice of the dual filter: two filters of selectable type and mode, in series or in
// parallel, crossfaded by the balance; cutoff follows the key, cutoff 2 may follow cutoff 1.
#include <cstdint>

#include "engine/Module.h"
#include "engine/Voice.h"
#include "engine/filter/CombFilter.h"
#include "engine/filter/InfectoFilter.h"
#include "engine/filter/LadderFilter.h"
#include "engine/filter/ScorpioFilter.h"
#include "engine/filter/ShaperFilter.h"

class EngineContext;
class ModuleMatrix;
struct FilterParams;

class VoiceFilter : public Voice {
public:
    void tick() override {}
    // [preparing thread] The four output and seven work buffers for n frames (allocates).
    void setBlockSize(int n);
    // [preparing thread] The comb lines for rate (Hz), as long as that rate needs (allocates);
    // written (resident) unless resident is false: then they stay the arena's zero pages until
    // a comb plays on them.
    void setSampleRate(float rate, bool resident = true);
    // [audio thread] Filters the voice's two input pairs into outputs 1 (the mixed result) and 2.
    void render(int n, float rate, BufferPair in1, BufferPair in2);
    // [audio thread] The same in steps, so that the module can run a filter of many voices at
    // once: prepare (the controls and both filters' kernel I/O; false when an input is missing,
    // and the voice then renders nothing), filter 1, route, filter 2, mix.
    bool prepare(int n, float rate, BufferPair in1, BufferPair in2);
    void filterAlone(int which);
    void route();
    void mix();
    // The prepared kernel I/O of filter `which`.
    const FilterKernelIO& kernelIO(int which) const { return io[which]; }
    // [audio thread, panic] Silences both filters' comb lines; their write positions stay.
    void clearCombLines();

    int index = 0;
    ModuleMatrix* matrix = nullptr;
    InfectoState infecto[2];
    PerfectoState perfecto[2];
    AcidoState acido[2];
    ScorpioState scorpio[2];
    // Two comb lines per filter, from the engine's arena, sized for the sample rate (about 16 KB
    // a line at 48 kHz), so that no block allocates.
    ComboState combo[2];
    ShaperState shaper[2];
    const FilterParams* params = nullptr;
    EngineContext* context = nullptr;
    static constexpr int kBuffersCleared = -1;   // lastBlockLength: none rendered since the allocation
    int lastBlockLength = 0;
    float* out1Left = nullptr;
    float* out1Right = nullptr;
    float* out2Left = nullptr;
    float* out2Right = nullptr;
    float* calcCut = nullptr;
    float* calcRes = nullptr;
    float* calcCut2 = nullptr;
    float* calcRes2 = nullptr;
    float* linkCut = nullptr;
    float* keyCut = nullptr;
    int32_t* retrigBuff = nullptr;
    // The block's modulated controls when the matrix computed them (its result buffers are
    // shared by the voices and hold only the last voice's).
    float* heldCut1 = nullptr;
    float* heldRes1 = nullptr;
    float* heldCut2 = nullptr;
    float* heldRes2 = nullptr;
    float* heldBalance = nullptr;

private:
    void runFilter(int which, int type, int mode, FilterKernelIO& io);

    FilterKernelIO io[2];
    BufferPair input2;
    const float* balance = nullptr;
};
