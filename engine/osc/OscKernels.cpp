// The oscillator kernels' lanes in and out of the table readers (load, store, the crossfades'
// state), and two small kernels of the generators' blocks: the note scan and the means of a
// doubled rate's pairs. The generators' own kernels are in OscClassicKernels.cpp,
// OscFmKernels.cpp and OscHardFmKernels.cpp. Compiled once per instruction set by Highway's
// foreach_target; the entry points at the end dispatch to the best one the processor offers.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/OscKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/osc/OscKernels-inl.h"

#include "engine/osc/OscLaneTracks.h"

HWY_BEFORE_NAMESPACE();
namespace osckernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void PairMeans(const float* in, float* out, int n) {
    const D d;
    const int lanes = int(hn::Lanes(d));
    const V half = hn::Set(d, 0.5f);
    int s = 0;
    for (; s + lanes <= n; s += lanes) {
        V even, odd;
        hn::LoadInterleaved2(d, in + 2 * s, even, odd);
        hn::StoreU(hn::Mul(hn::Add(even, odd), half), d, out + s);
    }
    for (; s < n; ++s) out[s] = (in[2 * s] + in[2 * s + 1]) * 0.5f;
}

void ScanNotes(const NoteEvent* records, int n, float first, int* same, int32_t* codes) {
    constexpr int lanes = int(HWY_LANES(float));
    int count = 0;
    int32_t any = 0;
    int i = 0;
    if constexpr (lanes >= 4) {
        // Four 32-bit fields a record, so a vector holds whole records: the pitch lanes compare,
        // the code lanes gather their OR.
        const D d;
        const DI di;
        constexpr int per = lanes / 4;
        const VI field = hn::And(hn::Iota(di, 0), hn::Set(di, 3));
        const auto pitchLane = hn::RebindMask(d, hn::Eq(field, hn::Zero(di)));
        const auto codeLane = hn::Eq(field, hn::Set(di, 1));
        const V f = hn::Set(d, first);
        const auto* fields = reinterpret_cast<const float*>(records);
        const auto* words = reinterpret_cast<const int32_t*>(records);
        VI acc = hn::Zero(di);
        for (; i + per <= n; i += per) {
            count += int(hn::CountTrue(d, hn::And(hn::Eq(hn::LoadU(d, fields + 4 * i), f), pitchLane)));
            acc = hn::Or(acc, hn::IfThenElseZero(codeLane, hn::LoadU(di, words + 4 * i)));
        }
        alignas(64) int32_t lanesOr[kMaxLanes];
        hn::Store(acc, di, lanesOr);
        for (int k = 0; k < lanes; ++k) any |= lanesOr[k];
    }
    for (; i < n; ++i) {
        count += records[i].pitch == first;
        any |= records[i].oscCode;
    }
    *same = count;
    *codes = any;
}

}  // namespace HWY_NAMESPACE
}  // namespace osckernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace osckernels {

HWY_EXPORT(ScanNotes);
HWY_EXPORT(PairMeans);

void pairMeans(const float* in, float* out, int n) { HWY_DYNAMIC_DISPATCH(PairMeans)(in, out, n); }

void scanNotes(const NoteEvent* records, int n, float first, int& same, int32_t& codes) {
    HWY_DYNAMIC_DISPATCH(ScanNotes)(records, n, first, &same, &codes);
}

bool loadSine(TableReader* const* readers, int n, Readers& out, bool fades) {
    for (int i = 0; i < kMaxLanes; ++i) {
        const TableReader& r = *readers[i < n ? i : 0];
        if (i < n && r.fading && (!fades || !r.oldSaw)) return false;
        out.phase[i] = r.phase;
        out.increment[i] = r.increment;
        out.lastQ[i] = r.lastPitchIndex;
    }
    return true;
}

void storeSine(const Readers& in, TableReader* const* readers, int n) {
    for (int i = 0; i < n; ++i) {
        TableReader& r = *readers[i];
        r.phase = in.phase[i];
        r.increment = in.increment[i];
        r.lastPitchIndex = in.lastQ[i];
        r.saw = Wavetables::get().waveLevel(0, 0);
    }
}

bool Fades::setFading(int i, const TableReader& r, bool readsWave, int n) {
    const Wavetables& t = Wavetables::get();
    sawOff[i] = int32_t(r.oldSaw - t.data());
    if (readsWave) {
        if (!r.oldLevelA) return false;
        offA[i] = int32_t(r.oldLevelA - t.data());
        const bool hasB = r.oldLevelB && r.oldWeightB != 0.0f;
        offB[i] = hasB ? int32_t(r.oldLevelB - t.data()) : offA[i];
        weightB[i] = hasB ? r.oldWeightB : 0.0f;
    } else {
        offA[i] = offB[i] = 0, weightB[i] = 0.0f;
    }
    fade[i] = r.fade, step[i] = r.fadeStep;
    // Sample k fades while fade - k step stays above 0 (sample 0 always: a running crossfade
    // has some fade left).
    const float f = r.fade, st = r.fadeStep;
    int end = st > 0.0f && f < float(n) * st ? int(f / st) : n;
    while (end > 1 && !(f - float(end - 1) * st > 0.0f)) --end;
    while (end < n && f - float(end) * st > 0.0f) ++end;
    len[i] = std::clamp(end, 1, n);
    oldPhase[i] = uint32_t(uint64_t(double(r.oldPhase) * kFixed));
    // Whole cycles off an increment of a cycle or more (very low rates); the rounding up to a
    // whole cycle wraps to 0.
    double inc = double(r.oldIncrement);
    if (!(inc >= 0.0 && inc < double(kCycle))) {
        inc = std::fmod(inc, double(kCycle));
        if (inc < 0.0) inc += double(kCycle);
    }
    oldIncrement[i] = uint32_t(uint64_t(inc * kFixed + 0.5));
    return true;
}

