#pragma once

#include <cstdint>

class VoiceMidi;
class PhaseBag;

// Assigns notes to the polyphonic voices 0..N-1: the lowest idle voice, else the voice of highest
// rank (envelope stage, plus one once its key is released), ties to the later voice furthest in
// its stage.
class PolyNoteAllocator {
public:
    static constexpr int kVoices = 17;

    // [main thread] stages and phases: the amplitude envelope's per-voice tables.
    void link(VoiceMidi* const* voices, PhaseBag* driftBag, int32_t* const* stages, float* const* phases);
    // [audio thread]
    void noteOn(int time, int key, int velocity);
    void noteOff(int time, int key);
    // [audio thread] Forgets every key (all notes off).
    int keyOf(int voice) const { return keys[voice]; }
    int heldNoteCounter() const { return heldCounter; }
    // The voice the last note on went to.
    int lastVoice() const { return lastChosen; }

    // Steals of the current block: the sample offsets at which a voice that was not idle was handed
    // to a new note, per voice in the order they happened (at most kMaxSteals a voice; later ones
    // are dropped). The voice sum reads them to fade the old sound out; cleared with the block's
    // events.
    static constexpr int kMaxSteals = 8;
    int stealCount(int voice) const { return steals[voice]; }
    int stealTime(int voice, int k) const { return stealTimes[voice][k]; }
    void clearSteals() {
        for (int& count : steals) count = 0;
    }

    int playMode = 4;
    int voiceCount = 1;      // 1-16
    int drift = 0;
    int glideCurve = 0;
    float glideStep = 0.0f;
    float lastNotePitch = 0.4724f;

private:
    VoiceMidi* const* voices = nullptr;
    PhaseBag* bag = nullptr;
    int32_t* const* envelopeStage = nullptr;
    float* const* envelopePhase = nullptr;
    int heldCounter = 0;
    int keys[kVoices] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int lastChosen = -1;
    int steals[kVoices] = {};
    int stealTimes[kVoices][kMaxSteals] = {};
};
