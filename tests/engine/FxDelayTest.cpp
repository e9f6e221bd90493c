// The delay on signals: synchronised and free times, clamping, feedback decay, ping-pong,
// width, the wet law, the tone filter, the skip test, tail clearing and rate independence.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "FxTestRig.h"
#include "engine/modules/ModuleFxDelay.h"
#include "support/SignalAnalysis.h"

using namespace zelvo::test;
using namespace fxtest;
using D = ModuleFxDelay;

namespace {

const std::vector<int> kDelaySlots = {271, 272, 267, 268, 269, 270, 274, 273, 276, 275, 277, 278, 709};
constexpr int kWetOption = 137;  // Del_DryWet

struct DelayRig : FxRig<D> {
    explicit DelayRig(float rate = 44100.0f, int block = 256) : FxRig<D>(kDelaySlots, rate, block) {
        // Free times, no ping-pong, one repeat, no LFO, neutral tone, sides kept, delayed only.
        set(D::kPingPong, 0.0f);
        set(D::kSync, 0.0f);
        set(D::kTimeLeft, 0.1f);
        set(D::kTimeRight, 0.1f);
        set(D::kFeedback, 0.0f);
        set(D::kRate, 0.2f);
        set(D::kModulate, 0.0f);
        set(D::kWide, 1.0f);
        set(D::kColor, 0.5f);
        set(D::kWet, 1.0f);
        set(D::kMute, 0.0f);
    }
    void tempo(float bpm) { context.tempo = bpm; }
};

// Level of the repeat that starts near sample `at`: the signed sum over a short window, which
// the tone filter's smearing of an impulse leaves unchanged (its gain is 1 in the passband).
float repeatAt(const std::vector<float>& x, long at) {
    float sum = 0.0f;
    for (long i = std::max(0L, at - 3); i < std::min(long(x.size()), at + 8); ++i) sum += x[size_t(i)];
    return std::fabs(sum);
}

// The levels of the first `count` repeats of an impulse delayed by `period` samples.
std::vector<float> repeats(const std::vector<float>& x, long period, int count) {
    std::vector<float> out;
    for (int k = 1; k <= count; ++k) out.push_back(repeatAt(x, k * period));
    return out;
}

}  // namespace

TEST(FxDelay, DelayTimesFollowTempoOrSeconds) {
    struct Case {
        const char* what;
        int sync;
        int note;        // with sync
        float tempo;     // beats per minute
        float timeValue; // without sync: seconds
        double seconds;  // expected delay
    };
    const Case cases[] = {
        {"1/4 at 120", 1, 10, 120.0f, 0.0f, 0.5},
        {"1/8 at 120", 1, 7, 120.0f, 0.0f, 0.25},
        {"3/16 at 90", 1, 9, 90.0f, 0.0f, 0.5},
        {"1/64 at 150", 1, 0, 150.0f, 0.0f, 0.025},
        {"16/1 at 60 clamps to 10 s", 1, 20, 60.0f, 0.0f, 10.0},
        {"free 0 is 10 ms", 0, 0, 120.0f, 0.0f, 0.01},
        {"free 0.4 s", 0, 0, 120.0f, 0.4f, 0.41},
    };
    for (float rate : {44100.0f, 96000.0f}) {
        for (const Case& c : cases) {
            if (c.seconds > 1.0 && rate > 50000.0f) continue;  // the 10 s case once is enough
            DelayRig rig(rate, 512);
            rig.tempo(c.tempo);
            rig.set(D::kSync, float(c.sync));
            rig.option(D::kNoteLeft, c.note);
            rig.option(D::kNoteRight, c.note);
            rig.set(D::kTimeLeft, c.timeValue);
            rig.set(D::kTimeRight, c.timeValue);
            const int n = int(rate * (c.seconds + 0.05));
            Stereo out = rig.run(impulse(n));
            const double expected = c.seconds * rate;
            EXPECT_NEAR(double(argmaxAbs(out.left)), expected, 1.0) << c.what << " at " << rate;
            EXPECT_NEAR(double(argmaxAbs(out.right)), expected, 1.0) << c.what << " at " << rate;
            EXPECT_NEAR(repeatAt(out.left, argmaxAbs(out.left)), 1.0, 0.03) << c.what << " at " << rate;
        }
    }
}

