#pragma once

// Level 0 (the full-band table) of oscillator wave 0-48 as 4096 (value, delta) float pairs, or null
// for a wave out of range. The first call builds the process-wide tables. [any thread]
const float* lfoWaveTable(int wave);
