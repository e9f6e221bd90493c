/*
 * Gives each new note to one voice, queues its event there and remembers the key so that the note
 * off can find it again. The choice rests on the amplitude envelope's stage and phase tables,
 * which this code reads and also writes. Notes are ignored until link has supplied the voices.
 */
#include "engine/midi/PolyNoteAllocator.h"

#include "engine/PhaseBag.h"
#include "engine/midi/VoiceMidi.h"

void PolyNoteAllocator::link(VoiceMidi* const* v, PhaseBag* driftBag, int32_t* const* stages,
                             float* const* phases) {
    voices = v;
    bag = driftBag;
    envelopeStage = stages;
    envelopePhase = phases;
}

void PolyNoteAllocator::noteOn(int time, int key, int velocity) {
    if (voices == nullptr)
        return;
    const int n = voiceCount < 1 ? 1 : (voiceCount > 16 ? 16 : voiceCount);
    auto stageOf = [&](int i) { return envelopeStage && envelopeStage[i] ? *envelopeStage[i] : 0; };
    auto phaseOf = [&](int i) { return envelopePhase && envelopePhase[i] ? *envelopePhase[i] : 0.0f; };

    int chosen = -1;
    for (int i = 0; i < n; ++i)
        if (stageOf(i) == 0) {
            chosen = i;
            break;
        }
    const bool freeVoice = chosen >= 0;
    if (!freeVoice) {
        int bestRank = 0;
        float bestPhase = 0.0f;
        chosen = 0;
        for (int i = 0; i < n; ++i) {
            // A released voice in stage 2 ranks 3, level with a held one in stage 3.
            const int rank = stageOf(i) + (keys[i] == -1 ? 1 : 0);
            const float phase = phaseOf(i);
            if (rank > bestRank) {
                chosen = i;
                bestRank = rank;
                if (phase > bestPhase)
                    bestPhase = phase;
            } else if (rank == bestRank && phase >= bestPhase) {
                chosen = i;
                bestPhase = phase;
            }
        }
    }
    if (!freeVoice && steals[chosen] < kMaxSteals)
        stealTimes[chosen][steals[chosen]++] = time;
    const float driftValue = drift && bag ? bag->draw() : 0.0f;
    // In mode 5 a note struck while none is held starts on pitch; the counter does not include
    // this note yet.
    const float step = playMode == 5 && heldCounter == 0 ? 0.0f : glideStep;
    voices[chosen]->addEvent(time, key, driftValue, velocity, step, glideCurve, lastNotePitch, 1, 1, 1);
    // Marked busy at once, so that another note in the same block does not take this voice for
    // idle.
    if (envelopeStage && envelopeStage[chosen])
        *envelopeStage[chosen] = 1;
    keys[chosen] = key;
    lastNotePitch = (static_cast<float>(key) + driftValue) / 127.0f;
    lastChosen = chosen;
    if (freeVoice)
        ++heldCounter;
}

void PolyNoteAllocator::noteOff(int time, int key) {
    if (voices == nullptr)
        return;
    // Goes past voiceCount, which may have dropped while notes were held, and releases each voice
    // that has the key.
    for (int i = 0; i < kVoices; ++i) {
        if (keys[i] != key)
            continue;
        voices[i]->addRelease(time, key);
        keys[i] = -1;
        if (heldCounter > 0)
            --heldCounter;
    }
}
