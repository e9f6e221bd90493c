// The oscillator modes beyond Classic, measured on the oscillator's own voice output while the
// whole engine runs: pitch, sidebands, harmonic balance, noise spectra, formants, sanity at
// every note and extreme setting, and identical output for identical input.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <bit>
#include <limits>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "SoundRig.h"
#include "engine/EngineContext.h"
#include "engine/PhaseBag.h"
#include "engine/PitchTables.h"
#include "engine/osc/ClassicGenerator.h"
#include "engine/osc/FmGenerator.h"
#include "engine/osc/MixedTables.h"
#include "engine/osc/ModuleOscillator.h"
#include "engine/osc/Wavetables.h"
#include "support/EveryInstructionSet.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;

namespace {

constexpr double kRate = 44100.0;

enum Mode { kClassic = 0, kNoise = 1, kFm = 2, kAmSync = 3, kSawPwm = 4, kHardFm = 5, kVowel = 6 };

// Parameter indices of oscillator 1.
enum : int {
    kType = P::osc1_type, kOct = P::osc1_oct, kCtrlA = P::osc1_ctrlA, kCtrlB = P::osc1_ctrlB, kPhase = P::osc1_phase,
    kWave = P::osc1_wave, kMix = P::osc1_wtmix, kDetune = P::osc1_udet, kWidth = P::osc1_uwid, kCount = P::osc1_ucnt,
    kKey = P::osc1_key, kAnticlick = P::anticlick,
};

double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// An engine whose oscillator 1 plays `mode`; capture() collects the voice output of the
// oscillator (before envelope, mixer and filter), block by block.
class ModeRig {
public:
    explicit ModeRig(int mode, float rate = 44100.0f, int block = 512) : rig(rate, block), block_(block) {
        rig.dryOutput();
        rig.noDrift();
        rig.noShortcutModulation();
        rig.setOption(kType, mode);
        set(kCtrlA, 0.0f);
        set(kCtrlB, 0.0f);
        set(kMix, 0.0f);
    }
    void set(int index, float value) { rig.set(index, value); }
    void setOption(int index, int k) { rig.setOption(index, k); }
    void noteOn(int note) { rig.noteOn(note, 100); }
    void noteOff(int note) { rig.noteOff(note); }

    ModuleOscillator* osc() { return static_cast<ModuleOscillator*>(rig.engine().module(APlugin::kOsc1)); }
    VoiceOscillator* voice(int v) { return static_cast<VoiceOscillator*>(osc()->getVoice(v)); }

    // Renders frames samples (whole blocks) and returns the left (or right) output of the first
    // sounding voice of oscillator 1; silence for blocks where no voice sounds.
    std::vector<float> capture(int frames, bool rightSide = false) {
        std::vector<float> out;
        std::vector<float> other;
        while (int(out.size()) < frames) {
            rig.render(block_);
            rig.clear();
            const EngineContext& c = rig.engine().context;
            int v = -1;
            for (int k = 0; k < 17 && v < 0; ++k)
                if (c.voiceActive && c.voiceActive[k] && *c.voiceActive[k]) v = k;
            if (v < 0) {
                out.insert(out.end(), block_, 0.0f);
                continue;
            }
            const BufferPair p = voice(v)->output();
            const float* x = rightSide ? p.right : p.left;
            out.insert(out.end(), x, x + block_);
        }
        out.resize(frames);
        return out;
    }
    // Both sides of the same blocks.
    std::pair<std::vector<float>, std::vector<float>> captureStereo(int frames) {
        std::vector<float> l, r;
        while (int(l.size()) < frames) {
            rig.render(block_);
            rig.clear();
            const EngineContext& c = rig.engine().context;
            int v = -1;
            for (int k = 0; k < 17 && v < 0; ++k)
                if (c.voiceActive && c.voiceActive[k] && *c.voiceActive[k]) v = k;
            const BufferPair p = voice(v < 0 ? 0 : v)->output();
            l.insert(l.end(), p.left, p.left + block_);
            r.insert(r.end(), p.right, p.right + block_);
        }
        l.resize(frames), r.resize(frames);
        return {l, r};
    }
    // Plays a note, lets the controls settle, then captures.
    std::vector<float> play(int note, int frames, int warmup = 4096) {
        noteOn(note);
        capture(warmup);
        return capture(frames);
    }

    SoundRig rig;

private:
    int block_;
};

// Mean power of the signal in [f1, f2] Hz: Hann-windowed DFT bins over consecutive segments.
double bandPower(const std::vector<float>& x, double f1, double f2, int segment = 1024) {
    const double binHz = kRate / segment;
    double sum = 0.0;
    int count = 0;
    for (size_t start = 0; start + size_t(segment) <= x.size(); start += size_t(segment)) {
        std::span<const float> s(x.data() + start, size_t(segment));
        for (double f = std::ceil(f1 / binHz) * binHz; f <= f2; f += binHz) {
            const double a = amplitudeAt(s, f, kRate);
            sum += a * a;
            ++count;
        }
    }
    return count ? sum / count : 0.0;
}

// How strictly the signal repeats at f Hz: the summed amplitudes of harmonics 1 .. count - 1
// over those of the frequencies half-way between them.
double periodicity(const std::vector<float>& x, double f, int count) {
    double on = 0.0, between = 0.0;
    for (int k = 1; k < count; ++k) {
        on += amplitudeAt(x, k * f, kRate);
        between += amplitudeAt(x, (k + 0.5) * f, kRate);
    }
    return on / between;
}

}  // namespace


// ---------------------------------------------------------------------------------------------
// FM

TEST(GeneratorFm, WithoutModulationItPlaysTheWaveAtTheNoteOrTheModulatorPitch) {
    {  // control A 0: the selected wave ("Sin") at the note
        ModeRig r(kFm);
        auto x = r.play(57, 16384);
        EXPECT_NEAR(dominantFrequency(x, kRate, 100, 2000), 220.0, 0.05);
        EXPECT_NEAR(amplitudeAt(x, 220.0, kRate), 0.5, 0.01);  // one sub-voice: gain 0.5
        EXPECT_LT(amplitudeAt(x, 440.0, kRate), 1e-3);
    }
    {  // mix 1: the plain wave at the modulator's pitch, an octave up with control B 12/48
        ModeRig r(kFm);
        r.set(kCtrlA, 0.3f);
        r.set(kCtrlB, 0.25f);
        r.set(kMix, 1.0f);
        auto x = r.play(57, 16384);
        EXPECT_NEAR(dominantFrequency(x, kRate, 100, 2000), 440.0, 0.1);
        EXPECT_LT(amplitudeAt(x, 220.0, kRate), 1e-3);
    }
}

TEST(GeneratorFm, SidebandsSitAtCarrierPlusMinusMultiplesOfTheModulatorWithBesselLevels) {
    // Control B 7/48 puts the sine modulator a fifth (7 semitones) above the carrier; control A
    // a swings the carrier's phase by a x 2 pi, so sideband k has the level J_k(2 pi a).
    for (float a : {0.1f, 0.25f}) {
        ModeRig r(kFm);
        r.set(kCtrlA, a);
        r.set(kCtrlB, 7.0f / 48.0f);
        auto x = r.play(57, 32768);
        const double fc = 220.0, fm = fc * std::pow(2.0, 7.0 / 12.0), beta = 2.0 * std::numbers::pi * a;
        struct Line {
            double hz;
            int k;
        };
        for (Line l : {Line{fc, 0}, Line{fc + fm, 1}, Line{fm - fc, 1}, Line{fc + 2 * fm, 2}, Line{2 * fm - fc, 2}}) {
            const double expected = 0.5 * std::fabs(std::cyl_bessel_j(double(l.k), beta));
            EXPECT_NEAR(amplitudeAt(x, l.hz, kRate), expected, 0.01 + 0.03 * expected) << a << " at " << l.hz;
        }
        // Nothing between the lines.
        EXPECT_LT(amplitudeAt(x, 1.5 * fc, kRate), 2e-3) << a;
    }
}

