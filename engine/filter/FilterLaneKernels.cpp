// Compiled once per instruction set by Highway's foreach_target; the entry points at the end
// dispatch to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/FilterLaneKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "engine/simd/Loops-inl.h"
#include "engine/simd/TableReads-inl.h"

#include "engine/filter/FilterLaneKernels.h"
#include "engine/filter/LadderFilter.h"
#include "engine/filter/ScorpioFilter.h"
#include "engine/filter/ShaperFilter.h"

#ifndef ZELVO_FILTER_LANES_ONCE
#define ZELVO_FILTER_LANES_ONCE
namespace filterlanekernels {
namespace {

// Chain c of the voices: voice c / 2, channel c % 2 (left, right).
inline const float* chainInput(const FilterKernelIO& io, int c) { return c & 1 ? io.inRight : io.inLeft; }
inline float* chainOutput(const FilterKernelIO& io, int c) { return c & 1 ? io.outRight : io.outLeft; }

// Whether a voice of lanes [c0, c0 + lanes) may clear its state at a note start this block.
bool mayClear(const LaneVoice* voices, int c0, int lanes, int chains) {
    for (int l = 0; l < lanes && c0 + l < chains; ++l) {
        const FilterKernelIO& io = *voices[(c0 + l) / 2].io;
        if (io.clearOnNoteStart && io.retrig) return true;
    }
    return false;
}

// Per frame of a chunk: which lanes' voices start a note from silence there (their state clears).
// False when no lane clears in the chunk.
bool stageClears(Scratch& sc, const LaneVoice* voices, int c0, int lanes, int chains, int start, int m) {
    bool any = false;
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
}  // namespace filterlanekernels
#endif

HWY_BEFORE_NAMESPACE();
namespace filterlanekernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;

// ---- Ladders: a chain's state is x0, y1, y2, y3, y4 of its first ladder, then of its second.

// LadderFilter's tick, a lane a ladder: same operations in the same order, no fused products.
// dd = r p^4 + k, worked out once per coefficient frame (see Ladder::Derive).
template <bool Resonant>
HWY_INLINE V Tick(V* s, V in, V p, V k, V r, V dd) {
    const D d;
    const V b1 = hn::Sub(hn::Mul(s[0], p), hn::Mul(k, s[1]));
    const V b2 = hn::Sub(hn::Mul(s[1], p), hn::Mul(k, s[2]));
    const V b3 = hn::Sub(hn::Mul(s[2], p), hn::Mul(k, s[3]));
    const V x = Resonant ? hn::Sub(in, hn::Mul(r, s[4])) : in;
    const V y1 = hn::Add(hn::Mul(x, p), b1);
    const V y2 = hn::Add(hn::Mul(y1, p), b2);
    const V y3 = hn::Add(hn::Mul(y2, p), b3);
    V y4;
    if constexpr (Resonant) {
        V c = hn::Add(hn::Mul(in, p), b1);
        c = hn::Add(hn::Mul(c, p), b2);
        c = hn::Add(hn::Mul(c, p), b3);
        c = hn::Add(hn::Mul(c, p), hn::Mul(s[3], p));
        y4 = hn::Sub(c, hn::Mul(dd, s[4]));
    } else {
        y4 = hn::Add(hn::Mul(y3, p), hn::Sub(hn::Mul(s[3], p), hn::Mul(k, s[4])));
    }
    y4 = hn::Min(hn::Max(y4, hn::Set(d, -1.414f)), hn::Set(d, 1.414f));
    s[0] = x, s[1] = y1, s[2] = y2, s[3] = y3;
    s[4] = hn::Mul(y4, hn::Sub(hn::Set(d, 1.0f), hn::Mul(hn::Mul(y4, y4), hn::Set(d, 0.16666667f))));
    return x;
}

template <int Kind>
struct Ladder {
    static constexpr bool kTwo = Kind == 1 || Kind == 2;  // BP4, HP4: two ladders in series
    static constexpr int kFloats = kTwo ? 10 : 5;

