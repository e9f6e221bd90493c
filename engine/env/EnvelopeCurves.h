#pragma once
// The envelope's 32-point curves: the time curve (a time parameter to a fraction of 44 s) and
// the stage shapes. Every shape rises from 0 to 1 and is read at x = phase x 31 with linear
// interpolation. [any thread] Constant tables and pure functions.

#include <bit>
#include <cstdint>

namespace envelope {

constexpr float kMaxStageSeconds = 44.0f;

extern const float kTimeCurve[32];
extern const float kAttackExp[32];
extern const float kAttackPow[32];
extern const float kDecayExp2[32];
extern const float kDecayPow[32];
extern const float kDecayExp1Main[32];
extern const float kDecayExp1Ramp[32];   // falling
extern const float kSlopeExp[32];
extern const float kSlopePow[32];
extern const float kReleaseExp2[32];
extern const float kReleasePow[32];
extern const float kReleaseExp1[32];

// Time curve value of a time parameter; NaN or infinity read 0, the input is clamped to [0, 1].
float lookupTimeCurve(float t);
// A 32-point curve at x in [0, 1] (clamped), entry after the last being entry 0. Inline: the
// envelopes read it every sample of a moving stage.
inline float readShape(const float* curve, float x) {
    if (!(x > 0.0f)) return curve[0];
    if (x >= 1.0f) return curve[31];
    const float pos = x * 31.0f;
    const int j = int(pos);
    const float f = pos - float(j);
    const float next = curve[j + 1 > 31 ? 0 : j + 1];
    return curve[j] + f * (next - curve[j]);
}
// Per-sample phase step of a stage lasting timeCurve(t) x 44 s (plus one sample) at rate Hz.
float stageRate(float t, float rate);

// How far the phase creeps on per sample while sustaining (the voice allocator compares it).
constexpr float kSustainStep = 0.00001f;
// The phase after n sustaining samples: kSustainStep added n times one float addition after
// another, bit for bit, but a run of additions that each add the same amount at once.
float sustainPhaseAfter(float phase, int n);

// sustainPhaseAfter for one envelope's phase, block after block: within the phase's binade (short
// of its top) every step adds the same amount, so while the phase is the one the last call left,
// a run of steps that is known to stay there is one multiplication and addition.
struct SustainCreep {
    uint32_t phaseBits = 0;  // the phase the last call returned
    int32_t safeSteps = 0;   // steps from it known to add `step` each
    float step = 0.0f;

    float advance(float p, int n) {
        if (n <= safeSteps && std::bit_cast<uint32_t>(p) == phaseBits && n >= 0) {
            safeSteps -= n;
            p = float(double(p) + double(n) * double(step));
            phaseBits = std::bit_cast<uint32_t>(p);
            return p;
        }
        return advanceSlowly(p, n);
    }
    float advanceSlowly(float p, int n);
};

// The curve tables by selection: attack and slope "Lin Exp Pow" (null for Lin), decay and
// release "Exp2 Pow Exp1" (decay Exp1 is the composite shape, handled by the voice).
const float* attackCurve(int selection);
const float* slopeCurve(int selection);
const float* decayCurve(int selection);
const float* releaseCurve(int selection);

}  // namespace envelope
