#pragma once

// Level 0 (the full-band table) of oscillator wave 0-48: 4096 points and a copy of the first, or null
// for a wave out of range. The first call builds the process-wide tables. [any thread]
const float* lfoWaveTable(int wave);
