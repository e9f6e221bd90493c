#pragma once
// The constant tables (and Scorpio's modes) of the ladder and Scorpio filter types, apart from the
// types themselves so that the row kernels, which the types call, read them without including
// the types.
#include <cstdint>

namespace ladder {
constexpr int kCutoffPoints = 120;
extern const float kCutoffTable[kCutoffPoints];   // f = 2 fc / 44100 per point
extern const float kPerfectoResonance[32];
extern const float kAcidoResonance[32];
extern const float kLp4Level[32];
extern const float kBp4Level[32];
}  // namespace ladder

namespace scorpio {
enum Mode : int32_t { RedLP2 = 0, RedLP4 = 1, BlackLP2 = 2, BlackLP4 = 3, BlackHP4 = 4, BlackBP4 = 5 };
extern const float kRedFeedback[32];
extern const float kBlackLp2Feedback[32];
extern const float kBlackFeedback[32];
extern const float kResonanceCurve[32];
extern const float kLevelByResonance[32];
extern const float kLevelByCutoff[32];
extern const float kTopOfRangeWeight[128];
extern const float kOutputShaper[20];
}  // namespace scorpio
