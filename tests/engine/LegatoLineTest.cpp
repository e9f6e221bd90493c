// A mono line played legato (each note pressed before the last is let go) glides from note to note:
// the pitch moves, the wave goes on, and nothing steps. Measured with the factory library's click
// probe (support/SignalAnalysis.h): the largest sample-to-sample jump within 3 ms of each note
// change against the line's own jumps.
//
// The line runs through a low-pass at 0.45, as a bass does. The probe hears a step larger than the
// wave's own edges (the clicks listeners report, 10 to 27 dB above them); a slip of the phase, which
// makes one more edge of the usual size, stays under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "EngineHarness.h"
#include "core/ParameterTable.h"
#include "support/SignalAnalysis.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kWarmUpFrames = 8192;  // the smoothers settle in it
constexpr int kEvery = 12000;        // samples from one note to the next (0.25 s)
constexpr int kOverlap = 480;        // the next note comes 10 ms before the last one ends

// C2 G2 F2 C2 Eb2 F2 C3 Bb2: no key twice in a row, so every note change is a legato change.
const int kKeys[] = {36, 43, 41, 36, 39, 41, 48, 46};

struct LineRender {
    std::vector<float> left, right;
    std::vector<int> starts;   // samples
    int lastEnd = 0;           // sample of the last note's end
};

// The init patch in mono_1 (portamento, envelopes retriggered at every note) with the changes, the
// line rendered in blocks of `block` frames.
LineRender renderLine(int block, const std::vector<std::pair<const char*, float>>& changes) {
    EngineHarness h(kRate, block);
    for (int i = 0; i < kParameterCount; ++i) h.setParameter(i, parameterDefinition(i).initialValue());
    h.setParameter(parameterIndex("mode"), EngineHarness::option(0));
    for (const auto& [name, value] : changes) h.setParameter(parameterIndex(name), value);
    h.engine().rebuildMatrixNow();
    for (int done = 0; done < kWarmUpFrames; done += block) h.render(block);

    struct Event {
        int frame, key;
        bool on;
    };
    std::vector<Event> events;
    LineRender out;
    const int first = 1000, count = int(std::size(kKeys));
    for (int k = 0; k < count; ++k) {
        const int on = first + k * kEvery, off = on + kEvery + kOverlap;
        events.push_back({on, kKeys[k], true});
        events.push_back({off, kKeys[k], false});
        out.starts.push_back(on);
        out.lastEnd = off;
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
    const int total = out.lastEnd + 4800;
    size_t next = 0;
    for (int frame = 0; frame < total; frame += block) {
        h.beginBlock();
        for (; next < events.size() && events[next].frame < frame + block; ++next) {
            const Event& e = events[next];
            if (e.on) h.noteOn(e.frame - frame, e.key, 100);
            else h.noteOff(e.frame - frame, e.key);
        }
        h.render(block);
        out.left.insert(out.left.end(), h.left.begin(), h.left.begin() + block);
        out.right.insert(out.right.end(), h.right.begin(), h.right.begin() + block);
    }
    return out;
}

double stepDb(const LineRender& r) {
    return zelvo::test::stepAtNoteChangesDb(r.left, r.right, kRate, r.starts, r.lastEnd);
}

const float kClassic = EngineHarness::option(0), kSawPwm = EngineHarness::option(4);
const float kNoTarget = EngineHarness::option(0);

// The line's patch: a generator, a glide time and the low-pass, with env3 (which the init patch
// routes to cutoff 1) taken off the cutoff unless filterEnvelope is set.
std::vector<std::pair<const char*, float>> linePatch(float type, float controlA, float glide, bool filterEnvelope) {
    std::vector<std::pair<const char*, float>> p = {{"osc1_type", type},   {"osc1_ctrlA", controlA},
                                                    {"osc1_ctrlB", 0.45f}, {"glide", glide},
                                                    {"flt1_cut", 0.45f}};
    if (!filterEnvelope) p.push_back({"env3_target1", kNoTarget});
    return p;
}

}  // namespace

// Every generator glides without a step, whatever the glide time and the block size: SawPwm at the
// factors 1 and 4 as the Classic saw.
TEST(LegatoLine, GlidesFromNoteToNoteWithoutAStep) {
    struct Generator {
        const char* name;
        float type, controlA;
    };
    const Generator generators[] = {{"Classic", kClassic, 0.0f}, {"SawPwm factor 1", kSawPwm, 0.0f}, {"SawPwm factor 4", kSawPwm, 1.0f}};
    for (const Generator& g : generators)
        for (float glide : {0.1f, 0.25f, 0.3f, 0.4f})
            for (int block : {64, 1024}) {
                const LineRender r = renderLine(block, linePatch(g.type, g.controlA, glide, false));
                ASSERT_GT(zelvo::test::rms(r.left), 1e-2) << "a silent line proves nothing";
                const double db = stepDb(r);
                std::printf("%-16s glide %.2f block %4d: step %+.1f dB\n", g.name, glide, block, db);
                EXPECT_LE(db, 3.0) << g.name << ", glide " << glide << ", block " << block;
            }
}

// The probe hears a step where there is one: env3 on the cutoff, with its attack of 0 (one sample,
// as every envelope time of 0 lasts), opens the low-pass in one sample at every retriggered note,
// whichever the generator. This, not the generator, is the step a patch like this plays at its
// note changes; a few milliseconds of attack smooth it.
TEST(LegatoLine, AFilterEnvelopeWithoutAttackStepsAtEveryNoteChange) {
    for (float type : {kClassic, kSawPwm}) {
        const LineRender snap = renderLine(64, linePatch(type, 0.0f, 0.1f, true));
        std::vector<std::pair<const char*, float>> smooth = linePatch(type, 0.0f, 0.1f, true);
        smooth.push_back({"env3_att", 0.02f});
        const double snapDb = stepDb(snap), smoothDb = stepDb(renderLine(64, smooth));
        std::printf("generator %.4f: attack 0 %+.1f dB, attack 0.02 %+.1f dB\n", double(type), snapDb, smoothDb);
        EXPECT_GT(snapDb, 6.0) << "type " << type;
        EXPECT_LE(smoothDb, 3.0) << "type " << type;
    }
}