TEST(GeneratorFm, ControlBRaisesTheModulatorUpToFourOctavesClampedAtTheTop) {
    ModeRig r(kFm);
    r.set(kCtrlA, 0.2f);
    r.set(kCtrlB, 1.0f);  // 48 semitones: note 45 + 48 = 93
    auto x = r.play(45, 32768);
    const double fc = 110.0, fm = 16.0 * fc;
    EXPECT_GT(amplitudeAt(x, fm + fc, kRate), 0.1);
    EXPECT_GT(amplitudeAt(x, fm - fc, kRate), 0.1);
    EXPECT_LT(amplitudeAt(x, fm / 2 + fc, kRate), 2e-3);

    // At note 100 the modulator is clamped to note 127.
    ModeRig top(kFm);
    top.set(kCtrlA, 0.2f);
    top.set(kCtrlB, 1.0f);
    auto y = top.play(100, 16384);
    const double c = noteHz(100), m = noteHz(127);
    EXPECT_GT(amplitudeAt(y, m - c, kRate), 0.1);
    EXPECT_TRUE(allFinite(y));
}

// An FM generator alone on a small context, its voice's envelope at the given level, playing
// note 60 in blocks of n with control A in `a` and note starts in `retrig`.
struct AmountRig {
    AmountRig(int n, float rate, float envelopeLevel)
        : level(envelopeLevel), pitch(size_t(n), 60.0f / 127.0f), a(size_t(n), 0.0f), b(size_t(n), 0.0f),
          mix(size_t(n), 0.0f), retrig(size_t(n), 0) {
        c.sampleRate = rate;
        c.blockSize = n;
        c.allocateArena();
        c.pitchTables = setupFinePitchTables(rate);
        c.playMode = 4;
        c.polyphony = 16;
        std::fill(levels, levels + 17, &level);
        c.envelopeStateB = levels;
        fm.context = &c;
        fm.wiring = {0, &bag, slots};
        fm.setBlockSize(n);
        in.pitch = pitch.data(), in.retrig = retrig.data(), in.waveSet = Wavetables::get().waveSet(0);
        in.pitchOffsets = offsets, in.leftGains = gains, in.rightGains = gains;
        in.controlA = a.data(), in.controlB = b.data(), in.wavetableMix = mix.data();
    }
    void render() { fm.renderFm(int(a.size()), in); }

    EngineContext c;
    float level;
    float* levels[17];
    PhaseBag bag{ModuleOscillator::kPoolA, ModuleOscillator::kPoolB, 18};
    TableReader::StartSlot slots[9];
    FmGenerator fm{1};
    std::vector<float> pitch, a, b, mix;
    std::vector<int32_t> retrig;
    const float offsets[9] = {}, gains[9] = {0.5f};
    FmGenerator::Inputs in;
};

TEST(GeneratorFm, AmountGlidesAfterARestartOnASoundingVoiceAndJumpsFromSilence) {
    // Control A jumps from 0.2 to 0.8 on a note start.
    auto amounts = [](float envelopeLevel, int startAt = 0) {
        constexpr int n = 64;
        AmountRig r(n, 44100.0f, envelopeLevel);
        std::fill(r.a.begin(), r.a.end(), 0.2f);
        r.render();
        r.retrig[size_t(startAt)] = 1;
        std::fill(r.a.begin() + startAt, r.a.end(), 0.8f);
        r.render();
        return std::vector<float>(r.fm.amount, r.fm.amount + n);
    };
    const auto glide = amounts(0.5f), jump = amounts(0.0f);
    // A start within the block: control A as it is up to there, the glide from there on.
    const auto later = amounts(0.5f, 20);
    for (int s = 0; s < 20; ++s) EXPECT_FLOAT_EQ(later[size_t(s)], 0.2f) << s;
    EXPECT_NEAR(later[20], 0.2f + 0.6f * 400.0f / 44100.0f, 1e-5f);
    for (int s = 21; s < 64; ++s) EXPECT_GT(later[size_t(s)], later[size_t(s) - 1]) << s;
    // 400 / 44100 of the distance per sample: about 0.2054 after the first sample.
    EXPECT_NEAR(glide[0], 0.2f + 0.6f * 400.0f / 44100.0f, 1e-5f);
    for (int s = 1; s < 64; ++s) EXPECT_GT(glide[size_t(s)], glide[size_t(s) - 1]);
    EXPECT_LT(glide[63], 0.6f);
    EXPECT_FLOAT_EQ(jump[0], 0.8f);
    EXPECT_FLOAT_EQ(jump[63], 0.8f);
}

TEST(GeneratorFm, AmountGlideFollowsTheOnePoleSampleBySampleToItsEndAtAnyBlockSize) {
    // A restart on a sounding voice as control A leaps from 0.1 to 0.9, falls slowly (as
    // modulation moves it) and holds, at several block sizes: every sample within rounding of
    // a += (A - a) k, and control A itself from the first sample after a step under 1e-4 ends
    // the glide (then control A's later fall plays as it is).
    constexpr float kRateHz = 48000.0f;
    constexpr int kTotal = 3000;
    const int kStart = 5;
    std::vector<float> control(kTotal);
    for (int s = 0; s < kTotal; ++s)
        control[size_t(s)] = s < kStart ? 0.1f : s < 600 ? 0.9f - 1e-6f * float(s) : s < 2000 ? 0.8994f : 0.8994f - 1e-5f * float(s - 2000);
    // The reference, sample by sample in double.
    std::vector<double> expected(kTotal);
    int refEnd = -1;
    {
        const double k = 400.0 / double(kRateHz);
        double a = 0.1;
        bool gliding = false;
        for (int s = 0; s < kTotal; ++s) {
            if (s == kStart) gliding = true;
            if (gliding) {
                const double d = double(control[size_t(s)]) - a;
                a += d * k;
                if (std::fabs(d) < 1e-4) gliding = false, refEnd = s;
            } else {
                a = control[size_t(s)];
            }
            expected[size_t(s)] = a;
        }
    }
    // The glide ends while control A holds, a thousand samples on.
    ASSERT_GT(refEnd, 1000);
    ASSERT_LT(refEnd, 2000);
    for (int n : {64, 37, 128, 7}) {
        AmountRig r(n, kRateHz, 0.5f);
        std::vector<float>& a = r.a;
        std::vector<int32_t>& retrig = r.retrig;
        // The amount stands at 0.1 before the restart.
        std::fill(a.begin(), a.end(), 0.1f);
        r.render();
        std::vector<float> got;
        for (int at = 0; at < kTotal; at += n) {
            const int m = std::min(n, kTotal - at);
            for (int s = 0; s < n; ++s) {
                a[size_t(s)] = control[size_t(std::min(at + s, kTotal - 1))];
                retrig[size_t(s)] = at + s == kStart;
            }
            r.render();
            got.insert(got.end(), r.fm.amount, r.fm.amount + m);
        }
        const std::string what = "block " + std::to_string(n);
        double worst = 0.0;
        // (Where the glide ends, rounding may end it a sample apart from the reference: a jump
        // of under 1e-4 that a step either side of the threshold takes.)
        for (int s = 0; s < kTotal; ++s)
            if (s < refEnd - 1 || s > refEnd + 2)
                worst = std::max(worst, std::fabs(double(got[size_t(s)]) - expected[size_t(s)]));
        EXPECT_LT(worst, 2e-6) << what;
        for (int s = 0; s < kStart; ++s) EXPECT_EQ(got[size_t(s)], control[size_t(s)]) << what << " at " << s;
        EXPECT_NE(got[size_t(kStart) + 1], control[size_t(kStart) + 1]) << what;
        // After the glide's end (within a sample of the reference's: its last step sits at the
        // threshold only by rounding), control A exactly.
        int end = kTotal;
        for (int s = kTotal - 1; s > kStart && got[size_t(s)] == control[size_t(s)]; --s) end = s;
        EXPECT_NEAR(end, refEnd + 1, 1) << what;
    }
}

