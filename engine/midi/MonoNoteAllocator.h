#pragma once

#include <cstdint>

class VoiceMidi;
class PhaseBag;

// Drives the mono voice (16) from a stack of held notes: first note of a phrase, legato notes and
// returns to held notes after a release, each with the codes and glide of the play mode.
class MonoNoteAllocator {
public:
    static constexpr int kMaxHeld = 127;

    struct HeldNote {
        int key;
        int velocity;
    };

    // [main thread] voice: the mono voice; stages: the amplitude envelope's 17 stage copies.
    void link(VoiceMidi* voice, PhaseBag* driftBag, int32_t* const* stages);
    // [audio thread]
    void noteOn(int time, int key, int velocity);
    void noteOff(int time, int key);
    void resetBlockEvents() { firstNoteTime = -1; }

    int heldCount() const { return count; }
    const HeldNote& held(int i) const { return stack[i]; }   // 1..heldCount(), top last

    int playMode = 0;
    int drift = 0;
    int glideCurve = 0;
    float glideStep = 0.0f;

private:
    void send(int time, const HeldNote& note, float driftValue, bool firstColumn);

    int count = 0;
    HeldNote stack[kMaxHeld + 1] = {};
    int firstNoteTime = -1;
    VoiceMidi* voice = nullptr;
    PhaseBag* bag = nullptr;
    int32_t* const* envelopeStage = nullptr;
};
