#pragma once
#include "host/MidiSequence.h"

// The built-in phrase `zelvo-host render` plays when no MIDI file is given: four bars of chords
// under a melody, with a modulation-wheel swell and a pitch bend, at the given tempo.
MidiSequence demoPhrase(double beatsPerMinute);
