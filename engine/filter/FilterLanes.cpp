// Compiled once per instruction set by Highway's foreach_target; the entry points at the end
// dispatch to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
// The path has to name this very file, because foreach_target.h includes it again for each
// instruction set. That is why the shared helpers sit behind a guard of their own and the entry
// point behind HWY_ONCE.
#define HWY_TARGET_INCLUDE "engine/filter/FilterLanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "engine/filter/FilterLanes.h"
#include "engine/filter/LadderFilter.h"

#ifndef ZELVO_FILTER_LANES_ONCE
#define ZELVO_FILTER_LANES_ONCE
namespace filterlanes {
namespace {

// Chain c of the voices: voice c / 2, channel c % 2 (left, right).
inline const float* chainInput(const FilterKernelIO& io, int c) { return c & 1 ? io.inRight : io.inLeft; }
inline float* chainOutput(const FilterKernelIO& io, int c) { return c & 1 ? io.outRight : io.outLeft; }

// The frames [start, start + m) of every chain of lanes [c0, c0 + lanes) into lane-major rows;
// lanes past the last chain read zeros.
template <typename Source>
void stageRows(float (*rows)[kMaxChains], int c0, int lanes, int chains, int start, int m, Source source) {
    for (int l = 0; l < lanes; ++l) {
        const int c = c0 + l;
        // source(c) looks up voices[c / 2], so it must not be called for a padding lane. With 3
        // voices, c0 = 4 and 4 lanes, chains 4 and 5 are copied and lanes 2 and 3 get zeros.
        if (c >= chains) {
            for (int i = 0; i < m; ++i) rows[i][l] = 0.0f;
            continue;
        }
        const float* src = source(c) + start;
        for (int i = 0; i < m; ++i) rows[i][l] = src[i];
    }
}

// Whether a voice of lanes [c0, c0 + lanes) may clear its state at a note start this block.
template <typename Voice>
bool mayClear(const Voice* voices, int c0, int lanes, int chains) {
    for (int l = 0; l < lanes && c0 + l < chains; ++l) {
        const FilterKernelIO& io = *voices[(c0 + l) / 2].io;
        // Clearing takes both the flag and a retrig row; a null row means this voice does not
        // clear.
        if (io.clearOnNoteStart && io.retrig) return true;
    }
    return false;
}

// Per frame of a chunk: which lanes' voices start a note from silence there (their state clears).
// False when no lane clears in the chunk.
template <typename Voice>
bool stageClears(Scratch& sc, const Voice* voices, int c0, int lanes, int chains, int start, int m) {
    bool any = false;
    // The scratch still holds marks from an earlier chunk or pass, so the frames in use are reset
    // before new marks are set.
    for (int i = 0; i < m; ++i) {
        sc.anyClear[i] = false;
        for (int l = 0; l < lanes; ++l) sc.clear[i][l] = 0.0f;
    }
    for (int l = 0; l < lanes && c0 + l < chains; ++l) {
        const FilterKernelIO& io = *voices[(c0 + l) / 2].io;
        if (!io.clearOnNoteStart || !io.retrig) continue;
        for (int i = 0; i < m; ++i) {
            if (io.retrig[start + i] != 1) continue;
            sc.clear[i][l] = 1.0f;
            sc.anyClear[i] = any = true;
        }
    }
    return any;
}

}  // namespace
}  // namespace filterlanes
#endif

