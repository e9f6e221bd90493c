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
    // [audio thread] Filters the voice's two input pairs into outputs 1 (the mixed result) and 2.
    void render(int n, float rate, BufferPair in1, BufferPair in2);
    // [audio thread, panic] Silences both filters' comb lines; their write positions stay.
    void clearCombLines();

    int index = 0;
    ModuleMatrix* matrix = nullptr;
    InfectoState infecto[2];
    PerfectoState perfecto[2];
    AcidoState acido[2];
    ScorpioState scorpio[2];
    // Two comb lines per filter held inline (about 300 KB a filter), so that no block allocates.
    ComboState combo[2];
    ShaperState shaper[2];
    const FilterParams* params = nullptr;
    EngineContext* context = nullptr;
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

private:
    void runFilter(int which, int type, int mode, FilterKernelIO& io);
};
