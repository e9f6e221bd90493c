#pragma once
// The two ladder filter types of the voice filter: Perfecto (LP4, BP4, HP4, Peak; one or two
// four-pole ladders per channel) and Acido (taps of the first to fourth pole of one ladder).
// Both share one ladder stage with a saturating last pole and resonance feedback.
#include "engine/filter/FilterKernel.h"
#include "engine/filter/FilterTables.h"

struct LadderStage {
    float y1 = 0, y2 = 0, y3 = 0, y4 = 0;  // the four poles
    float x0 = 0, y1p = 0, y2p = 0, y3p = 0;  // previous stage input and first three poles
    void clear() { *this = LadderStage{}; }
};

struct PerfectoState {
    LadderStage stages[4];  // left, right, left second ladder, right second ladder
};

struct AcidoState {
    LadderStage stages[2];  // left, right
};

// [audio thread] Per-frame coefficients of one block into io's work rows: calcCut2 = p,
// calcCut = k (unless !kRow: the lanes work k out themselves), calcRes = r, calcRes2 = the output
// gain (Acido when `acido`, else Perfecto in io.mode). True when the controls hold still over the
// block: only the first frame is then written.
bool ladderCoefficients(const FilterKernelIO& io, bool acido, bool kRow = true);

// [audio thread] One block of both channels; mode outside 0-3 is the caller's to bypass.
void processPerfecto(PerfectoState& state, const FilterKernelIO& io);
void processAcido(AcidoState& state, const FilterKernelIO& io);