TEST(FxDelay, FeedbackDecaysByItsGainPerRepeat) {
    for (float fb : {0.25f, 0.5f, 0.8f}) {
        DelayRig rig;
        rig.set(D::kFeedback, fb);
        Stereo out = rig.run(impulse(44100 / 10 * 7));
        const auto r = repeats(out.left, long(0.11 * 44100), 6);
        for (size_t k = 1; k < r.size(); ++k) EXPECT_NEAR(r[k] / r[k - 1], fb, 0.02) << fb << " repeat " << k;
    }
    // Full feedback with a neutral tone keeps repeating with only small losses.
    DelayRig rig;
    rig.set(D::kFeedback, 1.0f);
    Stereo out = rig.run(impulse(int(44100 * 1.2)));
    const auto r = repeats(out.left, long(0.11 * 44100), 10);
    EXPECT_GT(r[9], 0.9f * r[0]);
    EXPECT_LE(r[9], r[0] * 1.0001f);
}

TEST(FxDelay, PingPongAlternatesChannels) {
    // Wide 1 feeds the mono sum into the left line only: left, right, left, ...
    DelayRig rig;
    rig.set(D::kPingPong, 1.0f);
    rig.set(D::kFeedback, 0.8f);
    const long T = long(0.11 * 44100);
    Stereo out = rig.run(impulse(int(T * 5 + 100)));
    for (int k = 1; k <= 4; ++k) {
        const auto at = size_t(k * T);
        const std::vector<float>& hot = k % 2 == 1 ? out.left : out.right;
        const std::vector<float>& cold = k % 2 == 1 ? out.right : out.left;
        EXPECT_GT(repeatAt(hot, long(at)), 0.3f) << k;
        EXPECT_LT(repeatAt(cold, long(at)), 1e-3f) << k;
    }
    // Below wide 0.5 the input stays on its side and only the feedback crosses over: a
    // left-only impulse repeats left, right, left.
    DelayRig cross;
    cross.set(D::kPingPong, 1.0f);
    cross.set(D::kWide, 0.0f);
    cross.set(D::kFeedback, 0.8f);
    Stereo x = cross.run(impulse(int(T * 4)), std::vector<float>(size_t(T * 4), 0.0f));
    for (int k = 1; k <= 3; ++k) {
        const bool leftTurn = k % 2 == 1;
        EXPECT_GT(repeatAt(leftTurn ? x.left : x.right, k * T), 0.3f) << k;
        EXPECT_LT(repeatAt(leftTurn ? x.right : x.left, k * T), 1e-3f) << k;
    }
}

TEST(FxDelay, WidthSwapsMonosAndKeeps) {
    // Without ping-pong: wide 1 keeps the sides, 0.5 is mono, 0 swaps them.
    struct Case {
        float wide;
        float left, right;  // the left-only impulse's repeat on each side
    };
    for (const Case& c : {Case{1.0f, 1.0f, 0.0f}, Case{0.5f, 0.5f, 0.5f}, Case{0.0f, 0.0f, 1.0f}}) {
        DelayRig rig;
        rig.set(D::kWide, c.wide);
        const long T = long(0.11 * 44100);
        Stereo out = rig.run(impulse(6000), std::vector<float>(6000, 0.0f));
        EXPECT_NEAR(repeatAt(out.left, T), c.left, 0.02) << c.wide;
        EXPECT_NEAR(repeatAt(out.right, T), c.right, 0.02) << c.wide;
    }
}

TEST(FxDelay, WetLawKeepsBothSignalsNearTheMiddle) {
    struct Case {
        float wet;
        float dry, delayed;  // gains at the impulse and at its repeat
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f},  // runs only with a route; here the route is there (below)
        {0.5f, 1.0f, 0.715f},
        {0.6999f, 1.0f, 1.001f},
        {0.7f, 0.99999f, 1.0f},
        {1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        DelayRig rig;
        rig.set(D::kWet, c.wet);
        if (c.wet == 0.0f) rig.routeConstant(kWetOption, 0.5f);  // a route of amount 0
        const long T = long(0.11 * 44100);
        Stereo out = rig.run(impulse(6000));
        EXPECT_NEAR(out.left[0], c.dry, 0.002) << c.wet;
        EXPECT_NEAR(repeatAt(out.left, T), c.delayed, 0.02) << c.wet;
    }
}

