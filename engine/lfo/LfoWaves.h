#pragma once

// Level 0 (the full-band table) of oscillator wave 0-48 as 4096 (value, delta) float pairs, or null
// when the wave is out of range or the oscillator tables are not part of this build, in which case
// the LFO's wavetable forms rest at their centre value. [any thread]
const float* lfoWaveTable(int wave);