// The smoothed carrier pitch of an FM (factor 1) or HardFM (factor 2) generator alone, through
// two notes on one voice rendered in blocks of n as the engine renders a voice: note 45 starts at
// frame 10, its sound ends (env1 falls idle) at frame 300, and the voice goes on being rendered to
// the end of that block, while a vibrato moves the pitch it is given; it is not rendered again
// until the block of note 57, which starts from silence at frame 1000. The pitch at the generator's
// rate from that start on, kGlideSamples of it.
constexpr int kGlideSamples = 400;
std::vector<float> pitchAfterSilence(int factor, int n) {
    constexpr int kFirst = 10, kIdle = 300, kSecond = 1000;
    EngineContext c;
    c.sampleRate = 48000.0f;
    c.blockSize = n;
    c.allocateArena();
    c.pitchTables = setupFinePitchTables(c.sampleRate);
    c.playMode = 0;
    c.polyphony = 1;
    uint8_t fresh = 1;
    int64_t idleSince = -1;
    uint8_t* freshFlags[17];
    int64_t* idleSamples[17];
    std::fill(freshFlags, freshFlags + 17, &fresh);
    std::fill(idleSamples, idleSamples + 17, &idleSince);
    c.envelopeStateC = freshFlags;
    c.envelopeIdleSince = idleSamples;
    PhaseBag bag{ModuleOscillator::kPoolA, ModuleOscillator::kPoolB, 18};
    TableReader::StartSlot slots[9];
    FmGenerator fm{factor};
    fm.context = &c;
    fm.wiring = {16, &bag, slots};
    fm.setBlockSize(n);
    const size_t frames = static_cast<size_t>(n);
    std::vector<float> pitch(frames, 0.0f), a(frames, 0.3f), b(frames, 0.2f), mix(frames, 0.0f);
    std::vector<int32_t> retrig(frames, 0);
    const float offsets[9] = {}, gains[9] = {0.5f};
    FmGenerator::Inputs in;
    in.pitch = pitch.data(), in.retrig = retrig.data(), in.waveSet = Wavetables::get().waveSet(0);
    in.pitchOffsets = offsets, in.leftGains = gains, in.rightGains = gains;
    in.controlA = a.data(), in.controlB = b.data(), in.wavetableMix = mix.data();
    std::vector<float> out;
    for (int64_t at = 0; at < kSecond + kGlideSamples; at += n) {
        const int64_t end = at + n;
        // Rendered from the first note's block to the end of the block its sound ends in, and
        // from the second note's block on.
        const bool rendered = (end > kFirst && at <= kIdle) || end > kSecond;
        if (!rendered) continue;
        for (int s = 0; s < n; ++s) {
            const int64_t t = at + s;
            const float vibrato = t > kIdle && t < kSecond ? 0.02f * std::sin(0.01f * float(t)) : 0.0f;
            pitch[size_t(s)] = (t < kSecond ? 45.0f : 57.0f) / 127.0f + vibrato;
            retrig[size_t(s)] = t == kFirst || t == kSecond;
        }
        // What env1 reports after its block: the fall to idle, and whether the block's note came
        // from idle (both notes do).
        if (kIdle >= at && kIdle < end) idleSince = kIdle;
        fresh = 1;
        c.renderedFrames = at;
        if (factor == 2) fm.renderHardFm(n, in);
        else fm.renderFm(n, in);
        for (int s = 0; s < n * factor; ++s)
            if (at * factor + s >= int64_t(kSecond) * factor && out.size() < size_t(kGlideSamples))
                out.push_back(fm.smoothPitch[s]);
    }
    return out;
}

TEST(GeneratorFm, ANoteAfterSilenceGlidesFromThePitchTheVoiceWasLeftAtTheSameAtEveryBlockSize) {
    // The smoothed pitch moves 0.2 of the way a sample (FM) or 0.05 an oversampled sample (HardFM)
    // from the pitch the voice was left at when its sound ended (note 45: the vibrato after it
    // plays to no one) to note 57, and so on every block size.
    struct Case {
        int factor;
        float k;
    };
    for (const Case& m : {Case{1, 0.2f}, Case{2, 0.05f}}) {
        SCOPED_TRACE(m.factor == 1 ? "FM" : "HardFM");
        std::vector<float> expected;
        float p = 45.0f / 127.0f;
        for (int s = 0; s < kGlideSamples; ++s) expected.push_back(p += (57.0f / 127.0f - p) * m.k);
        const std::vector<float> reference = pitchAfterSilence(m.factor, 1);
        ASSERT_EQ(reference.size(), size_t(kGlideSamples));
        for (int s = 0; s < kGlideSamples; ++s) ASSERT_NEAR(reference[size_t(s)], expected[size_t(s)], 1e-6f) << s;
        // The glide: a fifth of the octave on the first sample (a twentieth at twice the rate),
        // at the note within a semitone's thousandth after 50 (200) samples.
        EXPECT_LT(reference[0], 48.0f / 127.0f);
        const int settled = m.factor == 1 ? 50 : 200;
        EXPECT_NEAR(reference[size_t(settled)], 57.0f / 127.0f, 0.001f / 127.0f);
        for (int n : {7, 64, 512, 4096}) EXPECT_EQ(pitchAfterSilence(m.factor, n), reference) << "block " << n;
    }
}

// ---------------------------------------------------------------------------------------------
// HardFM

TEST(GeneratorFm, AVoicesFirstNoteStartsItsPitchGlideAtItsNoteAsALaterOneDoes) {
    // The carrier glides from the pitch it last played; before a first note there is none, and
    // gliding up from note 0 would leave the first note's phases behind those of every later one.
    for (int mode : {int(kFm), int(kHardFm)}) {
        SCOPED_TRACE(mode);
        ModeRig r(mode);
        r.setOption(P::mode, 0);   // one voice, the same for both notes
        r.set(kPhase, 0.3f);       // every note starts at the same phase
        r.noteOn(57);
        const std::vector<float> first = r.capture(512);   // the block of the note start
        r.noteOff(57);
        r.capture(4 * 44100);
        r.noteOn(57);
        const std::vector<float> again = r.capture(512);
        ASSERT_GT(*std::max_element(again.begin(), again.end()), 0.1f);
        EXPECT_LT(zelvo::test::differenceDb(first, again), -100.0);
    }
}

TEST(GeneratorHardFm, RatioStepsOfControlBPlaceTheModulator) {
    // Sine carrier and sine modulator ("Sin"): ratio 1 gives every harmonic of the note, ratio
    // 2 only the odd ones, ratio 1/2 adds the half-note lines.
    auto render = [](float b) {
        ModeRig r(kHardFm);
        r.set(kCtrlA, 0.1f);
        r.set(kCtrlB, b);
        return r.play(57, 32768);
    };
    const double f = 220.0;
    const auto one = render(0.2f), two = render(0.5f), half = render(0.0f);
    EXPECT_NEAR(dominantFrequency(one, kRate, 100, 2000), f, 0.05);
    EXPECT_GT(amplitudeAt(one, 2 * f, kRate), 0.05);
    EXPECT_GT(amplitudeAt(two, 3 * f, kRate), 0.05);
    EXPECT_LT(amplitudeAt(two, 2 * f, kRate), 2e-3);
    EXPECT_LT(amplitudeAt(two, 4 * f, kRate), 2e-3);
    EXPECT_GT(amplitudeAt(half, 0.5 * f, kRate), 0.05);
    EXPECT_GT(amplitudeAt(half, 1.5 * f, kRate), 0.05);
    EXPECT_LT(amplitudeAt(one, 0.5 * f, kRate), 2e-3);
    // Step 5 with fraction 0.5 drifts the modulator 0.1 semitone up: inharmonic lines appear.
    const auto drift = render(0.55f);
    const double fm = 2.0 * f * std::pow(2.0, 0.0008 * 127.0 / 12.0);
    EXPECT_GT(amplitudeAt(drift, fm + f, kRate), 0.05);
    EXPECT_LT(amplitudeAt(drift, 3 * f, kRate), 0.5 * amplitudeAt(drift, fm + f, kRate));
}

TEST(GeneratorHardFm, DepthFallsToNothingAtTheTopOfTheRange) {
    // Note 127 with the modulator at the carrier: the depth pitch is 127, whose depth is 0 for
    // every wave, so even full amount leaves the carrier alone.
    ModeRig r(kHardFm);
    r.set(kCtrlA, 1.0f);
    r.set(kCtrlB, 0.2f);
    auto x = r.play(127, 16384);
    // The pair sum that brings the doubled rate back is a two-tap mean: cos(pi f / (2 rate)).
    const double level = 0.5 * std::cos(std::numbers::pi * noteHz(127) / (2.0 * kRate));
    EXPECT_NEAR(amplitudeAt(x, noteHz(127), kRate), level, 0.01);
    EXPECT_NEAR(rms(x), level / std::sqrt(2.0), 0.005);
    // Further down the same amount spreads the energy over many lines.
    ModeRig low(kHardFm);
    low.set(kCtrlA, 1.0f);
    low.set(kCtrlB, 0.2f);
    auto y = low.play(57, 16384);
    EXPECT_LT(amplitudeAt(y, 220.0, kRate), 0.35);
}