HWY_BEFORE_NAMESPACE();
namespace filterlanes {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;

// One vector of ladders: x0 is the last input after feedback, y1 to y3 the last outputs of the
// first three poles. y4 is kept after limiting and the cubic, so both the feedback and the fourth
// pole's recursion see the shaped value.
struct Stage {
    V x0, y1, y2, y3, y4;
};

// LadderFilter's tick, a lane a ladder: same operations in the same order, no fused products.
template <bool Resonant>
HWY_INLINE V Tick(Stage& s, V in, V p, V k, V r) {
    const D d;
    // The feedback uses the previous frame's y4, a delay of one frame. Without Resonant, r is not
    // used and x is the plain input.
    const V x = Resonant ? hn::Sub(in, hn::Mul(r, s.y4)) : in;
    // Each pole is p (input + previous input) - k (previous output), where a later pole's input is
    // the new output of the pole before it. The grouping of the sums decides the rounding, so
    // rearranging it would change the output bits. The old state is still needed here and is
    // overwritten only after all four poles are worked out.
    const V y1 = hn::Add(hn::Mul(x, p), hn::Sub(hn::Mul(s.x0, p), hn::Mul(k, s.y1)));
    const V y2 = hn::Add(hn::Mul(y1, p), hn::Sub(hn::Mul(s.y1, p), hn::Mul(k, s.y2)));
    const V y3 = hn::Add(hn::Mul(y2, p), hn::Sub(hn::Mul(s.y2, p), hn::Mul(k, s.y3)));
    V y4 = hn::Add(hn::Mul(y3, p), hn::Sub(hn::Mul(s.y3, p), hn::Mul(k, s.y4)));
    // The limit keeps y4 where the cubic y - y^3 / 6 still rises, as its slope 1 - y^2 / 2 reaches
    // zero at the square root of 2. An input of 3 is held at 1.414 and stored as about 0.943.
    y4 = hn::Min(hn::Max(y4, hn::Set(d, -1.414f)), hn::Set(d, 1.414f));
    s.x0 = x, s.y1 = y1, s.y2 = y2, s.y3 = y3;
    s.y4 = hn::Mul(y4, hn::Sub(hn::Set(d, 1.0f), hn::Mul(hn::Mul(y4, y4), hn::Set(d, 0.16666667f))));
    return x;
}

// Zeroes the state in lanes whose clear value is above zero; the other lanes keep theirs, so one
// voice's note start does not disturb its neighbours.
HWY_INLINE void Clear(Stage& s, V clear) {
    const D d;
    const auto m = hn::Gt(clear, hn::Zero(d));
    s.x0 = hn::IfThenZeroElse(m, s.x0);
    s.y1 = hn::IfThenZeroElse(m, s.y1);
    s.y2 = hn::IfThenZeroElse(m, s.y2);
    s.y3 = hn::IfThenZeroElse(m, s.y3);
    s.y4 = hn::IfThenZeroElse(m, s.y4);
}

// One frame of one vector of chains; returns the output before the gain.
template <int Kind>
HWY_INLINE V LadderFrame(Stage& a, Stage& b, V in, V p, V k, V r) {
    const D d;
    if constexpr (Kind == 0) {  // LP4
        Tick<true>(a, hn::Mul(in, hn::Set(d, 2.0f)), p, k, r);
        return hn::Mul(a.y4, hn::Set(d, 0.5f));
    } else if constexpr (Kind == 1) {  // BP4
        // The first ladder runs without feedback; the resonance acts in the second one alone.
        Tick<false>(a, hn::Mul(in, hn::Set(d, 0.6f)), p, k, r);
        const V t = hn::Mul(hn::Sub(a.y4, a.y1), hn::Set(d, 4.3f));
        Tick<true>(b, t, p, k, r);
        return hn::Mul(hn::Sub(b.y4, b.y1), hn::Set(d, 0.215f));
    } else if constexpr (Kind == 2) {  // HP4
        const V x = Tick<false>(a, hn::Mul(in, hn::Set(d, 0.6f)), p, k, r);
        const V t = hn::Mul(hn::Sub(x, a.y4), hn::Set(d, 4.3f));
        // The high-pass needs the ladder's input after feedback, which is what Tick returns; t
        // itself lacks the feedback term.
        const V x2 = Tick<true>(b, t, p, k, r);
        return hn::Mul(hn::Sub(x2, b.y4), hn::Set(d, 0.5f));
    } else if constexpr (Kind == 3) {  // Peak
        const V in2 = hn::Mul(in, hn::Set(d, 2.0f));
        Tick<true>(a, in2, p, k, r);
        return hn::Mul(hn::Add(hn::Sub(a.y4, a.y1), in2), hn::Set(d, 0.5f));
    } else {  // Acido: a pole's own output
        Tick<true>(a, in, p, k, r);
        // Kinds 4, 5 and 6 return poles 1, 2 and 3, and 7 falls through to pole 4. For example,
        // kind 6 is kAcidoKind + 2 and gives y3.
        if constexpr (Kind == kAcidoKind) return a.y1;
        if constexpr (Kind == kAcidoKind + 1) return a.y2;
        if constexpr (Kind == kAcidoKind + 2) return a.y3;
        return a.y4;
    }
}

// The stage of chain c: its channel's first ladder, or (second) its second one.
HWY_INLINE LadderStage& StageOf(const LadderVoice* voices, int c, bool second) {
    // For example, chain 5 with second set is voice 2's right channel: voices[2].stages[3].
    return voices[c / 2].stages[(c & 1) + (second ? 2 : 0)];
}

template <int G>
HWY_INLINE void LoadStages(Stage (&st)[G], const LadderVoice* voices, int c0, int chains, bool second) {
    const D d;
    const int W = int(hn::Lanes(d));
    // Two vectors of 16 lanes just fill a row of 32, and the 64-byte alignment allows aligned
    // loads at each g * W. The zeros give lanes past the last chain a silent state.
    alignas(64) float rows[5][kMaxChains] = {};
    for (int l = 0; l < G * W && c0 + l < chains; ++l) {
        const LadderStage& s = StageOf(voices, c0 + l, second);
        rows[0][l] = s.x0, rows[1][l] = s.y1, rows[2][l] = s.y2, rows[3][l] = s.y3, rows[4][l] = s.y4;
    }
    for (int g = 0; g < G; ++g) {
        st[g].x0 = hn::Load(d, rows[0] + g * W);
        st[g].y1 = hn::Load(d, rows[1] + g * W);
        st[g].y2 = hn::Load(d, rows[2] + g * W);
        st[g].y3 = hn::Load(d, rows[3] + g * W);
        st[g].y4 = hn::Load(d, rows[4] + g * W);
    }
}

template <int G>
HWY_INLINE void StoreStages(const Stage (&st)[G], const LadderVoice* voices, int c0, int chains, bool second) {
    const D d;
    const int W = int(hn::Lanes(d));
    alignas(64) float rows[5][kMaxChains];
    for (int g = 0; g < G; ++g) {
        hn::Store(st[g].x0, d, rows[0] + g * W);
        hn::Store(st[g].y1, d, rows[1] + g * W);
        hn::Store(st[g].y2, d, rows[2] + g * W);
        hn::Store(st[g].y3, d, rows[3] + g * W);
        hn::Store(st[g].y4, d, rows[4] + g * W);
    }
    for (int l = 0; l < G * W && c0 + l < chains; ++l) {
        LadderStage& s = StageOf(voices, c0 + l, second);
        // y1p to y3p are set to the same values as y1 to y3, although LoadStages does not read
        // them back. Padding lanes are dropped.
        s.x0 = rows[0][l], s.y1 = s.y1p = rows[1][l], s.y2 = s.y2p = rows[2][l], s.y3 = s.y3p = rows[3][l];
        s.y4 = rows[4][l];
    }
}

// The chains [c0, c0 + G lanes' worth) of the voices, one block.
template <int G, int Kind>
void LadderPass(const LadderVoice* voices, int count, int c0, Scratch& sc) {
    const D d;
    const int W = int(hn::Lanes(d));
    const int lanes = G * W;
    const int chains = 2 * count;
    // The first voice's length serves for the whole pass, so all voices must have blocks of equal
    // length.
    const int n = voices[0].io->n;
    constexpr bool kTwo = Kind == 1 || Kind == 2;
    Stage a[G], b[G];
    LoadStages<G>(a, voices, c0, chains, false);
    // The one-ladder kinds never use b, but LadderFrame takes a reference to it, so b[0] is given
    // a value to stand in.
    if constexpr (kTwo) LoadStages<G>(b, voices, c0, chains, true);
    else b[0] = a[0];

    bool steady = true;
    // One unsteady voice makes the whole pass load coefficients frame by frame, since its lanes
    // share vectors with the others.
    for (int l = 0; l < lanes && c0 + l < chains; ++l) steady = steady && voices[(c0 + l) / 2].steady;
    // Row q of a chain: 0 is p (calcCut2), 1 is k (calcCut), 2 is r (calcRes) and 3 is the output
    // gain (calcRes2). The loads below rely on this order.
    const auto row = [&](int q) {
        return [voices, q](int c) -> const float* {
            const FilterKernelIO& io = *voices[c / 2].io;
            return q == 0 ? io.calcCut2 : q == 1 ? io.calcCut : q == 2 ? io.calcRes : io.calcRes2;
        };
    };
    const bool clearable = mayClear(voices, c0, lanes, chains);
    V P[G], K[G], R[G], Gain[G];
    for (int g = 0; g < G; ++g) P[g] = K[g] = R[g] = Gain[g] = hn::Zero(d);
    if (steady) {
        // With constant rows, frame 0 stands for the block: it is staged once and the vectors stay
        // loaded through all chunks.
        for (int q = 0; q < 4; ++q) stageRows(sc.coefficient[q], c0, lanes, chains, 0, 1, row(q));
        for (int g = 0; g < G; ++g) {
            P[g] = hn::Load(d, sc.coefficient[0][0] + g * W);
            K[g] = hn::Load(d, sc.coefficient[1][0] + g * W);
            R[g] = hn::Load(d, sc.coefficient[2][0] + g * W);
            Gain[g] = hn::Load(d, sc.coefficient[3][0] + g * W);
        }
    }
    for (int start = 0; start < n; start += kChunk) {
        // The last chunk may be short: 100 frames run as 32, 32, 32 and 4.
        const int m = std::min(kChunk, n - start);
        stageRows(sc.in, c0, lanes, chains, start, m,
                  [voices](int c) { return chainInput(*voices[c / 2].io, c); });
        if (!steady)
            for (int q = 0; q < 4; ++q) stageRows(sc.coefficient[q], c0, lanes, chains, start, m, row(q));
        const bool clears = clearable && stageClears(sc, voices, c0, lanes, chains, start, m);
        for (int i = 0; i < m; ++i) {
            // The clear comes before the frame's tick, so the note's first frame already runs from
            // zero state. Both ladders of a two-ladder kind must be cleared.
            if (clears && sc.anyClear[i]) {
                for (int g = 0; g < G; ++g) {
                    const V c = hn::Load(d, sc.clear[i] + g * W);
                    Clear(a[g], c);
                    if constexpr (kTwo) Clear(b[g], c);
                }
            }
            if (!steady) {
                for (int g = 0; g < G; ++g) {
                    P[g] = hn::Load(d, sc.coefficient[0][i] + g * W);
                    K[g] = hn::Load(d, sc.coefficient[1][i] + g * W);
                    R[g] = hn::Load(d, sc.coefficient[2][i] + g * W);
                    Gain[g] = hn::Load(d, sc.coefficient[3][i] + g * W);
                }
            }
            // The vectors do not depend on each other, so the processor can overlap their
            // recursions while each waits on its own latency.
            for (int g = 0; g < G; ++g) {
                const V in = hn::Load(d, sc.in[i] + g * W);
                const V y = LadderFrame<Kind>(a[g], b[kTwo ? g : 0], in, P[g], K[g], R[g]);
                hn::Store(hn::Mul(y, Gain[g]), d, sc.out[i] + g * W);
            }
        }
        // Output is written after the chunk's input and coefficients have been staged, so a chain
        // may write over its own input row. Padding lanes are not written.
        for (int l = 0; l < lanes && c0 + l < chains; ++l) {
            float* dst = chainOutput(*voices[(c0 + l) / 2].io, c0 + l) + start;
            for (int i = 0; i < m; ++i) dst[i] = sc.out[i][l];
        }
    }
    StoreStages<G>(a, voices, c0, chains, false);
    if constexpr (kTwo) StoreStages<G>(b, voices, c0, chains, true);
}

template <int Kind>
void LadderPasses(const LadderVoice* voices, int count, Scratch& sc) {
    const D d;
    const int W = int(hn::Lanes(d));
    const int chains = 2 * count;
    for (int c0 = 0; c0 < chains;) {
        // Two vectors are taken as soon as more than one is needed, even if the second is partly
        // empty. With W = 4, 5 voices make 10 chains: chains 0-7 go in a double pass and 8-9 in a
        // single one.
        if (chains - c0 > W) {
            LadderPass<2, Kind>(voices, count, c0, sc);
            c0 += 2 * W;
        } else {
            LadderPass<1, Kind>(voices, count, c0, sc);
            c0 += W;
        }
    }
}

// Turns the run-time kind into a template argument once per block, so the frame loop holds no
// branch on it. Any value outside 0-6 runs as kind 7.
void LaddersLanes(int kind, const LadderVoice* voices, int count, Scratch& sc) {
    switch (kind) {
    case 0: LadderPasses<0>(voices, count, sc); break;
    case 1: LadderPasses<1>(voices, count, sc); break;
    case 2: LadderPasses<2>(voices, count, sc); break;
    case 3: LadderPasses<3>(voices, count, sc); break;
    case 4: LadderPasses<4>(voices, count, sc); break;
    case 5: LadderPasses<5>(voices, count, sc); break;
    case 6: LadderPasses<6>(voices, count, sc); break;
    default: LadderPasses<7>(voices, count, sc); break;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace filterlanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace filterlanes {

// Builds the table of LaddersLanes versions, one per compiled instruction set, from which the
// dispatch below picks at run time.
HWY_EXPORT(LaddersLanes);

void ladders(int kind, const LadderVoice* voices, int count, Scratch& scratch) {
    if (count <= 0) return;
    // Voices past kMaxVoices are left out: their output and state stay untouched.
    HWY_DYNAMIC_DISPATCH(LaddersLanes)(kind, voices, std::min(count, kMaxVoices), scratch);
}

}  // namespace filterlanes
#endif