TEST(FxDelay, ModulationPullsTheSidesApartAndColorFilters) {
    // The LFO lengthens one side while it shortens the other, by up to 10 ms.
    DelayRig rig;
    rig.set(D::kModulate, 1.0f);
    rig.set(D::kRate, 0.0f);  // 0 Hz: the phase stays at 0, offset -10 ms
    Stereo out = rig.run(impulse(8000));
    EXPECT_NEAR(double(argmaxAbs(out.left)), 0.1 * 44100, 2.0);
    EXPECT_NEAR(double(argmaxAbs(out.right)), 0.12 * 44100, 2.0);

    auto repeatLevel = [](float color, double hz) {
        DelayRig r;
        r.set(D::kColor, color);
        r.set(D::kTimeLeft, 0.0f);
        r.set(D::kTimeRight, 0.0f);
        Stereo o = r.run(sine(hz, 44100.0, 16384));
        return rms(std::span<const float>(o.left).subspan(8192));
    };
    // Dark colours cut the highs, bright ones the lows; the middle is neutral.
    EXPECT_LT(repeatLevel(0.0f, 8000.0), 0.2 * repeatLevel(0.5f, 8000.0));
    EXPECT_LT(repeatLevel(1.0f, 100.0), 0.2 * repeatLevel(0.5f, 100.0));
    EXPECT_NEAR(repeatLevel(0.495f, 1000.0), repeatLevel(0.5f, 1000.0), 1e-6);
}

TEST(FxDelay, SkipTestAndClearTail) {
    const auto in = noise(2048);
    DelayRig rig;
    rig.set(D::kWet, 0.0f);
    EXPECT_EQ(rig.run(in).left, in);
    rig.set(D::kWet, 1.0f);
    rig.set(D::kMute, 1.0f);
    EXPECT_EQ(rig.run(in).right, in);
    // While skipped the lines keep their contents: an old tail reappears when switched on.
    DelayRig held;
    held.set(D::kFeedback, 0.9f);
    held.run(impulse(1000));
    held.set(D::kMute, 1.0f);
    held.run(std::vector<float>(44100, 0.0f));
    held.set(D::kMute, 0.0f);
    Stereo back = held.run(std::vector<float>(10000, 0.0f));
    EXPECT_GT(peak(back.left), 0.1);
    // The panic empties them and the tone filter: nothing at all comes back.
    held.fx().clearTail();
    const std::vector<float> silence(10000, 0.0f);
    Stereo cleared = held.run(silence);
    EXPECT_EQ(cleared.left, silence);
    EXPECT_EQ(cleared.right, silence);
}

// A clear zeroes only what the lines were written with since the last one; whatever the run
// between two clears (short, across the end of the line, longer than the line), nothing is left.
TEST(FxDelay, ClearTailLeavesEveryLineSampleZero) {
    DelayRig rig(8000.0f, 256);   // 12 s lines of 96,000 samples
    rig.set(D::kFeedback, 0.9f);
    rig.set(D::kTimeLeft, 0.3f);
    rig.set(D::kTimeRight, 0.7f);
    const ComponentDelay& c = rig.fx().delay;
    const int32_t length = c.component.delayLine(0).length;
    ASSERT_EQ(length, 96000);
    auto allZero = [&] {
        for (const float* line : {c.lineLeft, c.lineRight})
            for (int32_t i = 0; i < length; ++i)
                if (line[i] != 0.0f) return false;
        return true;
    };
    for (int frames : {1000, 60000, 50000, 250000, 256, 0, 700}) {
        if (frames > 0) rig.run(noise(frames, 0.5f, uint32_t(frames)));
        rig.fx().clearTail();
        ASSERT_TRUE(allZero()) << "after " << frames << " frames, write position " << c.writeLeft;
    }
}

TEST(FxDelay, StaysFiniteAndDeterministic) {
    for (int pingPong : {0, 1}) {
        DelayRig a, b;
        for (DelayRig* r : {&a, &b}) {
            r->set(D::kPingPong, float(pingPong));
            r->set(D::kFeedback, 1.0f);
            r->set(D::kModulate, 1.0f);
            r->set(D::kRate, 1.0f);
            r->set(D::kColor, 0.0f);
            r->set(D::kTimeLeft, 0.0f);
            r->set(D::kWide, 0.7f);
        }
        auto in = noise(30000);
        for (size_t i = 10000; i < in.size(); ++i) in[i] = 0.0f;
        Stereo x = a.run(in), y = b.run(in);
        EXPECT_TRUE(allFinite(x.left) && allFinite(x.right));
        EXPECT_EQ(countSubnormals(x.left) + countSubnormals(x.right), 0u);
        EXPECT_EQ(x.left, y.left);
        EXPECT_EQ(x.right, y.right);
    }
}