    static void get(const LaneVoice& v, int channel, float* f) {
        for (int t = 0; t < (kTwo ? 2 : 1); ++t) {
            const LadderStage& s = v.stages[channel + 2 * t];
            float* o = f + 5 * t;
            o[0] = s.x0, o[1] = s.y1, o[2] = s.y2, o[3] = s.y3, o[4] = s.y4;
        }
    }
    static void put(const LaneVoice& v, int channel, const float* f) {
        for (int t = 0; t < (kTwo ? 2 : 1); ++t) {
            LadderStage& s = v.stages[channel + 2 * t];
            const float* o = f + 5 * t;
            s.x0 = o[0], s.y1 = s.y1p = o[1], s.y2 = s.y2p = o[2], s.y3 = s.y3p = o[3], s.y4 = o[4];
        }
    }
    // The coefficient rows read: p and r; k = 2 p - 1 is worked out here as the coefficient pass
    // works it out, cheaper than moving its row into lanes, and the output gain (row calcRes2) is
    // applied to each voice's own rows as they go out.
    static constexpr bool kRows[4] = {true, false, true, false};
    static constexpr bool kGain = true;
    // What a frame's coefficients give every frame alike, into the slots no row fills: k = 2 p - 1
    // and the resonant last pole's r p^4 + k (once per block when the rows are held).
    static HWY_INLINE void Derive(V* c) {
        const D d;
        const V p = c[0], p2 = hn::Mul(p, p);
        c[1] = hn::Sub(hn::Mul(hn::Set(d, 2.0f), p), hn::Set(d, 1.0f));
        c[3] = hn::Add(hn::Mul(c[2], hn::Mul(p2, p2)), c[1]);
    }
    static constexpr bool kClears = true;  // at a note start from silence
    static HWY_INLINE V Frame(V* s, V in, const V* c) {
        const D d;
        const V p = c[0], k = c[1], r = c[2], dd = c[3];
        V y;
        if constexpr (Kind == 0) {  // LP4
            Tick<true>(s, hn::Mul(in, hn::Set(d, 2.0f)), p, k, r, dd);
            y = hn::Mul(s[4], hn::Set(d, 0.5f));
        } else if constexpr (Kind == 1) {  // BP4
            Tick<false>(s, hn::Mul(in, hn::Set(d, 0.6f)), p, k, r, dd);
            const V t = hn::Mul(hn::Sub(s[4], s[1]), hn::Set(d, 4.3f));
            Tick<true>(s + 5, t, p, k, r, dd);
            y = hn::Mul(hn::Sub(s[9], s[6]), hn::Set(d, 0.215f));
        } else if constexpr (Kind == 2) {  // HP4
            const V x = Tick<false>(s, hn::Mul(in, hn::Set(d, 0.6f)), p, k, r, dd);
            const V t = hn::Mul(hn::Sub(x, s[4]), hn::Set(d, 4.3f));
            const V x2 = Tick<true>(s + 5, t, p, k, r, dd);
            y = hn::Mul(hn::Sub(x2, s[9]), hn::Set(d, 0.5f));
        } else if constexpr (Kind == 3) {  // Peak
            const V in2 = hn::Mul(in, hn::Set(d, 2.0f));
            Tick<true>(s, in2, p, k, r, dd);
            y = hn::Mul(hn::Add(hn::Sub(s[4], s[1]), in2), hn::Set(d, 0.5f));
        } else {  // Acido: a pole's own output
            Tick<true>(s, in, p, k, r, dd);
            y = s[1 + Kind - kAcidoKind];
        }
        return y;
    }
};

// ---- Scorpio: a chain's state is s1 .. s8.

// filterTableRead per lane.
HWY_INLINE V TableRead(const float* table, int size, V x) {
    const D d;
    const DI di;
    const V pos = hn::Mul(hn::Min(hn::Max(x, hn::Zero(d)), hn::Set(d, 1.0f)), hn::Set(d, float(size - 1)));
    const auto j = hn::ConvertTo(di, pos);
    const auto at = hn::Min(j, hn::Set(di, size - 2));
    const V a = simd::HWY_NAMESPACE::GatherPoints(d, table, at);
    const V b = simd::HWY_NAMESPACE::GatherPoints(d, table + 1, at);
    const V f = hn::Sub(pos, hn::ConvertTo(d, j));
    const V inside = hn::Add(a, hn::Mul(hn::Sub(b, a), f));
    return hn::IfThenElse(hn::RebindMask(d, hn::Gt(j, hn::Set(di, size - 2))), hn::Set(d, table[size - 1]), inside);
}

HWY_INLINE V ShapeOut(V v) {
    const D d;
    return TableRead(scorpio::kOutputShaper, 20, hn::Add(v, hn::Set(d, 0.5f)));
}

// c: g, k, k2, level.
HWY_INLINE V RedFirstPole(const V* s, V x, const V* c) {
    const D d;
    V fb = hn::Mul(hn::Sub(s[0], s[1]), c[1]);
    fb = hn::Min(hn::Max(fb, hn::Set(d, -1.414f)), hn::Set(d, 1.414f));
    const V cube = hn::Mul(hn::Mul(hn::Mul(fb, fb), fb), hn::Set(d, 0.16666667f));
    const V drive = hn::Mul(hn::Mul(hn::Set(d, 1.2f), x), c[3]);
    return hn::Add(s[0], hn::Mul(hn::Sub(hn::Add(hn::Sub(fb, cube), drive), s[0]), c[0]));
}

HWY_INLINE V BlackFirstPole(V s1, V s2, V target, V k, V g) {
    const D d;
    const V fb = hn::Max(hn::Mul(hn::Sub(s1, s2), k), hn::Set(d, -1.0f));
    return hn::Add(s1, hn::Mul(hn::Add(hn::Sub(target, s1), fb), g));
}

HWY_INLINE V Follow(V s, V from, V g) { return hn::Add(s, hn::Mul(hn::Sub(from, s), g)); }

HWY_INLINE void Chain3(V* s, V g) {
    s[1] = Follow(s[1], s[0], g);
    s[2] = Follow(s[2], s[1], g);
    s[3] = Follow(s[3], s[2], g);
}

template <int Mode>
struct Scorpio {
    static constexpr int kFloats = Mode == scorpio::BlackBP4 ? 8 : Mode == scorpio::RedLP2 || Mode == scorpio::BlackLP2 ? 2 : 4;

