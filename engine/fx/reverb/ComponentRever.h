#pragma once
// The reverb's network: a band-limited mono input, a pre-delay, an optional multi-tap early
// stage, input diffusers, and a figure-eight tank of two cross-coupled halves (allpass,
// modulated delay, damping low-pass, allpass, modulated delay), read out either as two node
// sums per side or as seven weighted taps per side, then two peaking filters, width and the
// wet/dry law. Every structural value comes from the selected reverb mode record.
#include <cstdint>

#include "engine/fx/Biquad.h"
#include "engine/fx/Component.h"
#include "engine/fx/EffectSupport.h"
#include "engine/fx/reverb/RandomLfo.h"
#include "engine/fx/reverb/ReverbModeTable.h"

// The per-sample control blocks the reverb reads (each n normalised values).
struct ReverbControls {
    const float* pretime;  // free pre-delay in seconds (0..1)
    const float* damp;
    const float* wide;
    const float* decay;
    const float* color;
    const float* wet;
};

class ComponentRever : public Component {
public:
    // Line numbers: the pre-delay, six early taps, six diffusers, the tank allpasses (left 1,
    // left 2, right 1, right 2), the tank delays (same order), seven output taps per side.
    enum Line : int {
        kPreDelayLine = 0,
        kEarlyLines = 1,
        kDiffuserLines = 7,
        kAllpassLines = 13,
        kTankDelayLines = 17,
        kLeftTapLines = 21,
        kRightTapLines = 28,
        kLines = 35,
    };
    static constexpr float kPreDelaySeconds = 32.0f;
    static constexpr float kLineSeconds = 1.0f;

    // [main thread] Registers the 35 lines and the two wet block buffers.
    ComponentRever();
    virtual ~ComponentRever() = default;

    // [preparing thread] New zeroed lines for the rate (allocates); write positions restart.
    void resize(float rate);
    // [audio thread] Takes the record of mode index (0..6) and remembers the index.
    void applyMode(int index);
    // [audio thread] One block in place. tempo in beats per minute; noteIndex 0..20 selects the
    // synchronised pre-delay.
    void process(int n, float rate, float tempo, int modeIndex, bool sync, int noteIndex, const ReverbControls& c,
                 float* left, float* right);
    // [audio thread] Silences the tail at once: every line, the tank nodes and every filter state
    // (the random LFOs run on).
    void clearTail();

    float* lines[kLines] = {};
    int32_t writePosition[kLines] = {};
    int32_t wrapLength[kLines] = {};
    // Input colour filter (mono): low-pass and high-pass coefficients and states.
    float lowpassCoefficient = 1.0f, highpassCoefficient = 0.0f;
    float lowpassState = 0.0f, highpassState = 0.0f;
    float dampingCoefficient = 1.0f;
    float dampLeft = 0.0f, dampRight = 0.0f;
    float nodes[8] = {};
    RandomLfo lfos[4];
    Biquad peaks[2];
    ReverbMode mode;
    int appliedMode = -1;

private:
    // The longest delay each line is read at in any mode and at any decay, as table samples
    // (scaled by the rate) plus samples (the tank LFO depths). A line wraps just past it rather
    // than after its whole second: the reads find exactly the samples written d ago all the
    // same, as no delay reaches the shorter wrap, but the block's writes land on memory touched
    // a fraction of a second ago, and the lines together take a few hundred kilobytes of cache
    // instead of several megabytes whose every write missed it (and never-touched pages of the
    // arena stay untouched).
    void measureReach();
    // Samples the tank's read positions are worked out for at a time.
    static constexpr int kTankSpan = 64;
    // The shortest stage worth running a span in (see process).
    static constexpr int kMinimumStage = 8;
    // The four tank lines' cubic reads at their slots (the point at the position's whole part)
    // and fractions, for lines wrapping at wrap.
    fx::Floats4 tankReads(const int32_t* slots, const float* fractions, fx::Ints4 wrap) const;
    // A span of the tank whose reads all reach samples written before it, in stages (see process).
    void runStagedSpan(int spanStart, int spanLength, const int32_t (*readSlot)[4], const float (*readFraction)[4],
                       fx::Ints4 wrap, const int* apLength, const float* apGain, float G, const float* gs,
                       const float* damp, float rate, bool useTaps, float* node, float& dL, float& dR);
    int32_t wrapFor(int line, float rate) const;
    // Samples line i reaches at rate (its wrap before the cap of its whole second).
    double reachFor(int line, float rate) const;
    // A line but the pre-delay is made as long as its reach and the four floats the reads may
    // take past it: the lines lie side by side, with no page written for a second's end that is
    // never played.
    int32_t lineLength(int line, float rate) const override;
    // Floats of a whole second at the rate: the span the delays are held in and the tank's read
    // positions wrap at, whatever the lines' lengths.
    int32_t wholeLength = 0;
    // Where the tank lines would be written if they wrapped after their whole second: their
    // fractional read positions are computed there (see cubicPositions).
    int32_t tankPosition[4] = {};
    float reachTable[kLines] = {};
    float reachSamples[kLines] = {};

    float* wetLeft = nullptr;
    float* wetRight = nullptr;
    float* nodeHistory[8] = {};   // the tank nodes of each sample of the block, for the output taps
    // Last control values the derived coefficients were computed for (NaN: none yet).
    float lastColour, lastDamp, lastDecay;
    float tankGain = 0.0f, sizeMt = 0.0f, sizeDiff = 0.0f;
};