TEST(GeneratorHardFm, WavetableMixMorphsTheModulatorToTheNextWave) {
    // Wave 48 ("Alarm_2") morphs to wave 0 an octave lower: the modulator moves to half the
    // note, and lines at odd multiples of half the note appear; the carrier stays wave 48.
    auto render = [](float mix) {
        ModeRig r(kHardFm);
        r.setOption(kWave, 48);
        r.set(kCtrlA, 0.4f);
        r.set(kCtrlB, 0.2f);
        r.set(kMix, mix);
        return r.play(57, 16384);
    };
    const auto a = render(0.0f), b = render(1.0f);
    double diff = 0.0;
    for (int k = 1; k <= 12; ++k) diff += std::fabs(amplitudeAt(a, 220.0 * k, kRate) - amplitudeAt(b, 220.0 * k, kRate));
    EXPECT_GT(diff, 0.05);
    EXPECT_LT(amplitudeAt(a, 110.0, kRate), 2e-3);
    EXPECT_GT(amplitudeAt(b, 110.0, kRate), 0.02);
    EXPECT_GT(amplitudeAt(b, 330.0, kRate), 0.02);
    EXPECT_TRUE(allFinite(b));
}

// ---------------------------------------------------------------------------------------------
// AMSync

TEST(GeneratorAmSync, OutputRepeatsAtTheMasterPitchWithItsEnergyNearTheSlave) {
    // Control B raises the slave by 72 x B semitones; every master cycle restarts it, so the
    // output is periodic at the note with its strongest harmonic at the slave's ratio.
    struct Case {
        float b;
        double ratio;
    };
    for (Case c : {Case{0.0f, 1.0}, Case{12.0f / 72.0f, 2.0}, Case{24.0f / 72.0f, 4.0}, Case{31.0f / 72.0f, 6.0}}) {
        ModeRig r(kAmSync);
        r.set(kCtrlB, c.b);
        const double f = 110.0;
        auto x = r.play(45, 32768);
        EXPECT_GT(periodicity(x, f, 40), 30.0) << c.b;
        std::vector<double> h(40);
        for (int k = 1; k < 40; ++k) h[size_t(k)] = amplitudeAt(x, k * f, kRate);
        const int strongest = int(std::max_element(h.begin(), h.end()) - h.begin());
        EXPECT_NEAR(strongest, c.ratio, 1.0) << c.b;
        // The window takes the slave to 0 at each restart: sidebands one master step away.
        if (c.ratio >= 2.0) {
            const double main = amplitudeAt(x, std::round(c.ratio) * f, kRate);
            EXPECT_GT(amplitudeAt(x, (std::round(c.ratio) - 1) * f, kRate), 0.2 * main) << c.b;
            EXPECT_GT(amplitudeAt(x, (std::round(c.ratio) + 1) * f, kRate), 0.2 * main) << c.b;
        }
    }
}

TEST(GeneratorAmSync, ControlBZeroIsASawWindowedByTheMasterAndControlAMakesASquare) {
    ModeRig r(kAmSync);
    auto x = r.play(45, 8192);
    // Slave and master at one pitch, restarted in step: the window is 0 at every restart.
    EXPECT_NEAR(dominantFrequency(x, kRate, 50, 400), 110.0, 0.05);
    EXPECT_GT(rms(x), 0.05);
    // No click at the restart: the harmonics fall off far faster than a saw's 1/k.
    const double h1 = amplitudeAt(x, 110.0, kRate);
    EXPECT_LT(amplitudeAt(x, 1100.0, kRate), 0.01 * h1);
    EXPECT_LT(amplitudeAt(x, 2200.0, kRate), 0.002 * h1);

    // Slave four times the master: the saw has the slave's second harmonic (8 x f), the square
    // (control A 1) does not.
    auto render = [](float a) {
        ModeRig q(kAmSync);
        q.set(kCtrlA, a);
        q.set(kCtrlB, 24.0f / 72.0f);
        return q.play(45, 32768);
    };
    const auto saw = render(0.0f), square = render(1.0f);
    EXPECT_GT(amplitudeAt(saw, 8 * 110.0, kRate), 0.03);
    EXPECT_LT(amplitudeAt(square, 8 * 110.0, kRate), 0.1 * amplitudeAt(saw, 8 * 110.0, kRate));
    EXPECT_GT(amplitudeAt(square, 12 * 110.0, kRate), 0.03);
}

// ---------------------------------------------------------------------------------------------
// SawPwm

TEST(GeneratorSawPwm, PulseWidthSetsTheEvenOddBalance) {
    auto harmonics = [](float a, float b) {
        ModeRig r(kSawPwm);
        r.set(kCtrlA, a);
        r.set(kCtrlB, b);
        auto x = r.play(45, 32768);
        std::vector<double> h(17);
        for (int k = 1; k <= 16; ++k) h[size_t(k)] = amplitudeAt(x, 110.0 * k, kRate);
        return h;
    };
    auto evenOdd = [](const std::vector<double>& h) {
        double even = 0.0, odd = 0.0;
        for (size_t k = 1; k < h.size(); ++k) (k % 2 ? odd : even) += h[k] * h[k];
        return even / odd;
    };
    // Control B 0: no pulse, out = 1.3 x (saw + 0.7) - 0.8, a saw whose harmonic k is 1/k of the
    // first, for every factor.
    for (float a : {0.0f, 1.0f}) {
        const auto saw = harmonics(a, 0.0f);
        for (int k : {2, 3, 5, 8}) EXPECT_NEAR(saw[size_t(k)] * k / saw[1], 1.0, 0.05) << a << " " << k;
    }
    // Width 0.5: a square (odd harmonics) times the biased saw; even harmonics nearly vanish.
    const auto half = harmonics(0.0f, 0.5f), quarter = harmonics(0.0f, 0.75f);
    EXPECT_LT(evenOdd(half), 0.1);
    EXPECT_GT(evenOdd(quarter), 0.3);
    // Width 0.25 (shift 3/4 cycle): the pulse's fourth and eighth harmonics are nulls.
    EXPECT_LT(quarter[4], 0.3 * quarter[3]);
    EXPECT_LT(quarter[8], 0.3 * quarter[7]);
    // Factor 4 (control A 1): the pulse runs at four times the note.
    const auto four = harmonics(1.0f, 0.5f);
    EXPECT_GT(four[4], 3.0 * half[4]);
    EXPECT_GT(four[4], four[3]);
}

TEST(GeneratorSawPwm, ControlBOneLeavesOnlyTheEmptyPulse) {
    // C = 1 removes the bias terms and a full-width pulse is 0: silence.
    ModeRig r(kSawPwm);
    r.set(kCtrlB, 1.0f);
    auto x = r.play(57, 4096);
    EXPECT_LT(peak(x), 1e-4);
    // The period stays the note's at any width.
    ModeRig p(kSawPwm);
    p.set(kCtrlB, 0.3f);
    p.set(kCtrlA, 0.6f);  // factor 3
    auto y = p.play(57, 16384);
    EXPECT_GT(periodicity(y, 220.0, 20), 30.0);
}

// ---------------------------------------------------------------------------------------------
// Noise

namespace {

// Where the four-pass state-variable filter rings for a cutoff given as a normalised note x:
// the coefficient is sin(pi f / rate) of the note's frequency f, and four passes per sample of
// a filter whose per-pass frequency is 2 asin(coefficient / 2) radians.
double noiseResonanceHz(double x) {
    fillNoteFrequencyTable();
    const double note = std::clamp(x, 0.0, 1.0) * 127.0;
    const double f = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
    const double coefficient = std::sin(std::numbers::pi * f / kRate);
    return 4.0 * 2.0 * std::asin(coefficient / 2.0) * kRate / (2.0 * std::numbers::pi);
}

}  // namespace

