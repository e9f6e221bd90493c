/*
 * Builds short MIDI phrases, plays them through a new engine and reduces the audio to numbers. The
 * phrase builders list events voice by voice rather than in time order, and render() sorts its own
 * copy before feeding the engine block by block. The resulting Stereo carries the samples and what
 * the voices did, and the measuring functions read a span of it without changing it. Nothing is
 * kept between calls, so phrases and renders can be made in any order.
 */
#include "tools/factorygen/Audition.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "core/ParameterTable.h"
#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"
#include "tools/factorygen/SoundMeasures.h"

namespace audition {

namespace {

// Rounds to the nearest frame instead of cutting off, so a time that floating-point addition
// leaves just short of a frame still lands on it: 1.5 s gives frame 72000.
int frameAt(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

}  // namespace

Phrase standardPhrase(int velocity) {
    Phrase p;
    const uint8_t v = static_cast<uint8_t>(velocity);
    for (int key : {48, 51, 55, 58}) p.events.push_back({0, 0x90, uint8_t(key), v});
    for (int key : {48, 51, 55, 58}) p.events.push_back({frameAt(1.5), 0x80, uint8_t(key), 0});
    const int melody[] = {60, 63, 67, 70, 72, 70, 67, 63};
    double t = 1.75;
    for (int key : melody) {
        p.events.push_back({frameAt(t), 0x90, uint8_t(key), v});
        // Legato: each note ends just after the next begins, so mono patches glide.
        p.events.push_back({frameAt(t + 0.27), 0x80, uint8_t(key), 0});
        t += 0.25;
    }
    // After eight steps t is 3.75, so the render lasts 4.75 s, or 228000 frames. The last key is
    // released at 3.77 s, which leaves 0.98 s of tail after it.
    p.frames = frameAt(t + 1.0);
    return p;
}

Phrase chord(const std::vector<int>& keys, int velocity, double seconds, double tail, int wheel) {
    Phrase p;
    // Controller 1 goes in ahead of the notes that share frame 0, and the stable sort in render()
    // keeps it there, so the chord starts with the wheel already set.
    if (wheel >= 0) p.events.push_back({0, 0xB0, 1, uint8_t(wheel)});
    for (int key : keys) p.events.push_back({0, 0x90, uint8_t(key), uint8_t(velocity)});
    for (int key : keys) p.events.push_back({frameAt(seconds), 0x80, uint8_t(key), 0});
    p.frames = frameAt(seconds + tail);
    return p;
}

Phrase settingsProbe() {
    Phrase p;
    p.events.push_back({0, 0xB0, 1, 90});
    // Five notes: more than the init patch's four voices, so the polyphony is heard.
    for (int key : {48, 55, 60, 63, 67}) p.events.push_back({0, 0x90, uint8_t(key), 100});
    for (int key : {48, 55, 60, 63, 67}) p.events.push_back({frameAt(0.6), 0x80, uint8_t(key), 0});
    const int melody[] = {60, 67, 63, 70};
    double t = 0.65;
    for (int key : melody) {
        p.events.push_back({frameAt(t), 0x90, uint8_t(key), 90});
        p.events.push_back({frameAt(t + 0.22), 0x80, uint8_t(key), 0});
        t += 0.2;
    }
    // The melody starts at 0.65 s, 0.05 s after the chord's release, and t ends at 1.45, which
    // gives 1.95 s or 93600 frames.
    p.frames = frameAt(t + 0.5);
    return p;
}

namespace {

// Times are in seconds. every is the step from one start to the next: a length above it overlaps
// the notes, one below it leaves a gap, and a step of 0 makes a chord.
struct Line {
    std::vector<int> keys;   // played one after another
    double start, every, length;
};

// Each line runs on its own clock, so lines may overlap in time. The render length comes from
// seconds alone: an event at or after that point is never played, so the caller must leave room
// for the releases.
Phrase play(const std::vector<Line>& lines, int velocity, int wheel, double seconds) {
    Phrase p;
    if (wheel >= 0) p.events.push_back({0, 0xB0, 1, uint8_t(wheel)});
    for (const Line& line : lines) {
        double t = line.start;
        for (int key : line.keys) {
            p.events.push_back({frameAt(t), 0x90, uint8_t(key), uint8_t(velocity)});
            p.events.push_back({frameAt(t + line.length), 0x80, uint8_t(key), 0});
            t += line.every;
        }
    }
    p.frames = frameAt(seconds);
    return p;
}

// A chord: every key at start, all held for length.
Line held(std::vector<int> keys, double length) {
    Line line{std::move(keys), 0.0, 0.0, length};
    return line;
}

}  // namespace

// Note lengths in the melodic lines stay below their step, so a repeated key (the drum hits, the
// first two bass notes) is released before it starts again. In the fallback phrase the chord's
// release and the first melody note both fall on frame 48000; the chord's line comes first, so its
// releases are sent first.
Phrase categoryPhrase(const std::string& category, int wheel) {
    constexpr double kSeconds = 6.0;
    std::vector<Line> lines;
    if (category == "Drums") lines = {{{60, 60, 60, 60, 60, 60, 60, 60}, 0.0, 0.25, 0.1}};
    else if (category == "Bass") lines = {{{36, 36, 43, 41, 36, 39, 41, 48}, 0.0, 0.25, 0.23}};
    else if (category == "Lead") lines = {{{60, 62, 64, 67, 65, 64, 62, 72}, 0.0, 0.3, 0.29}};
    else if (category == "Pluck") lines = {{{60, 64, 67, 72, 67, 64, 62, 60}, 0.0, 0.25, 0.21}};
    else if (category == "Pad") lines = {held({48, 52, 55, 59}, 3.0)};
    else if (category == "Arpeggio") lines = {held({48, 52, 55, 60}, 3.0)};
    else if (category == "FX") lines = {held({60}, 3.0)};
    else lines = {held({60, 64, 67}, 1.0), {{72, 71, 67, 64}, 1.0, 0.25, 0.24}};
    return play(lines, 100, wheel, kSeconds);
}

Phrase velocityNote(const std::string& category, int velocity) {
    const int key = category == "Bass" ? 36 : category == "Pad" || category == "Arpeggio" ? 55 : 60;
    return play({held({key}, 1.0)}, velocity, -1, 1.5);
}

Phrase velocityProbe(int velocity) { return chord({48, 55, 60}, velocity, 0.6, 0.3); }
Phrase wheelProbe(int wheel) { return chord({48, 55, 60}, 100, 0.8, 0.3, wheel); }

std::vector<int> sixNoteChord() { return {48, 55, 60, 63, 67, 70}; }

// Sets up the engine and loads the patch, runs a few silent blocks, then alternates between
// queuing a block's events and processing that block. What the voices hold and which notes they
// started is read after each process call, because it describes the block just made.
Stereo render(const float* values, const Phrase& phrase) {
    auto engine = std::make_unique<APlugin>();
    // A held clock: what depends on the time between notes depends on the phrase alone.
    engine->context.clock.stamp(0.0f);
    engine->setSampleRateAndBlockSize(kRate, kBlock);
    engine->prepare();
    engine->context.tempo = 120.0f;
    engine->rates.tempo = 120.0f;
    // The values taken as the plug-in takes a loaded preset, so that the first note meets the patch
    // itself and not the init patch gliding towards it.
    engine->takePatch(values);

    Stereo out;
    out.left.assign(static_cast<size_t>(phrase.frames), 0.0f);
    out.right.assign(static_cast<size_t>(phrase.frames), 0.0f);
    std::vector<PhraseEvent> events = phrase.events;
    // Needed because the builders push a note's release before the next note's start even when it
    // falls later: in the standard phrase the release at 2.02 s precedes the start at 2.00 s. The
    // loop below stops at the first event beyond its block, so an unsorted list would delay
    // events. Stability keeps the pushed order within one frame.
    std::stable_sort(events.begin(), events.end(), [](const PhraseEvent& a, const PhraseEvent& b) { return a.frame < b.frame; });
    size_t next = 0;
    // A moment with no notes first, as a host runs an instance before it plays, so the first
    // note meets the settled parameters.
    std::vector<float> scratchL(kBlock), scratchR(kBlock);
    // Four blocks are 1024 frames, about 21 ms. They go to scratch buffers, so frame 0 of the
    // output is still the start of the phrase.
    for (int i = 0; i < 4; ++i) {
        engine->midi()->resetBlockEvents();
        engine->process(scratchL.data(), scratchR.data(), kBlock);
    }
    ModuleMidi* midi = engine->midi();
    for (int first = 0; first < phrase.frames; first += kBlock) {
        // The last block may be shorter: 228000 frames make 890 full blocks and one of 160.
        const int n = std::min(kBlock, phrase.frames - first);
        midi->resetBlockEvents();
        for (; next < events.size() && events[next].frame < first + n; ++next) {
            const PhraseEvent& e = events[next];
            // Events are placed to the frame: one at 72000 falls in the block starting at 71936,
            // at offset 64. Earlier blocks have consumed all earlier events, so the clamp matters
            // only for a negative frame.
            const int offset = std::max(0, e.frame - first);
            switch (e.status & 0xF0) {
                case 0x90: engine->noteOn(offset, e.data1, e.data2); break;
                case 0x80: engine->noteOff(offset, e.data1); break;
                case 0xB0:
                    // The controller number is passed counting from zero, so controller 1 goes in
                    // as 0. The wheel is also written as a normalised parameter, 90 becoming about
                    // 0.709, and that write carries no offset within the block.
                    engine->controlChange(e.data2, offset, 0.0f, engine->extControl(), e.data1 - 1);
                    if (e.data1 == 1) engine->setParameter(P::mod_wheel, float(e.data2) / 127.0f);
                    break;
                default: break;
            }
        }
        engine->process(out.left.data() + first, out.right.data() + first, n);
        // Counts keys rather than voices: two voices holding the same key add one to distinct.
        int voiced[128] = {};
        int distinct = 0;
        for (int v = 0; v < 16; ++v) {
            const int key = midi->poly().keyOf(v);
            if (key >= 0 && key < 128 && voiced[key]++ == 0) ++distinct;
        }
        out.mostKeysVoiced = std::max(out.mostKeysVoiced, distinct);
        // Note starts of the block, as the voices saw them.
        const bool poly = engine->context.playMode > 3;
        // Play modes above 3 are read from voices 0 to 15, the others from slot 16 alone.
        for (int v = poly ? 0 : 16; v < (poly ? 16 : 17); ++v) {
            const int32_t* mask = midi->eventMasks[v];
            const float* pitch = midi->pitchBuffers[v];
            if (!mask || !pitch) continue;
            for (int i = 0; i < n; ++i)
                if (mask[i] != 0 && mask[i] != 0x70 && (mask[i] & 1))
                    out.noteStarts.push_back(static_cast<int>(std::lround(pitch[i] * 127.0f)));
        }
    }
    return out;
}

Measures measure(const Stereo& s, int from, int to) {
    Measures m;
    const int size = static_cast<int>(s.left.size());
    // Bounds are forced into the render, and an empty span returns the defaults: -200 dB, centroid
    // 0.
    if (to < 0 || to > size) to = size;
    from = std::clamp(from, 0, to);
    const int n = to - from;
    if (n <= 0) return m;
    double sum = 0.0, sumSq = 0.0, peak = 0.0;
    for (int i = from; i < to; ++i)
        for (float x : {s.left[size_t(i)], s.right[size_t(i)]}) {
            // A NaN or infinity is flagged and kept out of the sums, since a single one would
            // spoil the mean and the RMS.
            if (!std::isfinite(x)) {
                m.finite = false;
                continue;
            }
            sum += x;
            sumSq += double(x) * x;
            peak = std::max(peak, double(std::fabs(x)));
        }
    m.dc = sum / (2.0 * n);
    const double rms = std::sqrt(sumSq / (2.0 * n));
    // The logarithm of zero is minus infinity, so silence reports -200 instead. A steady 0.5 gives
    // about -6.02 dB.
    m.rmsDb = rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
    m.peakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -200.0;
    // Spectral centroid: power spectra of 2048-sample Hann windows, hopped by 2048 and summed.
    constexpr int kN = 2048;
    std::vector<double> power(kN / 2, 0.0);
    std::vector<std::complex<double>> buf(kN);
    // Only whole windows count: 48000 samples give 23 and leave the last 896 out. A span under
    // 2048 samples has none, and its centroid stays 0.
    for (int start = from; start + kN <= to; start += kN) {
        for (int i = 0; i < kN; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kN);
            buf[size_t(i)] = (s.left[size_t(start + i)] + s.right[size_t(start + i)]) * w;
        }
        fft(buf);
        for (int k = 1; k < kN / 2; ++k) power[size_t(k)] += std::norm(buf[size_t(k)]);
    }
    double weighted = 0.0, total = 0.0;
    for (int k = 1; k < kN / 2; ++k) {
        // Bins are 48000 / 2048 = 23.4375 Hz apart, so bin 43 stands for about 1008 Hz. Bin 0, the
        // constant part, is left out of both sums.
        weighted += power[size_t(k)] * k * kRate / kN;
        total += power[size_t(k)];
    }
    m.centroidHz = total > 0.0 ? weighted / total : 0.0;
    return m;
}

// Takes the mean square of each whole window, finds the loudest, then averages those close enough
// to it, so rests and tails don't lower the result. A silent span, or one shorter than a window,
// gives -200.
double playingLoudnessDb(const Stereo& s, int from, int to) {
    const int size = static_cast<int>(s.left.size());
    if (to < 0 || to > size) to = size;
    constexpr int kWindow = 2205;   // 50 ms
    std::vector<double> energies;
    for (int start = std::max(0, from); start + kWindow <= to; start += kWindow) {
        double e = 0.0;
        for (int i = start; i < start + kWindow; ++i) {
            const double l = s.left[size_t(i)], r = s.right[size_t(i)];
            if (std::isfinite(l) && std::isfinite(r)) e += l * l + r * r;
        }
        energies.push_back(e / (2.0 * kWindow));
    }
    if (energies.empty()) return -200.0;
    const double loudest = *std::max_element(energies.begin(), energies.end());
    if (!(loudest > 0.0)) return -200.0;
    // These are energies, so a factor of 1e-3 is 30 dB. With 0.1, 0.05 and 0.00005 the limit is
    // 0.0001: the third is dropped and the mean 0.075 gives about -11.2 dB.
    double sum = 0.0;
    int count = 0;
    for (double e : energies)
        if (e >= loudest * 1e-3) sum += e, ++count;
    // count is at least 1, since the loudest window passes its own limit. The factor is 10, not
    // 20, because the values are already squared.
    return 10.0 * std::log10(sum / count);
}

}  // namespace audition