    static void get(const LaneVoice& v, int channel, float* f) {
        for (int i = 0; i < kFloats; ++i) f[i] = v.channels[channel].s[i];
    }
    static void put(const LaneVoice& v, int channel, const float* f) {
        for (int i = 0; i < kFloats; ++i) v.channels[channel].s[i] = f[i];
    }
    // The coefficient rows read: g, k, then BlackBP4's first feedback k2 or the Red modes' level.
    static constexpr bool kRows[4] = {true, true, Mode == scorpio::BlackBP4,
                                      Mode == scorpio::RedLP2 || Mode == scorpio::RedLP4};
    static constexpr bool kGain = false;
    static constexpr bool kClears = true;
    static HWY_INLINE void Derive(V*) {}
    // ScorpioFilter's frame, a lane a channel.
    static HWY_INLINE V Frame(V* s, V x, const V* c) {
        const D d;
        const V g = c[0];
        V out = hn::Zero(d);
        if constexpr (Mode == scorpio::RedLP2 || Mode == scorpio::RedLP4) {
            for (int it = 0; it < 4; ++it) {
                s[0] = RedFirstPole(s, x, c);
                V last;
                if constexpr (Mode == scorpio::RedLP2) {
                    s[1] = Follow(s[1], s[0], g);
                    last = s[1];
                } else {
                    Chain3(s, g);
                    last = s[3];
                }
                out = hn::Add(out, hn::Mul(hn::Set(d, 0.095f), ShapeOut(hn::Mul(hn::Set(d, 0.8f), last))));
            }
        } else if constexpr (Mode == scorpio::BlackLP2) {
            for (int it = 0; it < 4; ++it) {
                s[0] = BlackFirstPole(s[0], s[1], x, c[1], g);
                s[1] = Follow(s[1], s[0], g);
                out = hn::Add(out, hn::Mul(hn::Set(d, 0.25f), s[1]));
            }
        } else if constexpr (Mode == scorpio::BlackLP4 || Mode == scorpio::BlackHP4) {
            for (int it = 0; it < 4; ++it) {
                s[0] = BlackFirstPole(s[0], s[1], hn::Mul(hn::Set(d, 1.2f), x), c[1], g);
                Chain3(s, g);
                if constexpr (Mode == scorpio::BlackLP4)
                    out = hn::Add(out, hn::Mul(hn::Set(d, 0.21f), s[3]));
                else
                    out = hn::Add(out, hn::Mul(hn::Set(d, 0.23f), hn::Sub(x, hn::Mul(hn::Set(d, 0.83f), s[3]))));
            }
        } else {  // BlackBP4
            V h = hn::Zero(d);
            for (int it = 0; it < 4; ++it) {
                s[0] = BlackFirstPole(s[0], s[1], hn::Mul(hn::Set(d, 1.2f), x), c[2], g);
                Chain3(s, g);
                h = hn::Add(h, hn::Mul(hn::Set(d, 0.21f), hn::Sub(x, hn::Mul(hn::Set(d, 0.83f), s[3]))));
            }
            const V y = hn::Mul(hn::Set(d, 1.2f), h);
            for (int it = 0; it < 4; ++it) {
                s[4] = BlackFirstPole(s[4], s[5], y, c[1], g);
                Chain3(s + 4, g);
                out = hn::Add(out, hn::Mul(hn::Set(d, 0.21f), s[7]));
            }
        }
        return out;
    }
};

// ---- The shaper's tone filter: a chain's state is low, band.

struct Tone {
    static constexpr int kFloats = 2;
    static constexpr bool kRows[4] = {true, true, false, false};  // a, b
    static constexpr bool kGain = false;
    static constexpr bool kClears = false;
    static HWY_INLINE void Derive(V*) {}