TEST(GeneratorNoise, LowPassAndHighPassShapeTheSpectrum) {
    auto render = [](float a) {
        ModeRig r(kNoise);
        r.set(kKey, 0.0f);
        r.set(kCtrlA, a);
        return r.play(60, 16384);
    };
    const auto dark = render(0.2f), bright = render(0.45f), high = render(0.75f), open = render(0.5001f);
    // Control A 0.2 (low-pass near note 51) against 0.45 (note 114): far less above 5 kHz.
    EXPECT_LT(bandPower(dark, 5000, 10000), 1e-3 * bandPower(bright, 5000, 10000));
    // Control A 0.75 is a high-pass from about note 63: the low band is gone, the top stays.
    EXPECT_LT(bandPower(high, 50, 200), 0.01 * bandPower(dark, 50, 200));
    EXPECT_GT(bandPower(high, 5000, 10000), 0.3 * bandPower(open, 5000, 10000));
    // Just above 0.5: a high-pass almost fully open, so the lows of the pink noise remain.
    EXPECT_GT(bandPower(open, 100, 400), 0.3 * bandPower(render(0.5f), 100, 400));
    // Pink noise: the power per Hz falls with frequency through an open filter.
    EXPECT_GT(bandPower(bright, 200, 400), 4.0 * bandPower(bright, 3200, 6400));
}

TEST(GeneratorNoise, ResonancePeaksWhereTheCutoffPutsIt) {
    for (float a : {0.2f, 0.3f, 0.4f}) {
        ModeRig r(kNoise);
        r.set(kKey, 0.0f);
        r.set(kCtrlA, a);
        r.set(kCtrlB, 1.0f);
        auto x = r.play(60, 16384);
        const double expected = noiseResonanceHz(2.0 * a);
        EXPECT_NEAR(dominantFrequency(x, kRate, 50, 15000, 800) / expected, 1.0, 0.03) << a;
        EXPECT_TRUE(allFinite(x));
    }
    // The tone removes the resonance as it rises: damping 0.9 - (1 - mix) x 0.89 x B.
    auto prominence = [](float mix) {
        ModeRig r(kNoise);
        r.set(kKey, 0.0f);
        r.set(kCtrlA, 0.4f);
        r.set(kCtrlB, 1.0f);
        r.set(kMix, mix);
        auto x = r.play(60, 16384);
        const double f = noiseResonanceHz(0.8);
        return bandPower(x, 0.97 * f, 1.03 * f) / bandPower(x, 1000, 10000);
    };
    const double sharp = prominence(0.0f), damped = prominence(0.5f);
    EXPECT_GT(sharp, 10.0);
    EXPECT_LT(damped, 0.2 * sharp);
    // Key tracking on: the cutoff is the played note an octave down; an octave up doubles it.
    auto tracked = [](int note) {
        ModeRig r(kNoise);
        r.set(kKey, 1.0f);
        r.set(kCtrlB, 1.0f);
        return dominantFrequency(r.play(note, 16384), kRate, 50, 15000, 800);
    };
    EXPECT_NEAR(tracked(60) / noiseResonanceHz(48.0 / 127.0), 1.0, 0.03);
    EXPECT_NEAR(tracked(72) / tracked(60), 2.0, 0.08);
}

TEST(GeneratorNoise, MixFadesToTheToneAndWidthSpreadsTheChannels) {
    {  // mix 1: the wave alone at the note, without resonance
        ModeRig r(kNoise);
        r.set(kMix, 1.0f);
        r.set(kCtrlA, 0.5f);
        r.set(kCtrlB, 1.0f);
        auto x = r.play(57, 16384);
        EXPECT_NEAR(dominantFrequency(x, kRate, 100, 2000), 220.0, 0.05);
        EXPECT_LT(bandPower(x, 2000, 8000), 1e-8);
    }
    {  // width 0: both channels carry the same noise
        ModeRig r(kNoise);
        r.set(kCtrlA, 0.4f);
        r.noteOn(60);
        auto [l, rr] = r.captureStereo(8192);
        EXPECT_GT(rms(l), 0.01);
        EXPECT_TRUE(std::equal(l.begin(), l.end(), rr.begin()));
    }
    {  // width 1: two independent sources
        ModeRig r(kNoise);
        r.set(kCtrlA, 0.4f);
        r.set(kWidth, 1.0f);
        r.noteOn(60);
        auto [l, rr] = r.captureStereo(16384);
        double lr = 0.0, ll = 0.0, rrr = 0.0;
        for (size_t i = 0; i < l.size(); ++i) lr += l[i] * rr[i], ll += l[i] * l[i], rrr += rr[i] * rr[i];
        EXPECT_LT(std::fabs(lr) / std::sqrt(ll * rrr), 0.2);
    }
}

TEST(GeneratorNoise, APhaseValueRestartsTheSameNoiseWithEveryNote) {
    auto twoNotes = [](float phase) {
        ModeRig r(kNoise);
        r.set(kCtrlA, 0.4f);
        r.set(kCtrlB, 0.5f);
        r.set(kPhase, phase);
        r.noteOn(60);
        auto a = r.capture(4096);
        r.noteOff(60);
        r.capture(44100);
        r.noteOn(60);
        auto b = r.capture(4096);
        return std::make_pair(a, b);
    };
    auto [a, b] = twoNotes(0.5f);
    EXPECT_GT(rms(a), 0.01);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
    auto [c, d] = twoNotes(0.0f);  // phase 0: the noise runs on
    EXPECT_FALSE(std::equal(c.begin(), c.end(), d.begin()));
}

// ---------------------------------------------------------------------------------------------
// Vowel

namespace {

// The spectral envelope of a note-24 saw through the formants: harmonic amplitude times its
// number (the saw's own 1/k undone), and its local maxima in Hz.
std::vector<double> envelopePeaks(const std::vector<float>& x, double f0, double fMax) {
    std::vector<double> g;
    for (int k = 1; k * f0 < fMax; ++k) g.push_back(amplitudeAt(x, k * f0, kRate) * k);
    std::vector<double> peaks;
    for (size_t k = 1; k + 1 < g.size(); ++k)
        if (g[k] > g[k - 1] && g[k] > g[k + 1]) peaks.push_back(double(k + 1) * f0);
    return peaks;
}

}  // namespace

TEST(GeneratorVowel, FormantPeaksFollowTheVowelTable) {
    // Each resonator's loop peaks at about 0.58 of its tuning frequency (1.1 F - 100 Hz with
    // control B 0); control A 0, 0.25, ... 1 puts the tuning on vowel points 0 to 4.
    const double f0 = noteHz(24);
    for (int point = 0; point < VowelGenerator::kVowels; ++point) {
        ModeRig r(kVowel);
        r.set(kCtrlA, 0.25f * float(point));
        auto x = r.play(24, 32768);
        const auto peaks = envelopePeaks(x, f0, 3000.0);
        for (int k = 0; k < VowelGenerator::kFormants; ++k) {
            const double tuned = 1.1 * VowelGenerator::kVowelTable[k][point] - 100.0;
            const double expected = 0.58 * tuned;
            double nearest = 0.0;
            for (double p : peaks)
                if (std::fabs(p - expected) < std::fabs(nearest - expected)) nearest = p;
            EXPECT_NEAR(nearest, expected, std::max(0.1 * expected, 1.5 * f0)) << "point " << point << " formant " << k;
        }
        if (point == 0)  // the tuning at point 0 with control B 0
            for (double tuned : {785.5, 1154.0, 3090.0, 4190.0}) {
                const bool found = std::any_of(peaks.begin(), peaks.end(), [&](double p) {
                    return std::fabs(p - 0.58 * tuned) < std::max(0.058 * tuned, 1.5 * f0);
                });
                EXPECT_TRUE(found) << tuned;
            }
        EXPECT_TRUE(allFinite(x));
    }
}

