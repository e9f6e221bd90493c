// The first chord after activation against the blocks after it: what the engine could do ahead
// (memory its effects' lines reach first) is done when it is prepared, not in that block.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "SoundRig.h"
#include "bench/PatchArgs.h"

namespace {

long threadMinorFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// A fresh engine with the patch set, its first block holding a 16-note chord: the minor page
// faults of that block. Another engine played the same first, so that the code and the shared
// tables are mapped and only this engine's own first touches are counted.
long firstChordFaults(const char* patch, float rate, int block) {
    const auto settings = patchargs::read(patchargs::path(patch));
    EXPECT_FALSE(settings.empty()) << patch;
    auto play = [&](SoundRig& rig) {
        for (const auto& [index, value] : settings) rig.set(index, value);
        rig.engine().rebuildMatrixNow();
        rig.left.reserve(size_t(64 * block));
        rig.right.reserve(size_t(64 * block));
        for (int k = 0; k < 16; ++k) rig.noteOn(36 + 3 * k, 127);
    };
    SoundRig earlier(rate, block);
    play(earlier);
    earlier.render(32 * block);
    SoundRig rig(rate, block);
    play(rig);
    const long before = threadMinorFaults();
    rig.render(block);
    return threadMinorFaults() - before;
}

}  // namespace

// Each effect line the first block writes or reads was a page fault of its own there (78 in all
// with every effect on at 48 kHz, 99 at 44.1 kHz in 512-frame blocks).
TEST(FirstChord, TheEffectLinesItReachesAreResidentBeforeIt) {
    for (const char* patch : {"ladder-fx", "heavy"})
        for (auto [rate, block] : {std::pair{44100.0f, 512}, std::pair{48000.0f, 128}})
            EXPECT_LE(firstChordFaults(patch, rate, block), 8) << patch << " at " << rate << " Hz, " << block;
}
