#pragma once
// Plays a patch the way a musician tries it, on an engine of its own with no host: the standard
// phrase (a chord, then a melody), chords, velocities and the mod wheel, and measures the result.
// Shared by the factory tests and the factory sheet; a fresh engine per render, so the same
// values and phrase give the same samples.
#include <cstdint>
#include <string>
#include <vector>

struct PhraseEvent {
    int frame;           // from the start of the render
    uint8_t status, data1, data2;
};

struct Phrase {
    std::vector<PhraseEvent> events;
    int frames = 0;      // length of the render
};

namespace audition {

constexpr float kRate = 48000.0f;   // Hz
constexpr int kBlock = 256;         // frames

// The standard phrase at velocity 100 and 120 BPM: a C minor seventh chord (C3 Eb3 G3 Bb3) held
// 1.5 s, then an eight-note legato melody around C4 (0.25 s a note), then 1 s of tail. Its loudness is
// the library's level measure.
Phrase standardPhrase(int velocity = 100);
// One chord of the given keys held for seconds, then released with tail seconds after it; the mod
// wheel at wheel (0..127, sent before the chord) when it is not negative.
Phrase chord(const std::vector<int>& keys, int velocity, double seconds, double tail, int wheel = -1);
// The six-note chord (C3 G3 C4 Eb4 G4 Bb4) the chord presets must sound in full.
std::vector<int> sixNoteChord();

struct Stereo {
    std::vector<float> left, right;
    std::vector<int> noteStarts;   // the keys of the notes the voices started, in order
    int mostKeysVoiced = 0;        // the most distinct keys that held voices at a block's end
};

// The probes of touch: a three-note chord (C3 G3 C4) held 0.6 s at a velocity, and held 0.8 s
// at velocity 100 with the mod wheel at a value.
Phrase velocityProbe(int velocity);
Phrase wheelProbe(int wheel);

// A short phrase that exercises what a preset can set: a five-note chord with the mod wheel at 90, then
// four legato notes and a tail (about 1.9 s).
Phrase settingsProbe();

// How a preset of a category is tried (the category is the library's folder name; an unknown one is
// played as Keys), velocity 100, 6 s rendered, the mod wheel at wheel (sent before the first note)
// when it is not negative:
//   Drums     eight hits on C4, one every 0.25 s, each 0.1 s
//   Bass      C2 C2 G2 F2 C2 Eb2 F2 C3, a note every 0.25 s, each 0.23 s
//   Lead      C4 D4 E4 G4 F4 E4 D4 C5, a note every 0.3 s, each 0.29 s
//   Pluck     C4 E4 G4 C5 G4 E4 D4 C4, a note every 0.25 s, each 0.21 s
//   Keys      the C4 triad held 1 s, then C5 B4 G4 E4 a note every 0.25 s (each 0.24 s)
//   Pad       C3 E3 G3 B3 held 3 s
//   Arpeggio  C3 E3 G3 C4 held 3 s
//   FX        C4 held 3 s
// The Keys phrase is the one every preset is compared on.
Phrase categoryPhrase(const std::string& category, int wheel = -1);
// The touch probe: one note held 1 s at a velocity (C4; C2 for basses, G3 for pads and arpeggios),
// 1.5 s rendered.
Phrase velocityNote(const std::string& category, int velocity);

// Renders phrase with parameters values[0..724] (normalised) on a fresh engine.
Stereo render(const float* values, const Phrase& phrase);

struct Measures {
    bool finite = true;
    double rmsDb = -200.0;       // RMS of both channels over the span, dBFS
    double peakDb = -200.0;      // absolute peak, dBFS
    double dc = 0.0;             // mean of both channels
    double centroidHz = 0.0;     // spectral centroid of the span (both channels summed)
};
// Measures samples [from, to) of a render (to < 0: the end).
Measures measure(const Stereo& s, int from = 0, int to = -1);

// The loudness of the span with the quiet parts left out: the RMS over the 50 ms windows whose
// level is within 30 dB of the loudest one, dBFS. Tells how loud a patch sounds while it plays.
double playingLoudnessDb(const Stereo& s, int from = 0, int to = -1);

}  // namespace audition