TEST(GeneratorVowel, ControlBShiftsTheFormantsUp) {
    auto lowestPeak = [](float b) {
        ModeRig r(kVowel);
        r.set(kCtrlB, b);
        auto x = r.play(24, 32768);
        return envelopePeaks(x, noteHz(24), 6000.0).front();
    };
    // Point 0, formant 1 (805 Hz): tuned to 785.5 Hz at B 0, 805 x 2.3 - 100 + 300 = 2051.5 at 0.5.
    const double b0 = lowestPeak(0.0f), b5 = lowestPeak(0.5f);
    EXPECT_NEAR(b5 / b0, 2051.5 / 785.5, 0.3);
}

// ---------------------------------------------------------------------------------------------
// Every mode

TEST(GeneratorAll, FiniteAndBoundedAtEveryNoteAndExtremeSetting) {
    for (int mode : {kNoise, kFm, kAmSync, kSawPwm, kHardFm, kVowel}) {
        for (float ctrl : {0.0f, 1.0f}) {
            for (float mix : {0.0f, 1.0f}) {
                SoundRig rig(44100.0f, 256);
                rig.dryOutput();
                rig.setOption(kType, mode);
                rig.set(kCtrlA, ctrl);
                rig.set(kCtrlB, 1.0f - ctrl);
                rig.set(kMix, mix);
                rig.set(kPhase, ctrl);
                rig.setOption(kCount, 8);
                rig.set(kDetune, 1.0f);
                rig.set(kWidth, 1.0f);
                rig.setOption(kWave, mode * 7);
                rig.set(kKey, mix);
                rig.set(kAnticlick, ctrl);
                auto* osc = static_cast<ModuleOscillator*>(rig.engine().module(APlugin::kOsc1));
                double voicePeak = 0.0;
                bool finite = true;
                for (int note = 0; note < 128; note += 3) {
                    rig.noteOn(note, 127);
                    for (int b = 0; b < 3; ++b) {
                        rig.render(256);
                        for (int v = 0; v < 17; ++v) {
                            const BufferPair p = static_cast<VoiceOscillator*>(osc->getVoice(v))->output();
                            std::span<const float> l(p.left, 256), r(p.right, 256);
                            finite = finite && allFinite(l) && allFinite(r);
                            voicePeak = std::max({voicePeak, peak(l), peak(r)});
                        }
                    }
                    if (note >= 12) rig.noteOff(note - 12);
                }
                const std::string what = "mode " + std::to_string(mode) + " ctrl " + std::to_string(ctrl) +
                                         " mix " + std::to_string(mix);
                EXPECT_TRUE(finite) << what;
                EXPECT_LT(voicePeak, 4.0) << what;  // nine sub-voices: gains sum to about 3.2
                EXPECT_TRUE(allFinite(rig.left)) << what;
                EXPECT_EQ(countSubnormals(rig.left), 0u) << what;
                EXPECT_GT(rms(rig.left), 1e-4) << what;
            }
        }
    }
}

TEST(GeneratorAll, PitchedModesKeepTheirPitchAndSanityAtOtherRates) {
    // The tables and filters are tuned for 44100 Hz and scaled by the rate; at 22050 Hz the
    // noise filter's coefficient reaches its limit at the top notes.
    for (float rate : {22050.0f, 96000.0f}) {
        for (int mode : {kNoise, kFm, kAmSync, kSawPwm, kHardFm, kVowel}) {
            SoundRig rig(rate, 200);
            rig.dryOutput();
            rig.noDrift();
            rig.setOption(kType, mode);
            rig.set(kCtrlA, 0.0f);
            rig.set(kCtrlB, 1.0f);
            for (int note = 0; note < 128; note += 6) {
                rig.noteOn(note, 127);
                rig.render(400);
                rig.noteOff(note);
            }
            const std::string what = std::to_string(mode) + " @ " + std::to_string(rate);
            EXPECT_TRUE(allFinite(rig.left)) << what;
            EXPECT_LT(peak(rig.left), 8.0) << what;
            EXPECT_EQ(countSubnormals(rig.left), 0u) << what;
        }
        // FM without modulation plays the note at any rate.
        ModeRig r(kFm, rate);
        auto x = r.play(57, int(rate / 2));
        EXPECT_NEAR(dominantFrequency(x, rate, 100, 1000), 220.0, 0.05) << rate;
    }
}

TEST(GeneratorAll, IdenticalInputGivesIdenticalOutput) {
    for (int mode : {kNoise, kFm, kAmSync, kSawPwm, kHardFm, kVowel}) {
        auto run = [mode] {
            SoundRig rig(44100.0f, 300);
            rig.setOption(kType, mode);
            rig.setOption(kCount, 3);
            rig.set(kCtrlA, 0.35f);
            rig.set(kCtrlB, 0.6f);
            rig.set(kMix, 0.3f);
            for (int n : {48, 55, 64}) rig.noteOn(n, 90);
            rig.render(6000);
            rig.noteOff(55);
            rig.noteOn(67, 70, 100);
            rig.set(kCtrlA, 0.8f);
            rig.render(6000);
            return rig.left;
        };
        const auto a = run(), b = run();
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << mode;
        EXPECT_GT(rms(a), 0.005) << mode;
    }
}

TEST(GeneratorAll, ModeChangesSwitchTheOutputAtTheNextBlock) {
    ModeRig r(kFm);
    r.noteOn(57);
    r.capture(2048);
    for (int mode : {kNoise, kAmSync, kSawPwm, kHardFm, kVowel, kClassic, kFm}) {
        r.setOption(kType, mode);
        auto x = r.capture(1024);
        EXPECT_GT(rms(x), 0.01) << mode;
        EXPECT_EQ(r.osc()->params.mode, mode);
        // The matrix sources and the mixer's buses read the current mode's pair (Noise: the
        // filtered "osc L" and "osc R").
        for (int v = 0; v < 17; ++v) {
            const BufferPair p = r.voice(v)->output();
            EXPECT_EQ(r.osc()->getVoiceOutputs(0)[v], p.left);
            EXPECT_EQ(r.osc()->getBusOutputs(0)[v].right, p.right);
            if (mode == kNoise) {
                EXPECT_EQ(p.left, r.voice(v)->oscL);
            }
        }
    }
}

// The voices of an oscillator render one after another through one scratch pool, and the mixer
// and the matrix read their outputs only after the last one: in every mode each voice's output
// pair must be its own and lie outside the pool, or a later voice overwrites an earlier one's.
TEST(GeneratorAll, EveryVoiceOutputsOutsideTheSharedPool) {
    ModeRig r(kFm);
    for (int mode : {kClassic, kNoise, kFm, kAmSync, kSawPwm, kHardFm, kVowel}) {
        r.setOption(kType, mode);
        r.capture(512);
        std::set<const float*> seen;
        for (int v = 0; v < 17; ++v) {
            const VoiceOscillator* voice = r.voice(v);
            const BufferPair p = voice->output();
            EXPECT_TRUE(seen.insert(p.left).second && seen.insert(p.right).second) << mode << " voice " << v;
            for (const float* b : {p.left, p.right}) {
                const bool inPool = b >= voice->generatorPool && b < voice->generatorPool + voice->generatorPoolFloats;
                EXPECT_FALSE(inPool) << mode << " voice " << v;
            }
            EXPECT_EQ(voice->generatorPool, r.voice(0)->generatorPool) << v;
        }
    }
}

TEST(GeneratorAll, ArenaHoldsEveryVoiceBufferAtAnyBlockSizeAndRate) {
    for (int block : {1, 33, 512, 8192})
        for (float rate : {44100.0f, 192000.0f}) {
            SoundRig rig(rate, block);
            EXPECT_FALSE(rig.engine().context.allocationFailed()) << block << " @ " << rate;
            EXPECT_LE(rig.engine().context.peakBytes, rig.engine().context.arenaSize);
        }
}

