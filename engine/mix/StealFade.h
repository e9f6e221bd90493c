#pragma once
// The fade of a stolen voice's old sound. When the allocator hands a sounding voice to a new note,
// the voice's output would jump from the old sound to the new one within one sample (the
// oscillators restart, the envelope restarts from its level). The fade adds, from the steal on,
// the difference between the voice's last output and its new first sample, shaped by a half
// cosine that falls from 1 to 0 over a few milliseconds, so the voice moves from where the old
// sound stood to the new sound without a step. The choice of voice is the allocator's; only the
// summed output changes, and only at steals.
#include <cstdint>

class StealFade {
public:
    static constexpr int kVoices = 16;
    static constexpr int kMaxSteals = 8;
    static constexpr float kFadeSeconds = 0.004f;

    // [preparing thread] Fade length for the sample rate (Hz); ends running fades.
    void prepare(float sampleRate);
    // [audio thread] Forgets every running fade and the voices' last outputs (all notes off).
    void reset();

    // One voice's block as the voice sum sees it: its filter output, envelope and velocity gain
    // (gain null: 1; else gain x amount + 1 - amount).
    struct VoiceBlock {
        const float* left;
        const float* right;
        const float* envelope;
        const float* gain;
        float amount;
    };

    // [audio thread] Adds voice v's fade to the block's output (n frames) after the voice itself
    // was summed: steal offsets (ascending, within the block) where the voice took a new note.
    // voice may be null for a voice that was not summed this block (its contribution is 0). Keeps
    // the voice's last output for a steal at the start of the next block.
    void apply(int v, const VoiceBlock* voice, const int* stealTimes, int stealCount, float* outLeft, float* outRight,
               int n);

    bool running(int v) const { return fades[v].position < length; }

private:
    struct Fade {
        float left = 0.0f, right = 0.0f;   // the step being faded out
        int32_t position = 0;              // samples since the steal
        float lastLeft = 0.0f, lastRight = 0.0f;   // the voice's output (with fade) at the last sample
    };
    float shape(int32_t position) const;
    void addFade(Fade& f, int from, int to, float* outLeft, float* outRight, float* lastOffsetLeft,
                 float* lastOffsetRight) const;

    Fade fades[kVoices];
    int32_t length = 176;   // samples
    float phaseStep = 0.0f;
    // The shape at every position of the fade, made by prepare: a steal of every voice at once
    // would otherwise take a cosine per voice and sample. Rates above 512 kHz compute the rest.
    static constexpr int kShapes = 2048;
    float shapes[kShapes] = {};
    int32_t shapeCount = 0;   // positions the table holds
};