void Fades::advance(int i, TableReader& r, int n) const {
    if (!r.fading) return;
    if (len[i] < n || !(r.fade - float(n) * r.fadeStep > 0.0f)) {
        r.fading = false;
        return;
    }
    r.fade -= float(n) * r.fadeStep;
    const float p = float(double(oldPhase[i] + uint32_t(n) * oldIncrement[i]) / kFixed);
    r.oldPhase = p < kCycle ? p : 0.0f;  // a phase just below the wrap may round up to it
}

namespace {
// Lanes [from, kMaxLanes) of out as copies of lane 0.
void copyPadding(Readers& out, int from) {
    for (int i = from; i < kMaxLanes; ++i) {
        out.phase[i] = out.phase[0];
        out.increment[i] = out.increment[0];
        out.lastQ[i] = out.lastQ[0];
        out.note[i] = out.note[0];
        out.offA[i] = out.offA[0];
        out.offB[i] = out.offB[0];
        out.weightB[i] = out.weightB[0];
        out.sawOff[i] = out.sawOff[0];
    }
}
}  // namespace

bool load(TableReader* const* readers, int n, const float* waveSet, Readers& out, bool fades) {
    const float* data = Wavetables::get().data();
    const float* setEnd = waveSet + Wavetables::kLevels * Wavetables::kTableStride;
    auto inSet = [&](const float* t) { return t >= waveSet && t < setEnd; };
    // Lane i from reader r (checked as a sub-voice's where check is set).
    auto fill = [&](int i, const TableReader& r, bool check) {
        if (check) {
            if ((r.fading && (!fades || !r.oldSaw)) || !r.saw) return false;
            // A reader whose tables are the given set's goes in whichever set its last wrap
            // recorded (none yet, for a reader that has never wrapped): its next wrap would only
            // record the set. So does one that has read nothing yet (its first read takes the
            // set's level 0).
            if (waveSet) {
                const bool ready = r.levelA ? inSet(r.levelA) && (!r.levelB || inSet(r.levelB)) : !r.wrapSet;
                if (r.fadePending || !ready) return false;
            }
        }
        out.phase[i] = r.phase;
        out.increment[i] = r.increment;
        out.lastQ[i] = r.lastPitchIndex;
        out.sawOff[i] = int32_t(r.saw - data);
        out.note[i] = (out.sawOff[i] - kSawBase) / Wavetables::kTableStride;
        if (out.sawOff[i] < kSawBase || out.note[i] > 127) return false;  // not a saw table (a sine reader)
        if (waveSet && !r.levelA) {
            out.offA[i] = out.offB[i] = int32_t(waveSet - data);  // the set's level 0, as the first read takes
            out.weightB[i] = 0.0f;
        } else if (waveSet) {
            out.offA[i] = int32_t(r.levelA - data);
            const bool hasB = r.levelB && r.weightB != 0.0f;
            out.offB[i] = hasB ? int32_t(r.levelB - data) : out.offA[i];
            out.weightB[i] = hasB ? r.weightB : 0.0f;
        } else {
            out.offA[i] = out.offB[i] = 0;
            out.weightB[i] = 0.0f;
        }
        return true;
    };
    if (n <= 0) {
        // No sub-voice: every lane reader 0's, unchecked.
        if (!fill(0, *readers[0], false)) return false;
        copyPadding(out, 1);
        return true;
    }
    for (int i = 0; i < n && i < kMaxLanes; ++i)
        if (!fill(i, *readers[i], true)) return false;
    // The padding lanes: copies of lane 0.
    copyPadding(out, n);
    return true;
}

void store(const Readers& in, TableReader* const* readers, int n, const float* waveSet) {
    const Wavetables& t = Wavetables::get();
    for (int i = 0; i < n; ++i) {
        TableReader& r = *readers[i];
        r.phase = in.phase[i];
        r.increment = in.increment[i];
        r.lastPitchIndex = in.lastQ[i];
        r.saw = t.sawTable(in.note[i] < 0 ? 0 : in.note[i] > 127 ? 127 : in.note[i]);
        if (waveSet) {
            r.wrapSet = waveSet;
            r.levelA = t.data() + in.offA[i];
            r.weightB = in.weightB[i];
            r.levelB = r.weightB != 0.0f ? t.data() + in.offB[i] : nullptr;
            r.weightA = 1.0f - r.weightB;
        }
    }
}

}  // namespace osckernels
#endif