#include "engine/midi/MonoNoteAllocator.h"

#include "engine/PhaseBag.h"
#include "engine/midi/VoiceMidi.h"

namespace {

// Per play mode: glide on the first note of a phrase; codes of the notes that follow.
struct MonoModeRow {
    bool firstGlides;
    int followCodes;   // envelope and LFO code of a following note
    int followOsc;     // oscillator code of a following note
};
const MonoModeRow kMonoModes[6] = {
    {true, 1, 0},    // mono_1 Portamento Retrig
    {false, 1, 0},   // mono_2 Legato Retrig
    {true, 0, 0},    // mono_3 Portamento Flow
    {false, 0, 0},   // mono_4 Legato Flow
    {true, 1, 1},    // poly_1 Portamento
    {false, 1, 1},   // poly_2 Legato
};

const MonoModeRow& modeRow(int mode) { return kMonoModes[mode < 0 ? 0 : (mode > 5 ? 5 : mode)]; }

}  // namespace

void MonoNoteAllocator::link(VoiceMidi* v, PhaseBag* driftBag, int32_t* const* stages) {
    voice = v;
    bag = driftBag;
    envelopeStage = stages;
}

void MonoNoteAllocator::send(int time, const HeldNote& note, float driftValue, bool firstColumn) {
    if (voice == nullptr)
        return;
    const MonoModeRow& row = modeRow(playMode);
    if (firstColumn) {
        voice->addEvent(time, note.key, driftValue, note.velocity, row.firstGlides ? glideStep : 0.0f,
                        glideCurve, -1.0f, 1, 1, 1);
    } else {
        voice->addEvent(time, note.key, driftValue, note.velocity, glideStep, glideCurve, -1.0f,
                        row.followOsc, row.followCodes, row.followCodes);
    }
}

void MonoNoteAllocator::noteOn(int time, int key, int velocity) {
    const float driftValue = drift && bag ? bag->draw() : 0.0f;
    if (count >= kMaxHeld)
        return;
    if (count == 0) {
        stack[++count] = HeldNote{key, velocity};
        firstNoteTime = time;
        send(time, stack[count], driftValue, true);
        if (envelopeStage && envelopeStage[16])
            *envelopeStage[16] = 1;
        return;
    }
    if (time == firstNoteTime) {
        // A chord struck at the phrase's first sample: the highest key wins.
        if (key <= stack[count].key)
            return;
        stack[count] = HeldNote{key, velocity};
        send(time, stack[count], driftValue, true);
        return;
    }
    if (key == stack[count].key)
        stack[count].velocity = velocity;
    else
        stack[++count] = HeldNote{key, velocity};
    send(time, stack[count], driftValue, false);
}

void MonoNoteAllocator::noteOff(int time, int key) {
    if (count == 0)
        return;
    const float driftValue = drift && bag ? bag->draw() : 0.0f;
    const bool wasTop = stack[count].key == key;
    // Every copy of the key goes, so the stack never keeps a key whose note has ended.
    int kept = 0;
    for (int i = 1; i <= count; ++i)
        if (stack[i].key != key)
            stack[++kept] = stack[i];
    count = kept;
    if (!wasTop)
        return;
    if (count > 0)
        send(time, stack[count], driftValue, false);
    else if (voice)
        voice->addRelease(time, key);
}