TEST(FxDelay, MatrixModulatesTheFreeTime) {
    // Constant 0.5 routed to Del_DelayL at full amount adds 0.5 to the left time: 0.1 -> 0.6 s;
    // the right side keeps its own time.
    DelayRig rig;
    rig.routeConstant(130, 1.0f);
    Stereo out = rig.run(impulse(int(0.7 * 44100)));
    EXPECT_NEAR(double(argmaxAbs(out.left)), 0.61 * 44100, 2.0);
    EXPECT_NEAR(double(argmaxAbs(out.right)), 0.11 * 44100, 2.0);
}

TEST(FxDelay, OutputDoesNotDependOnTheBlockPartition) {
    // Lines, phases and filter states carry across blocks: short, uneven and long blocks give
    // the same samples.
    const auto in = noise(6000);
    for (int mode : {0, 1}) {
        DelayRig small(44100.0f, 64), large(44100.0f, 1000);
        for (DelayRig* rp : {&small, &large}) {
            DelayRig& r = *rp;
            r.set(D::kPingPong, float(mode));
            r.set(D::kModulate, 1.0f);
            r.set(D::kRate, 0.8f);
            r.set(D::kFeedback, 0.7f);
            r.set(D::kTimeLeft, 0.0f);
        }
        Stereo a = small.run(in), b = large.run(in);
        EXPECT_EQ(a.left, b.left) << mode;
        EXPECT_EQ(a.right, b.right) << mode;
    }
}

TEST(FxDelay, NeutralToneStaysNeutralBelow40kHz) {
    // At 32 kHz the neutral 20 kHz low-pass lies above the Nyquist frequency and passes the
    // repeat whole.
    DelayRig rig(32000.0f);
    Stereo out = rig.run(impulse(6000));
    const long T = long(0.11 * 32000);
    EXPECT_NEAR(double(argmaxAbs(out.left)), double(T), 1.0);
    EXPECT_NEAR(repeatAt(out.left, T), 1.0, 0.03);
    EXPECT_TRUE(allFinite(out.left));
}

// Until the lines first wrap, a read that falls where they were never written is the zero it
// would read, taken without touching the line: the first seconds of a delay read no page of the
// 12 s lines that nothing wrote (each would be a page fault on the audio thread), and the output
// is the same bits as reading the lines.
TEST(FxDelay, AFreshLineIsReadOnlyWhereItWasWritten) {
    const float rate = 44100.0f;
    const auto in = noise(int(1.5f * rate));
    DelayRig fresh, reading;
    // The reference reads the lines for every sample from the start.
    reading.fx().delay.freshLines = reading.fx().delay.lineLeft;
    reading.fx().delay.freshFrom = -1;
    for (DelayRig* r : {&fresh, &reading}) {
        r->set(D::kTimeLeft, 0.5f);
        r->set(D::kTimeRight, 0.3f);
        r->set(D::kFeedback, 0.7f);
        r->set(D::kModulate, 1.0f);   // the times move, so the boundary falls inside chunks
        r->set(D::kRate, 0.9f);
    }
    const ComponentDelay& c = fresh.fx().delay;
    const int32_t wrap = c.component.delayLine(0).length;
    // The stretch behind the start of the lines that the first 0.25 s would read at these delays.
    auto residentPagesNearTheEnd = [&](const float* line) {
        const long page = sysconf(_SC_PAGESIZE);
        const auto from = (reinterpret_cast<uintptr_t>(line + wrap - int32_t(0.6f * rate)) + page - 1) & ~uintptr_t(page - 1);
        const auto to = reinterpret_cast<uintptr_t>(line + wrap) & ~uintptr_t(page - 1);
        std::vector<unsigned char> flags((to - from) / size_t(page));
        EXPECT_EQ(mincore(reinterpret_cast<void*>(from), to - from, flags.data()), 0);
        int resident = 0;
        for (unsigned char f : flags) resident += f & 1;
        return resident;
    };
    const int quarter = int(0.25f * rate);
    const std::vector<float> start(in.begin(), in.begin() + quarter), rest(in.begin() + quarter, in.end());
    // Only where the lines start as untouched pages (an arena the heap hands over from memory it
    // used before is resident all through; a test of its own in a fresh process, as ctest runs it,
    // gets fresh pages unless every mapping becomes huge pages).
    const bool untouched = residentPagesNearTheEnd(c.lineLeft) == 0 && residentPagesNearTheEnd(c.lineRight) == 0;
    const Stereo a = fresh.run(start);
    if (untouched) {
        EXPECT_EQ(residentPagesNearTheEnd(c.lineLeft), 0);
        EXPECT_EQ(residentPagesNearTheEnd(c.lineRight), 0);
    }
    const Stereo b = fresh.run(rest);
    const Stereo x = reading.run(start), y = reading.run(rest);
    EXPECT_EQ(a.left, x.left);
    EXPECT_EQ(a.right, x.right);
    EXPECT_EQ(b.left, y.left);
    EXPECT_EQ(b.right, y.right);
    EXPECT_GT(peak(b.left), 0.1);
}