// The seven generators of every voice of an oscillator share one pool of block buffers, so
// whatever one mode or voice leaves there is what the next finds. Poisoning the pool and the
// voices' output pairs after every block (NaN, as no
// generator ever leaves it) must not change a single output bit: no generator reads a block
// buffer before writing it within the block. Modes change every other block while notes are
// held, struck and released, at two block sizes.
TEST(GeneratorAll, NoModeReadsWhatTheSharedPoolHeldBefore) {
    for (int block : {128, 300}) {
        auto run = [block](bool poison) {
            SoundRig rig(44100.0f, block);
            rig.setOption(kCount, 3);
            rig.set(kCtrlA, 0.35f);
            rig.set(kCtrlB, 0.6f);
            rig.set(kMix, 0.3f);
            rig.set(kAnticlick, 1.0f);
            auto* osc = static_cast<ModuleOscillator*>(rig.engine().module(APlugin::kOsc1));
            const int modes[] = {kClassic, kFm, kHardFm, kNoise, kVowel, kAmSync, kSawPwm, kHardFm, kClassic};
            for (int round = 0; round < 2; ++round)
                for (int k = 0; k < int(std::size(modes)); ++k) {
                    rig.setOption(kType, modes[k]);
                    if (k % 3 == 0) rig.noteOn(48 + 7 * k % 24, 90, block / 3);
                    if (k % 4 == 3) rig.noteOff(48 + 7 * (k - 3) % 24);
                    for (int b = 0; b < 2; ++b) {
                        rig.render(block);
                        if (!poison) continue;
                        for (int v = 0; v < 17; ++v) {
                            auto* voice = static_cast<VoiceOscillator*>(osc->getVoice(v));
                            EXPECT_GT(voice->generatorPoolFloats, 0);
                            std::fill(voice->generatorPool, voice->generatorPool + voice->generatorPoolFloats,
                                      std::numeric_limits<float>::quiet_NaN());
                            std::fill(voice->outLeft, voice->outLeft + block + 4,
                                      std::numeric_limits<float>::quiet_NaN());
                            std::fill(voice->outRight, voice->outRight + block + 4,
                                      std::numeric_limits<float>::quiet_NaN());
                        }
                    }
                }
            return rig.left;
        };
        const auto clean = run(false), poisoned = run(true);
        ASSERT_EQ(clean.size(), poisoned.size());
        EXPECT_GT(rms(clean), 0.005) << block;
        size_t differ = 0;
        for (size_t i = 0; i < clean.size(); ++i)
            differ += std::bit_cast<uint32_t>(clean[i]) != std::bit_cast<uint32_t>(poisoned[i]);
        EXPECT_EQ(differ, 0u) << block;
    }
}

// ---------------------------------------------------------------------------------------------
// Crossfades of a restarted sounding note

namespace {

// One generator alone on a small context, 9 sub-voices, fixed start phases, played block by
// block with its note starts given sample by sample.
struct CrossfadeRig {
    static constexpr int kBlock = 64, kUnison = 9;
    EngineContext c;
    PhaseBag bag{ModuleOscillator::kPoolA, ModuleOscillator::kPoolB, 18};
    TableReader::StartSlot slots[kUnison];
    std::unique_ptr<ClassicGenerator> classic;
    std::unique_ptr<FmGenerator> fm;
    int mode;
    float offsets[kUnison], left[kUnison], right[kUnison];
    int phaseMode = 2, wave = 30;

    explicit CrossfadeRig(int mode_) : mode(mode_) {
        c.sampleRate = 44100.0f;
        c.blockSize = kBlock;
        c.allocateArena();
        c.pitchTables = setupFinePitchTables(44100.0f);
        c.mixedTables = std::make_unique<MixedTables>();
        c.playMode = 4;
        c.polyphony = 16;
        for (int i = 0; i < kUnison; ++i) {
            offsets[i] = 0.13f * float(i - 4) + (i % 2 ? 12.0f : 0.0f);
            left[i] = 0.1f + 0.02f * float(i), right[i] = 0.3f - 0.02f * float(i);
        }
        if (mode == kClassic) {
            classic = std::make_unique<ClassicGenerator>();
            classic->context = &c;
            classic->setup(0, &bag, slots);
            classic->setBlockSize(kBlock);
        } else {
            fm = std::make_unique<FmGenerator>(mode == kHardFm ? 2 : 1);
            fm->context = &c;
            fm->wiring = {0, &bag, slots};
            fm->setBlockSize(kBlock);
        }
    }

    // One block: pitch in note numbers, controls constant; the stereo output appended to out.
    void render(float note, const int32_t* retrig, int mixType, float controlA, float mix, std::vector<float>& out) {
        std::vector<float> pitch(kBlock), a(kBlock, controlA), b(kBlock, 0.3f), m(kBlock, mix);
        std::vector<int32_t> shift(kBlock, 2 * int(0.3f * 4096.0f));
        for (int s = 0; s < kBlock; ++s)
            pitch[size_t(s)] = (note + 0.3f * float(std::sin(0.002 * double(c.renderedFrames + s)))) / 127.0f;
        const float* set = Wavetables::get().waveSet(wave);
        const float *outL = nullptr, *outR = nullptr;
        if (classic) {
            ClassicGenerator::Inputs in;
            in.mixType = mixType, in.pitch = pitch.data(), in.retrig = retrig, in.waveSet = set;
            in.unison = kUnison, in.pitchOffsets = offsets, in.leftGains = left, in.rightGains = right;
            in.phaseMode = 2, in.phaseValue = 0.7f;
            in.controlA = a.data(), in.ctrlBBuffI = shift.data(), in.wavetableMix = m.data();
            classic->render(kBlock, in);
            outL = classic->outLeft, outR = classic->outRight;
        } else {
            FmGenerator::Inputs in;
            in.pitch = pitch.data(), in.retrig = retrig, in.waveSet = set, in.wave = wave;
            in.unison = kUnison, in.pitchOffsets = offsets, in.leftGains = left, in.rightGains = right;
            in.phaseMode = phaseMode, in.phaseValue = 0.7f;
            in.controlA = a.data(), in.controlB = b.data(), in.wavetableMix = m.data();
            if (mode == kHardFm) fm->renderHardFm(kBlock, in);
            else fm->renderFm(kBlock, in);
            outL = fm->outLeft, outR = fm->outRight;
        }
        out.insert(out.end(), outL, outL + kBlock);
        out.insert(out.end(), outR, outR + kBlock);
        c.renderedFrames += kBlock;
    }
};

}  // namespace

// In analog phase mode a start of the sounding note keeps every reader's phase and leaves in each
// sub-voice's shared slot where the carrier stands: the sample of the start and the carrier's
// increment at its note (the modulators, controls B and A set, sound elsewhere). FM and HardFM
// (whose carrier runs at half its increment at the doubled rate), starts at the block's first
// sample and within it.
TEST(GeneratorFm, AnAnalogStartLeavesTheCarrierInTheSharedSlots) {
    constexpr int kBlock = CrossfadeRig::kBlock;
    for (int mode : {kFm, kHardFm})
        for (int at : {0, 23}) {
            CrossfadeRig rig(mode);
            rig.phaseMode = 1;
            const float note = 52.0f;
            std::vector<float> out;
            std::vector<int32_t> retrig(kBlock, 0);
            retrig[0] = 1;
            rig.render(note, retrig.data(), 0, 0.6f, 0.4f, out);
            for (int b = 0; b < 3; ++b) {
                std::fill(retrig.begin(), retrig.end(), 0);
                rig.render(note, retrig.data(), 0, 0.6f, 0.4f, out);
            }
            const int oversampling = mode == kHardFm ? 2 : 1;
            const int64_t startSample = rig.c.renderedFrames * oversampling + int64_t(at) * oversampling;
            std::fill(retrig.begin(), retrig.end(), 0);
            retrig[size_t(at)] = 1;
            rig.render(note, retrig.data(), 0, 0.6f, 0.4f, out);
            const std::string what = std::string(mode == kHardFm ? "HardFM" : "FM") + " start at " + std::to_string(at);
            for (int i = 0; i < CrossfadeRig::kUnison; ++i) {
                const TableReader::StartSlot& slot = rig.slots[i];
                EXPECT_EQ(slot.sample, startSample) << what << " sub-voice " << i;
                // The pitch's slow vibrato moves it by 0.3 semitones at most (2 %).
                const double carrier = noteHz(double(note) + double(rig.offsets[i])) * 4096.0 / 44100.0 /
                                       double(oversampling);
                EXPECT_NEAR(slot.increment / carrier, 1.0, 0.03) << what << " sub-voice " << i;
                EXPECT_GE(slot.phase, 0.0f);
                EXPECT_LT(slot.phase, 4096.0f);
            }
        }
}