    static void get(const LaneVoice& v, int channel, float* f) {
        const ShaperState& s = *v.shaper;
        f[0] = channel ? s.lowRight : s.lowLeft, f[1] = channel ? s.bandRight : s.bandLeft;
    }
    static void put(const LaneVoice& v, int channel, const float* f) {
        ShaperState& s = *v.shaper;
        (channel ? s.lowRight : s.lowLeft) = f[0], (channel ? s.bandRight : s.bandLeft) = f[1];
    }
    // ShaperFilter's toneTick.
    static HWY_INLINE V Frame(V* s, V v, const V* c) {
        s[0] = hn::Add(s[0], hn::Mul(hn::Sub(v, s[0]), c[0]));
        s[1] = hn::Add(s[1], hn::Mul(hn::Sub(hn::Sub(v, s[0]), s[1]), c[1]));
        return s[1];
    }
};

// ---- Moving chunks of frames between the voices' rows and the lane-major rows.

// The W x W block v[row][lane] transposed in registers: log2(W) rounds, each taking every pair of
// vectors apart into their even and their odd lanes, which rotates the bits of (row, lane) by one.
HWY_INLINE void Transpose(V* v) {
#if HWY_TARGET != HWY_SCALAR
    const D d;
    const int W = int(hn::Lanes(d));
    V t[hn::MaxLanes(D())];
    for (int round = 1; round < W; round *= 2) {
        for (int j = 0; j < W / 2; ++j) {
            t[j] = hn::ConcatEven(d, v[2 * j + 1], v[2 * j]);
            t[j + W / 2] = hn::ConcatOdd(d, v[2 * j + 1], v[2 * j]);
        }
        for (int j = 0; j < W; ++j) v[j] = t[j];
    }
#else
    (void)v;
#endif
}

// Frames [start, start + m) of W rows, one a lane, into rows[i][lane0 + l] for i < m: a null
// row reads zeros, a held one its first value throughout.
HWY_INLINE void RowsIn(float (*rows)[kMaxChains], int lane0, int start, int m, const float* const* src,
                       const bool* held) {
    const D d;
    const int W = int(hn::Lanes(d));
    V v[hn::MaxLanes(D())];
    simd::HWY_NAMESPACE::VectorsThenScalars(
        d, m,
        [&](int i) ZELVO_LANES_INLINE {
            for (int l = 0; l < W; ++l)
                v[l] = !src[l] ? hn::Zero(d) : held[l] ? hn::Set(d, src[l][0]) : hn::LoadU(d, src[l] + start + i);
            Transpose(v);
            for (int j = 0; j < W; ++j) hn::Store(v[j], d, rows[i + j] + lane0);
        },
        [&](int i) ZELVO_LANES_INLINE {
            for (int l = 0; l < W; ++l) rows[i][lane0 + l] = !src[l] ? 0.0f : held[l] ? src[l][0] : src[l][start + i];
        });
}

// The reverse: rows[i][lane0 + l] for i < m out to frames [start, start + m) of W rows (a null
// row takes nothing), each times its gain row's frame when there are gain rows (a held one's first
// value throughout).
template <bool Gain>
HWY_INLINE void RowsOut(float (*rows)[kMaxChains], int lane0, int start, int m, float* const* dst,
                        const float* const* gain, const bool* held) {
    const D d;
    const int W = int(hn::Lanes(d));
    V v[hn::MaxLanes(D())];
    simd::HWY_NAMESPACE::VectorsThenScalars(
        d, m,
        [&](int i) ZELVO_LANES_INLINE {
            for (int j = 0; j < W; ++j) v[j] = hn::Load(d, rows[i + j] + lane0);
            Transpose(v);
            for (int l = 0; l < W; ++l) {
                if (!dst[l]) continue;
                if constexpr (Gain)
                    v[l] = hn::Mul(v[l], held[l] ? hn::Set(d, gain[l][0]) : hn::LoadU(d, gain[l] + start + i));
                hn::StoreU(v[l], d, dst[l] + start + i);
            }
        },
        [&](int i) ZELVO_LANES_INLINE {
            for (int l = 0; l < W; ++l) {
                if (!dst[l]) continue;
                float y = rows[i][lane0 + l];
                if constexpr (Gain) y *= held[l] ? gain[l][0] : gain[l][start + i];
                dst[l][start + i] = y;
            }
        });
}

// ---- The pass over G vectors of chains, for any kernel K.

template <int G, class K>
void Pass(const LaneVoice* voices, int count, int c0, Scratch& sc) {
    const D d;
    const int W = int(hn::Lanes(d));
    const int lanes = G * W;
    const int chains = 2 * count;
    const int n = voices[0].io->n;
    constexpr int F = K::kFloats;

    V st[G][F];
    {
        alignas(64) float rows[F][kMaxChains] = {};
        for (int l = 0; l < lanes && c0 + l < chains; ++l) {
            float f[F];
            K::get(voices[(c0 + l) / 2], (c0 + l) & 1, f);
            for (int q = 0; q < F; ++q) rows[q][l] = f[q];
        }
        for (int g = 0; g < G; ++g)
            for (int q = 0; q < F; ++q) st[g][q] = hn::Load(d, rows[q] + g * W);
    }

    // Each lane's rows: input, output and the coefficient rows the kernel reads (lanes past the
    // last chain run on silence and their output goes nowhere).
    const float* in[kMaxChains] = {};
    float* out[kMaxChains] = {};
    const float* co[4][kMaxChains] = {};
    bool held[kMaxChains] = {}, moving[kMaxChains] = {};
    bool steady = true;
    for (int l = 0; l < lanes && c0 + l < chains; ++l) {
        const int c = c0 + l;
        const FilterKernelIO& io = *voices[c / 2].io;
        in[l] = chainInput(io, c), out[l] = chainOutput(io, c);
        co[0][l] = io.calcCut2, co[1][l] = io.calcCut, co[2][l] = io.calcRes, co[3][l] = io.calcRes2;
        held[l] = voices[c / 2].steady;
        steady = steady && held[l];
    }
    const bool clearable = K::kClears && mayClear(voices, c0, lanes, chains);

    V cv[G][4];
    for (int g = 0; g < G; ++g)
        for (int q = 0; q < 4; ++q) cv[g][q] = hn::Zero(d);
    if (steady) {
        for (int q = 0; q < 4; ++q) {
            if (!K::kRows[q]) continue;
            for (int g = 0; g < G; ++g) {
                RowsIn(sc.coefficient[q], g * W, 0, 1, co[q] + g * W, held + g * W);
                cv[g][q] = hn::Load(d, sc.coefficient[q][0] + g * W);
            }
        }
        for (int g = 0; g < G; ++g) K::Derive(cv[g]);
    }
    for (int start = 0; start < n; start += kChunk) {
        const int m = std::min(kChunk, n - start);
        for (int g = 0; g < G; ++g) {
            RowsIn(sc.in, g * W, start, m, in + g * W, moving + g * W);
            if (!steady)
                for (int q = 0; q < 4; ++q)
                    if (K::kRows[q]) RowsIn(sc.coefficient[q], g * W, start, m, co[q] + g * W, held + g * W);
        }
        const bool clears = clearable && stageClears(sc, voices, c0, lanes, chains, start, m);
        for (int i = 0; i < m; ++i) {
            if (clears && sc.anyClear[i]) {
                for (int g = 0; g < G; ++g) {
                    const auto mask = hn::Gt(hn::Load(d, sc.clear[i] + g * W), hn::Zero(d));
                    for (int q = 0; q < F; ++q) st[g][q] = hn::IfThenZeroElse(mask, st[g][q]);
                }
            }
            if (!steady)
                for (int g = 0; g < G; ++g) {
                    for (int q = 0; q < 4; ++q)
                        if (K::kRows[q]) cv[g][q] = hn::Load(d, sc.coefficient[q][i] + g * W);
                    K::Derive(cv[g]);
                }
            for (int g = 0; g < G; ++g)
                hn::Store(K::Frame(st[g], hn::Load(d, sc.in[i] + g * W), cv[g]), d, sc.out[i] + g * W);
        }
        for (int g = 0; g < G; ++g) RowsOut<K::kGain>(sc.out, g * W, start, m, out + g * W, co[3] + g * W, held + g * W);
    }

    alignas(64) float rows[F][kMaxChains];
    for (int g = 0; g < G; ++g)
        for (int q = 0; q < F; ++q) hn::Store(st[g][q], d, rows[q] + g * W);
    for (int l = 0; l < lanes && c0 + l < chains; ++l) {
        float f[F];
        for (int q = 0; q < F; ++q) f[q] = rows[q][l];
        K::put(voices[(c0 + l) / 2], (c0 + l) & 1, f);
    }
}

// Two vectors of chains at a time, so that their recursions overlap; one for the rest.
template <class K>
void Passes(const LaneVoice* voices, int count, Scratch& sc) {
    const D d;
    const int W = int(hn::Lanes(d));
    const int chains = 2 * count;
    for (int c0 = 0; c0 < chains;) {
        if (chains - c0 > W) {
            Pass<2, K>(voices, count, c0, sc);
            c0 += 2 * W;
        } else {
            Pass<1, K>(voices, count, c0, sc);
            c0 += W;
        }
    }
}

void LaddersLanes(int kind, const LaneVoice* voices, int count, Scratch& sc) {
    switch (kind) {
    case 0: Passes<Ladder<0>>(voices, count, sc); break;
    case 1: Passes<Ladder<1>>(voices, count, sc); break;
    case 2: Passes<Ladder<2>>(voices, count, sc); break;
    case 3: Passes<Ladder<3>>(voices, count, sc); break;
    case 4: Passes<Ladder<4>>(voices, count, sc); break;
    case 5: Passes<Ladder<5>>(voices, count, sc); break;
    case 6: Passes<Ladder<6>>(voices, count, sc); break;
    default: Passes<Ladder<7>>(voices, count, sc); break;
    }
}

void ScorpiosLanes(int mode, const LaneVoice* voices, int count, Scratch& sc) {
    switch (mode) {
    case 0: Passes<Scorpio<0>>(voices, count, sc); break;
    case 1: Passes<Scorpio<1>>(voices, count, sc); break;
    case 2: Passes<Scorpio<2>>(voices, count, sc); break;
    case 3: Passes<Scorpio<3>>(voices, count, sc); break;
    case 4: Passes<Scorpio<4>>(voices, count, sc); break;
    default: Passes<Scorpio<5>>(voices, count, sc); break;
    }
}

void TonesLanes(const LaneVoice* voices, int count, Scratch& sc) { Passes<Tone>(voices, count, sc); }

}  // namespace HWY_NAMESPACE
}  // namespace filterlanekernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace filterlanekernels {

HWY_EXPORT(LaddersLanes);
HWY_EXPORT(ScorpiosLanes);
HWY_EXPORT(TonesLanes);

void ladders(int kind, const LaneVoice* voices, int count, Scratch& scratch) {
    if (count <= 0) return;
    HWY_DYNAMIC_DISPATCH(LaddersLanes)(kind, voices, std::min(count, kMaxVoices), scratch);
}

void tones(const LaneVoice* voices, int count, Scratch& scratch) {
    if (count <= 0) return;
    HWY_DYNAMIC_DISPATCH(TonesLanes)(voices, std::min(count, kMaxVoices), scratch);
}

void scorpios(int mode, const LaneVoice* voices, int count, Scratch& scratch) {
    if (count <= 0) return;
    HWY_DYNAMIC_DISPATCH(ScorpiosLanes)(mode, voices, std::min(count, kMaxVoices), scratch);
}

}  // namespace filterlanekernels
#endif