// The first lap can end inside a block: the chunks after the wrap read what the lap wrote, not
// the zeros of a fresh line (those chunks once read zeros and the repeats dropped out for them).
TEST(FxDelay, AFirstLapEndingInsideABlockReadsWhatItWrote) {
    const auto in = noise(4 * 512);
    DelayRig fresh(44100.0f, 512), reading(44100.0f, 512);
    for (DelayRig* r : {&fresh, &reading}) {
        r->set(D::kTimeLeft, 0.0f);   // 0.01 s: 441 samples, shorter than a block
        r->set(D::kTimeRight, 0.0f);
        r->set(D::kFeedback, 0.5f);
        r->run(std::vector<float>(512, 0.0f));
        ComponentDelay& c = r->fx().delay;
        // 600 samples short of the wrap with the lines all zero: the writes wrap 88 samples into
        // the second block.
        c.writeLeft = c.writeRight = c.wrapLeft - 600;
        c.freshLines = c.lineLeft;
        c.freshFrom = r == &fresh ? c.writeLeft : -1;
    }
    const Stereo a = fresh.run(in), b = reading.run(in);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // The second block's samples after the wrap repeat the input written 441 samples before.
    EXPECT_GT(peak(std::vector<float>(a.left.begin() + 512 + 128, a.left.begin() + 1024)), 0.1);
}

// Over the first lap the pages just ahead of the write position are made resident before the
// writes reach them, a stretch at a time, and the output is what writing into untouched pages gave.
TEST(FxDelay, TheFirstLapsPagesAreMadeResidentAheadOfTheWrites) {
    const float rate = 44100.0f;
    const auto in = noise(int(0.5f * rate));
    DelayRig ahead, faulting;
    for (DelayRig* r : {&ahead, &faulting}) {
        r->set(D::kTimeLeft, 0.2f);
        r->set(D::kTimeRight, 0.1f);
        r->set(D::kFeedback, 0.6f);
        r->set(D::kModulate, 0.5f);
    }
    const ComponentDelay& c = ahead.fx().delay;
    // Pages wholly inside [from, to) floats of a line that are resident.
    auto residentPages = [](const float* line, int32_t from, int32_t to) {
        const long page = sysconf(_SC_PAGESIZE);
        const auto a = (reinterpret_cast<uintptr_t>(line + from) + page - 1) & ~uintptr_t(page - 1);
        const auto b = reinterpret_cast<uintptr_t>(line + to) & ~uintptr_t(page - 1);
        if (b <= a) return 0;
        std::vector<unsigned char> flags((b - a) / size_t(page));
        EXPECT_EQ(mincore(reinterpret_cast<void*>(a), b - a, flags.data()), 0);
        int resident = 0;
        for (unsigned char f : flags) resident += f & 1;
        return resident;
    };
    const int32_t written = int32_t(in.size());
    // The ten pages past what the run writes (and past the lines' resident head).
    const int32_t from = written + 1024, to = from + 10 * 1024;
    // Only where the lines start as untouched pages (see above), and where the system knows the
    // call (a kernel without it leaves the pages to their faults).
    auto systemPopulates = [] {
#ifdef MADV_POPULATE_WRITE
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (probe == MAP_FAILED) return false;
        const bool ok = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
        munmap(probe, page);
        return ok;
#else
        return false;
#endif
    };
    const bool untouched = systemPopulates() && residentPages(c.lineLeft, from, to) == 0 &&
                           residentPages(c.lineRight, from, to) == 0;
    const Stereo a = ahead.run(in);
    if (untouched) {
        EXPECT_EQ(c.writeLeft, written);
        EXPECT_GE(residentPages(c.lineLeft, from, to), 9);
        EXPECT_GE(residentPages(c.lineRight, from, to), 9);
    }
    // The reference never populates: its first lap is marked as over.
    faulting.fx().delay.freshLines = faulting.fx().delay.lineLeft;
    faulting.fx().delay.freshFrom = -1;
    const Stereo b = faulting.run(in);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(peak(a.left), 0.1);
}