// A note start on a sounding voice with anticlick on (a legato chord change, a retrigger) fades
// the old note out over 200 samples (at HardFM's doubled rate, 100 frames) while the new one
// starts. The lanes play that crossfade beside the new note; the per-sample readers are the
// reference. The reference gets a second note start a sample after the first and on every
// block's first samples while the crossfade runs: a reader that fades ignores a start, but a
// block with two starts stays on the per-sample readers. The lanes differ from them only as the
// lanes do anyway (the pitch ramped between control points, the new note's tables taken at its
// first control point), also where the per-sample readers carry one block of the crossfade on in
// the middle and hand it back: measured -66 to -84 dB from the restart on (the FM lanes' ramp
// alone is about -67 dB here). Without the crossfade (the old note cut at the start) the same
// comparison gives -1 to -9 dB. Every instruction set gives the lanes' output bit for bit.
TEST(GeneratorAll, ACrossfadeInTheLanesFollowsThePerSampleReaders) {
    constexpr int kBlock = CrossfadeRig::kBlock, kBlocks = 10, kRestartBlock = 3, kStart = 23;
    struct Case {
        const char* name;
        int mode, mixType;
        float controlA, mix;
        float restartNote = 55.0f;
    };
    const Case cases[] = {
        {"Classic saw", kClassic, ClassicGenerator::SawOnly, 0.0f, 0.0f},
        {"Classic saw, pulse and wave", kClassic, ClassicGenerator::SawPulseWave, 0.4f, 0.5f},
        // The old note's tables are the new one's: the lanes read the old note from them, the
        // notes between two levels premixed.
        {"Classic, the same note again", kClassic, ClassicGenerator::SawPulseWave, 0.4f, 0.5f, 48.0f},
        {"Classic wave", kClassic, ClassicGenerator::WaveOnly, 0.0f, 1.0f},
        {"FM", kFm, 0, 0.5f, 0.3f},
        {"FM, the same note again", kFm, 0, 0.5f, 0.3f, 48.0f},
        {"HardFM", kHardFm, 0, 0.6f, 0.4f},
        {"HardFM, the same note again", kHardFm, 0, 0.6f, 0.4f, 48.0f},
    };
    for (const Case& k : cases) {
        // Two notes: the first from silence (no crossfade), the second restarts the sounding one
        // a fifth up (or on the same note), with anticlick on.
        // kPerSample: the reference; kLanes: the lanes throughout; kHandOver: the lanes but for
        // one block in the middle of the crossfade, which the per-sample readers carry on and
        // hand back.
        enum Path { kPerSample, kLanes, kHandOver };
        auto play = [&](Path path) {
            CrossfadeRig rig(k.mode);
            std::vector<float> out;
            std::vector<int32_t> retrig(kBlock);
            // Well inside the crossfade: 200 samples at the reading rate, twice HardFM's.
            const int fadeEnd = kRestartBlock * kBlock + kStart + (k.mode == kHardFm ? 90 : 190);
            for (int b = 0; b < kBlocks; ++b) {
                const bool perSample = path == kPerSample || (path == kHandOver && b == kRestartBlock + 1);
                std::fill(retrig.begin(), retrig.end(), 0);
                if (b == 0) retrig[0] = 1;
                if (b == kRestartBlock) {
                    retrig[kStart] = 1;
                    if (perSample) retrig[kStart + 1] = 1;
                } else if (perSample && b > kRestartBlock && b * kBlock + 1 < fadeEnd) {
                    retrig[0] = retrig[1] = 1;
                }
                rig.c.anticlick = b >= kRestartBlock;
                rig.render(b < kRestartBlock ? 48.0f : k.restartNote, retrig.data(), k.mixType, k.controlA, k.mix, out);
            }
            return out;
        };
        const std::vector<float> perSample = play(kPerSample);
        std::vector<float> lanes;
        onEveryInstructionSet([&] {
            const std::vector<float> out = play(kLanes);
            if (lanes.empty()) lanes = out;
            size_t differ = 0;
            for (size_t i = 0; i < out.size(); ++i) differ += std::bit_cast<uint32_t>(out[i]) != std::bit_cast<uint32_t>(lanes[i]);
            EXPECT_EQ(differ, 0u) << k.name;
        });
        // From the restart block on: the crossfade and the blocks after it.
        const size_t from = size_t(2 * kBlock * kRestartBlock);
        auto fromRestart = [&](const std::vector<float>& x) { return std::span<const float>(x).subspan(from); };
        const std::vector<float> handOver = play(kHandOver);
        const double db = zelvo::test::differenceDb(fromRestart(lanes), fromRestart(perSample)),
                     handOverDb = zelvo::test::differenceDb(fromRestart(handOver), fromRestart(perSample));
        std::printf("%-28s lanes vs per-sample through the crossfade: %.1f dB, handed over mid-way %.1f dB\n", k.name, db,
                    handOverDb);
        EXPECT_LT(handOverDb, -60.0) << k.name << " handed over";
        EXPECT_TRUE(allFinite(handOver)) << k.name;
        const std::vector<float> a(lanes.begin() + 2 * kBlock * kRestartBlock, lanes.end());
        const std::vector<float> ref(perSample.begin() + 2 * kBlock * kRestartBlock, perSample.end());
        EXPECT_LT(db, -60.0) << k.name;
        EXPECT_GT(rms(ref), 0.01) << k.name;
        EXPECT_TRUE(allFinite(a)) << k.name;
    }
}

// HardFM's depth limit follows the depth pitch through the table's columns; the lanes work out
// one depth for all sub-voices of a vector where every one falls in the columns that give the
// first column's depth, and each sub-voice's own elsewhere. Notes (with a slow vibrato that
// crosses no note) whose sub-voices, spread over an octave, all fall in those columns, only the
// lower ones, and none; on a wave whose first columns hold 1, one whose first column alone does, and on
// the sine: the lanes stay with the per-sample readers (the reference: two note starts a block keep
// a block on them, and in analog phase mode a start of the sounding note changes nothing), and
// every instruction set gives the same bits. (Measured -62 to -101 dB.)
TEST(GeneratorHardFm, LanesFollowThePerSampleReadersThroughTheDepthColumns) {
    constexpr int kBlock = CrossfadeRig::kBlock, kBlocks = 16;
    for (int wave : {0, 30, 36})
        for (float note : {20.5f, 34.5f, 48.5f}) {
            auto play = [&](bool perSample) {
                CrossfadeRig rig(kHardFm);
                rig.phaseMode = 1;
                rig.wave = wave;
                std::vector<float> out;
                std::vector<int32_t> retrig(kBlock);
                for (int b = 0; b < kBlocks; ++b) {
                    std::fill(retrig.begin(), retrig.end(), 0);
                    if (b == 0 || perSample) retrig[0] = 1;
                    if (perSample) retrig[1] = 1;
                    rig.render(note, retrig.data(), 0, 0.6f, 0.4f, out);
                }
                return out;
            };
            const std::string what = "wave " + std::to_string(wave) + " note " + std::to_string(int(note)) + ".5";
            const std::vector<float> perSample = play(true);
            std::vector<float> lanes;
            onEveryInstructionSet([&] {
                const std::vector<float> out = play(false);
                if (lanes.empty()) lanes = out;
                size_t differ = 0;
                for (size_t i = 0; i < out.size(); ++i)
                    differ += std::bit_cast<uint32_t>(out[i]) != std::bit_cast<uint32_t>(lanes[i]);
                EXPECT_EQ(differ, 0u) << what;
            });
            // After the first blocks (the pitch glides to the note from 0).
            double diff = 0.0, energy = 0.0;
            for (size_t i = size_t(2 * kBlock * 4); i < lanes.size(); ++i) {
                diff += (double(lanes[i]) - perSample[i]) * (double(lanes[i]) - perSample[i]);
                energy += double(perSample[i]) * perSample[i];
            }
            const double db = 10.0 * std::log10(std::max(diff, 1e-30) / energy);
            std::printf("HardFM %-22s lanes vs per-sample: %.1f dB\n", what.c_str(), db);
            EXPECT_LT(db, -55.0) << what;
            EXPECT_GT(energy, 1e-3) << what;
            EXPECT_TRUE(allFinite(lanes)) << what;
        }
}
