// Voice stealing on a patch with fewer voices than notes: the stolen voice's old sound fades out
// over a few milliseconds instead of jumping to the new note within one sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "SoundRig.h"
#include "core/ParameterTable.h"

namespace {

// The init saw as a pad on four voices: a slow attack, a long release (old notes still sound at
// every chord change), the filter half closed and opened by its envelope at every note.
struct StealRig {
    SoundRig rig;
    StealRig() {
        rig.dryOutput();
        rig.noDrift();
        rig.setOption(parameterIndex("poly"), 3);   // 4 voices
        rig.set(parameterIndex("env1_att"), 0.3f);
        rig.set(parameterIndex("env1_rel"), 0.6f);
        rig.set(parameterIndex("flt1_cut"), 0.5f);
        rig.engine().rebuildMatrixNow();
    }
};

// The largest change from one sample to the next in [from, to), both channels.
double largestStep(const SoundRig& r, size_t from, size_t to) {
    double step = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < r.left.size(); ++i)
        step = std::max({step, double(std::fabs(r.left[i] - r.left[i - 1])), double(std::fabs(r.right[i] - r.right[i - 1]))});
    return step;
}

}  // namespace

TEST(StealFade, ChordChangesOnFourVoicesHaveNoStep) {
    StealRig s;
    SoundRig& rig = s.rig;
    // Four-note chords half a second apart; every change hands four releasing voices to the
    // new chord. The changes fall inside blocks (offset 100), the first one also at a block start.
    const std::vector<std::vector<int>> chords = {{48, 55, 64, 71}, {53, 57, 60, 65}, {55, 59, 62, 67}, {57, 60, 64, 69}, {52, 59, 64, 67}};
    const int chordFrames = 22050;   // 0.5 s
    std::vector<size_t> changes;
    for (size_t c = 0; c < chords.size(); ++c) {
        const int offset = c == 1 ? 0 : 100;
        if (c > 0)
            for (int key : chords[c - 1]) rig.noteOff(key, offset);
        for (int key : chords[c]) rig.noteOn(key, 100, offset);
        changes.push_back(rig.left.size() + size_t(offset));
        rig.render(chordFrames);
    }
    rig.render(4410);
    ASSERT_TRUE(std::all_of(rig.left.begin(), rig.left.end(), [](float x) { return std::isfinite(x); }));
    for (size_t c = 1; c < changes.size(); ++c) {
        const size_t at = changes[c];
        // The signal's normal sample-to-sample change: the 0.1 s before the change, where four
        // held voices sound.
        const double normal = largestStep(rig, at - 4410, at);
        ASSERT_GT(normal, 1e-4) << "chord " << c << " is audible";
        // The 10 ms from the change on, where the stolen voices take their new notes.
        const double around = largestStep(rig, at - 2, at + 441);
        EXPECT_LE(around, normal) << "chord change " << c << " at sample " << at << ": a step of " << around
                                         << " against " << normal << " before it";
    }
}

TEST(StealFade, VoicesStolenBeforeTheySoundedAreLeftAlone) {
    // Six notes at once on four idle voices: the last voice is handed on twice before it ever
    // sounded (ties go to the later voice), so the render is that of the four notes that keep the
    // voices, sample for sample: there was no old sound to fade.
    StealRig a;
    StealRig b;
    for (int key : {48, 55, 64, 71, 74, 76}) a.rig.noteOn(key, 100, 37);
    for (int key : {48, 55, 64, 76}) b.rig.noteOn(key, 100, 37);
    a.rig.render(2048);
    b.rig.render(2048);
    ASSERT_EQ(a.rig.left.size(), b.rig.left.size());
    for (size_t i = 0; i < a.rig.left.size(); ++i) {
        ASSERT_EQ(a.rig.left[i], b.rig.left[i]) << "sample " << i;
        ASSERT_EQ(a.rig.right[i], b.rig.right[i]) << "sample " << i;
    }
}
