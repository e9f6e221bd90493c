#pragma once

#include <array>

// Constant tables of the LFOs. lfoRateTable is shared with the effects' LFOs.

// Free-running rate in Hz, read at position r x 11 (r = normalised rate 0..1).
extern const std::array<float, 12> lfoRateTable;
// Tempo-synced cycle lengths in beats x 60, by division "16/1" .. "1/64"; rate Hz = tempo / entry.
extern const std::array<float, 21> lfoSyncTable;
// Fade-in time in seconds, a 32-point curve read at the fade-in value.
extern const std::array<float, 32> lfoFadeTimeTable;
// Fade-in gain, a 32-point curve read at the fade position (0..1).
extern const std::array<float, 32> lfoFadeCurve;

// [any thread] Rate in Hz of a normalised rate; r is held to 0..1 so that the table's wrap to
// entry 0 never turns the top of the range into a slow rate.
float lfoFreeRateHz(float r);
// [any thread] Rate in Hz of sync division 0-20 (held to the table) at tempo in beats per minute.
float lfoSyncRateHz(int division, float tempo);
