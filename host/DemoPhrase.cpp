#include "host/DemoPhrase.h"

namespace {

// One row a note: start and length in quarter notes, note number, velocity.
struct DemoNote {
    double start, length;
    uint8_t note, velocity;
};

const DemoNote kChords[] = {
    {0, 3.75, 48, 90},  {0, 3.75, 55, 80},  {0, 3.75, 60, 80},  {0, 3.75, 63, 80},    // C minor
    {4, 3.75, 44, 90},  {4, 3.75, 51, 80},  {4, 3.75, 56, 80},  {4, 3.75, 60, 80},    // A flat
    {8, 3.75, 46, 90},  {8, 3.75, 53, 80},  {8, 3.75, 58, 80},  {8, 3.75, 62, 80},    // B flat
    {12, 3.75, 43, 90}, {12, 3.75, 50, 80}, {12, 3.75, 55, 80}, {12, 3.75, 59, 80},   // G
};

const DemoNote kMelody[] = {
    {0, 0.5, 72, 100},  {0.5, 0.5, 75, 96},  {1, 1, 79, 104},   {2, 0.5, 77, 96},  {2.5, 0.5, 75, 92},
    {3, 1, 74, 100},    {4, 1.5, 72, 104},   {5.5, 0.5, 68, 90}, {6, 2, 72, 100},   {8, 0.5, 70, 100},
    {8.5, 0.5, 74, 96}, {9, 1, 77, 104},     {10, 1, 79, 100},  {11, 1, 82, 108},  {12, 1.5, 79, 104},
    {13.5, 0.5, 77, 96}, {14, 2, 74, 100},
};

}  // namespace

MidiSequence demoPhrase(double beatsPerMinute) {
    MidiSequence seq(beatsPerMinute);
    for (const DemoNote* list : {static_cast<const DemoNote*>(kChords), static_cast<const DemoNote*>(kMelody)}) {
        size_t count = list == kChords ? std::size(kChords) : std::size(kMelody);
        for (size_t i = 0; i < count; ++i) {
            const DemoNote& n = list[i];
            seq.addAtQuarter(n.start, {0x90, n.note, n.velocity});
            seq.addAtQuarter(n.start + n.length, {0x80, n.note, 0});
        }
    }
    // Modulation wheel swell over the third bar and back, then a bend up and back on the last note.
    for (int step = 0; step <= 16; ++step) {
        double q = 8 + step * 0.25;
        int value = step <= 8 ? step * 12 : (16 - step) * 12;
        seq.addAtQuarter(q, {0xB0, 1, uint8_t(value > 127 ? 127 : value)});
    }
    for (int step = 0; step <= 8; ++step) {
        int bend = 8192 + (step <= 4 ? step : 8 - step) * 1000;
        seq.addAtQuarter(14 + step * 0.125, {0xE0, uint8_t(bend & 0x7F), uint8_t(bend >> 7)});
    }
    return seq;
}
