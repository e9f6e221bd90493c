#pragma once
// The output peak meter's fall: per sample, a level above the peak sets it (held to 2), then
// the peak falls by `decay` (to 0 once it is not above 0).

// [audio thread] The peak after the n samples of x, bit for bit as that per-sample rule, but
// stretches without a new peak stepped over at once.
float meterPeak(float peak, const float* x, int n, float decay);
