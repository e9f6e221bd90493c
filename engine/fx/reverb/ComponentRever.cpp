#include "engine/fx/reverb/ComponentRever.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/BlockKernels.h"
#include "engine/PitchTables.h"
#include "engine/fx/EffectSupport.h"
#include "engine/fx/eq/EqualizerTables.h"

namespace {

const float kDecayCurve[32] = {
    0.0f,    0.1225f, 0.2279f, 0.3184f, 0.3967f, 0.4651f, 0.5247f, 0.5773f, 0.6242f, 0.6654f, 0.7026f,
    0.7355f, 0.7652f, 0.792f,  0.8159f, 0.8375f, 0.857f,  0.8747f, 0.8907f, 0.9052f, 0.9183f, 0.9302f,
    0.9409f, 0.9506f, 0.9594f, 0.9673f, 0.9744f, 0.9808f, 0.9864f, 0.9915f, 0.996f,  1.0f,
};
const float kDampCurve[32] = {
    0.0f,    0.0058f, 0.012f,  0.0187f, 0.0258f, 0.0336f, 0.0421f, 0.0514f, 0.0616f, 0.0727f, 0.0848f,
    0.098f,  0.1125f, 0.1282f, 0.1455f, 0.1644f, 0.185f,  0.2075f, 0.2321f, 0.259f,  0.2884f, 0.321f,
    0.3569f, 0.3964f, 0.4402f, 0.4897f, 0.5448f, 0.608f,  0.68f,   0.7657f, 0.8691f, 1.0f,
};
const float kWetCurve[32] = {
    0.0f,    0.011f,  0.0226f, 0.0349f, 0.048f,  0.0619f, 0.0769f, 0.0929f, 0.1099f, 0.128f,  0.1475f,
    0.1682f, 0.1905f, 0.2143f, 0.2398f, 0.2673f, 0.2968f, 0.3284f, 0.3624f, 0.399f,  0.4379f, 0.4798f,
    0.5242f, 0.5712f, 0.6208f, 0.6725f, 0.7259f, 0.7805f, 0.8358f, 0.8912f, 0.946f,  1.0f,
};

// Lengths of the mode table are samples at this rate.
constexpr float kTableRateFactor = 3.360102e-5f;   // 1 / 29761 Hz
constexpr float kNeutralLowpass = 20000.0f;        // Hz
constexpr float kWideOpen = 0.2f;                  // colour high-pass position (about 81 Hz)
constexpr float kTankFloor = 1e-30f;               // about -600 dB

float cutoffAt(float x) {
    return readWrappedTable(cutoffFrequencyTable.data(), static_cast<int>(cutoffFrequencyTable.size()), x);
}

int clampDelay(int d, int low, int high) { return d < low ? low : (d > high ? high : d); }

float larger(float a, float b) { return a > b ? a : b; }
float magnitude(float a) { return a < 0.0f ? -a : a; }

// A whole-sample delay line: reads the sample written d samples ago, then writes.
inline float readBehind(const float* line, int w, int d, int length) {
    int i = w - d;
    if (i < 0)
        i += length;
    return line[i];
}

// Asks for the stretch a whole-sample delay line of delay d will hand back over the next count
// samples (what delayBlock and delayChunks read from the line itself) to be brought towards the
// core, into its second-level cache: written up to a second ago, it is mostly out of the caches
// by then, and the block's tank runs before the reads come.
inline void fetchBehind(const float* line, int32_t w, int d, int wrap, int count) {
    int r = w - d;
    if (r < 0)
        r += wrap;
    count = count < d ? count : d;
    if (r < 0 || count <= 0)
        return;
    constexpr int kLineFloats = 16;
    for (int done = 0; done < count + kLineFloats - 1; done += kLineFloats) {
        int at = r + (done < count ? done : count - 1);
        if (at >= wrap)
            at -= wrap;
        __builtin_prefetch(line + at, 0, 2);
    }
}

inline void advance(int32_t& w, int length) {
    if (++w >= length)
        w = 0;
}

// Where four-point cubic Hermite reads at fractional delays d (3 <= d <= length - 3) fall on
// four lines (in lanes) of `length` floats whose write positions are w, for lines that are
// written at `at` and wrap at the shorter `wrap`: each read position is worked out in the float
// arithmetic of the long line, so its rounding (which grows with the position) stays the same,
// then taken to its distance behind the write. Gives the slot of the point at the position's
// whole part and the fraction.
inline void cubicPositions(fx::Ints4 w, fx::Floats4 d, int length, fx::Ints4 at, fx::Ints4 wrap, fx::Ints4& slot,
                           fx::Floats4& fraction) {
    fx::Floats4 a = __builtin_convertvector(w, fx::Floats4) - d;
    a = a < 0.0f ? a + static_cast<float>(length) : a;
    fx::Ints4 i = __builtin_convertvector(a, fx::Ints4);
    fraction = a - __builtin_convertvector(i, fx::Floats4);
    // A position just below 0 can round up to exactly the length when wrapped.
    i = i >= length ? i - length : i;
    fx::Ints4 back = w - i;
    back = back < 0 ? back + length : back;
    const fx::Ints4 p = at - back;
    slot = p < 0 ? p + wrap : p;
}

// The four-point cubic Hermite read at slot p (the point before it, it and the two after) and
// fraction f of a line wrapping at `wrap`.
inline float cubicAt(const float* line, int p, float f, int wrap) {
    const float ym1 = line[p == 0 ? wrap - 1 : p - 1];
    const float y0 = line[p];
    const float y1 = line[p + 1 >= wrap ? p + 1 - wrap : p + 1];
    const float y2 = line[p + 2 >= wrap ? p + 2 - wrap : p + 2];
    return ((((y0 - y1) * 1.5f + (y2 - ym1) * 0.5f) * f + (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)) * f +
            (y1 - ym1) * 0.5f) * f + y0;
}

// Allpass on a whole-sample line: y = gain x in + line[w - d]; line[w] = in - gain x y.
inline float allpass(float* line, int32_t& w, int d, int length, float gain, float in) {
    const float y = gain * in + readBehind(line, w, d, length);
    line[w] = in - gain * y;
    advance(w, length);
    return y;
}

// Runs a whole-sample delay line of delay d over n samples in chunks no longer than d (and not
// across either wrap), so a chunk never reads what it writes itself: body(read, write, at,
// chunk) may read the chunk's old samples first and write its new ones after.
template <class Body>
inline void delayChunks(float* line, int32_t& w, int d, int length, int n, Body&& body) {
    for (int at = 0; at < n;) {
        int r = w - d;
        if (r < 0)
            r += length;
        int chunk = n - at;
        chunk = chunk < d ? chunk : d;
        chunk = chunk < length - w ? chunk : length - w;
        chunk = chunk < length - r ? chunk : length - r;
        body(line + r, line + w, at, chunk);
        w += chunk;
        if (w >= length)
            w = 0;
        at += chunk;
    }
}

// A whole-sample delay line of delay d fed with a signal known for the whole block (in[0 ..
// n)): calls read(source, at, count) over the block's delayed signal in order, first the line's
// old samples, then, from sample d on, the block's own input d samples back (what the line would
// hand back after writing it), then writes the input into the line. The same samples as running
// it through the line in chunks no longer than d, without a chunk for every d samples.
template <class Read>
inline void delayBlock(float* line, int32_t& w, int d, int wrap, const float* in, int n, Read&& read) {
    int at = 0;
    int r = w - d;
    if (r < 0)
        r += wrap;
    const int fromLine = d < n ? d : n;
    while (at < fromLine) {
        int count = fromLine - at;
        count = count < wrap - r ? count : wrap - r;
        read(line + r, at, count);
        at += count;
        r += count;
        if (r >= wrap)
            r = 0;
    }
    if (at < n)
        read(in + (at - d), at, n - at);
    for (int done = 0; done < n;) {
        int count = n - done;
        count = count < wrap - w ? count : wrap - w;
        for (int j = 0; j < count; ++j)
            line[w + j] = in[done + j];
        done += count;
        w += count;
        if (w >= wrap)
            w = 0;
    }
}

}  // namespace

void ComponentRever::measureReach() {
    for (int i = 0; i < kLines; ++i)
        reachTable[i] = reachSamples[i] = 0.0f;
    for (int index = 0; index < kReverbModes; ++index) {
        const ReverbMode& m = reverbMode(index);
        const float trr = static_cast<float>(m.trr);
        const float sizeMt = larger(m.rngSizeMt[0], m.rngSizeMt[0] + m.rngSizeMt[1]);
        const float sizeDiff = larger(m.rngSizeDiff[0], m.rngSizeDiff[0] + m.rngSizeDiff[1]);
        for (int k = 0; k < ReverbMode::kEarlyTaps; ++k) {
            float& t = reachTable[kEarlyLines + k];
            t = larger(t, magnitude(m.dlyMT[k][0] * sizeMt));
        }
        for (int k = 0; k < ReverbMode::kDiffusers; ++k) {
            float& t = reachTable[kDiffuserLines + k];
            t = larger(t, magnitude(trr * m.dlyDF[k][0] * sizeDiff));
        }
        const float (*ap[4])[2] = {&m.dlyAP_L[0], &m.dlyAP_L[1], &m.dlyAP_R[0], &m.dlyAP_R[1]};
        const float (*wg[4])[3] = {&m.dlyWG_L[0], &m.dlyWG_L[1], &m.dlyWG_R[0], &m.dlyWG_R[1]};
        for (int k = 0; k < 4; ++k) {
            float& a = reachTable[kAllpassLines + k];
            a = larger(a, magnitude(trr * (*ap[k])[0]));
            float& t = reachTable[kTankDelayLines + k];
            t = larger(t, magnitude((*wg[k])[0] * m.dlyInside[k % 2]));
            float& depth = reachSamples[kTankDelayLines + k];
            depth = larger(depth, magnitude((*wg[k])[1]) + magnitude((*wg[k])[2]));
        }
        for (int k = 0; k < ReverbMode::kOutputTaps; ++k) {
            float& left = reachTable[kLeftTapLines + k];
            left = larger(left, magnitude(trr * m.dlyCL_L[k][1]));
            float& right = reachTable[kRightTapLines + k];
            right = larger(right, magnitude(trr * m.dlyCL_R[k][1]));
        }
    }
}

double ComponentRever::reachFor(int i, float rate) const {
    // Room for rounding and for the cubic read's two samples beyond the delay.
    return double(reachTable[i]) * double(rate) / 29761.0 * 1.01 + double(reachSamples[i]) + 16.0;
}

int32_t ComponentRever::wrapFor(int i, float rate) const {
    const int32_t allocated = delayLine(i).length;
    if (i == kPreDelayLine)
        return allocated;
    const double reach = reachFor(i, rate);
    return reach < double(allocated) ? static_cast<int32_t>(reach) : allocated;
}

int32_t ComponentRever::lineLength(int i, float rate) const {
    const int32_t whole = Component::lineLength(i, rate);
    if (i == kPreDelayLine)
        return whole;
    const double reach = reachFor(i, rate);
    return reach < double(whole) ? std::min(static_cast<int32_t>(reach) + 4, whole) : whole;
}

ComponentRever::ComponentRever() {
    for (int i = 0; i < kLines; ++i)
        registerDelayLine(&lines[i], i == kPreDelayLine ? kPreDelaySeconds : kLineSeconds);
    registerBlockBuffer(&wetLeft);
    registerBlockBuffer(&wetRight);
    for (float*& history : nodeHistory)
        registerBlockBuffer(&history);
    lastColour = lastDamp = lastDecay = std::numeric_limits<float>::quiet_NaN();
    measureReach();
}

void ComponentRever::resize(float rate) {
    setSampleRate(rate);
    wholeLength = static_cast<int32_t>(rate * kLineSeconds);
    for (int i = 0; i < kLines; ++i) {
        writePosition[i] = 0;
        wrapLength[i] = delayLine(i).length;
        // A line but the pre-delay runs over its wrap only, and is read all over it from the
        // first block on: the stretch is made resident now (a few hundred kilobytes in all)
        // rather than page by page in the first blocks that play.
        if (i != kPreDelayLine)
            touchLine(i, wrapFor(i, rate) + 4);
    }
    for (int32_t& w : tankPosition)
        w = 0;
    // Coefficients depend on the rate: recompute them at the next sample.
    lastColour = lastDamp = std::numeric_limits<float>::quiet_NaN();
}

void ComponentRever::applyMode(int index) {
    mode = reverbMode(index);
    appliedMode = index;
    lastDecay = std::numeric_limits<float>::quiet_NaN();
}

void ComponentRever::clearTail() {
    // Only what the lines were written with since the last clear (see Component): each line is
    // written a sample a frame at its write position within its wrap.
    for (int i = 0; i < kLines; ++i)
        clearWrittenPart(i, writePosition[i], wrapLength[i]);
    finishWrittenClear();
    // The filter states and nodes still hold the last input and the tank's last sample; left
    // alone they would feed more signal into the cleared lines and ring on.
    for (float& n : nodes)
        n = 0.0f;
    dampLeft = dampRight = 0.0f;
    lowpassState = highpassState = 0.0f;
    for (Biquad& b : peaks)
        b.clearState();
}

inline fx::Floats4 ComponentRever::tankReads(const int32_t* slots, const float* fractions, fx::Ints4 wrap) const {
    // Together in lanes, except near a line's wrap.
    fx::Ints4 slot;
    fx::Floats4 fraction, reads;
    __builtin_memcpy(&slot, slots, sizeof slot);
    __builtin_memcpy(&fraction, fractions, sizeof fraction);
    if (fx::allLanes((slot >= 1) & (slot < wrap - 2))) {
        const float* points[4];
        for (int k = 0; k < 4; ++k)
            points[k] = lines[kTankDelayLines + k] + slot[k] - 1;
        return fx::cubicLanes(points, fraction);
    }
    for (int k = 0; k < 4; ++k)
        reads[k] = cubicAt(lines[kTankDelayLines + k], slot[k], fraction[k], wrap[k]);
    return reads;
}

// A line's samples at positions from..from + count (wrapping at length) into out, or (Write)
// from out into the line; returns the position after the last.
template <bool Write>
inline int32_t copyRun(float* line, int32_t from, int32_t length, float* out, int count) {
    for (int done = 0; done < count;) {
        int run = count - done;
        run = run < length - from ? run : length - from;
        for (int j = 0; j < run; ++j) {
            if constexpr (Write)
                line[from + j] = out[done + j];
            else
                out[done + j] = line[from + j];
        }
        done += run;
        from += run;
        if (from >= length)
            from = 0;
    }
    return from;
}

void ComponentRever::runStagedSpan(int spanStart, int spanLength, const int32_t (*readSlot)[4],
                                   const float (*readFraction)[4], fx::Ints4 wrap, const int* apLength,
                                   const float* apGain, float G, const float* gs, const float* damp, float rate,
                                   bool useTaps, float* node, float& dL, float& dR) {
    const int L = spanLength;
    // tankRead[k][j + 1]: line k's read at sample j; tankRead[3][0] holds node 7 of the sample
    // before the span (what the first allpass of the left half is fed with).
    float tankRead[4][kTankSpan + 1];
    float apRead[4][kTankSpan], apWrite[4][kTankSpan], nodes[8][kTankSpan], dcs[kTankSpan];
    tankRead[3][0] = node[7];
    for (int j = 0; j < L; ++j) {
        const fx::Floats4 reads = tankReads(readSlot[j], readFraction[j], wrap);
        for (int k = 0; k < 4; ++k)
            tankRead[k][j + 1] = reads[k];
    }
    for (int k = 0; k < 4; ++k) {
        const int line = kAllpassLines + k;
        int32_t r = writePosition[line] - apLength[k];
        if (r < 0)
            r += wrapLength[line];
        copyRun<false>(lines[line], r, wrapLength[line], apRead[k], L);
    }
    for (int j = 0; j < L; ++j) {
        const float d = damp[spanStart + j];
        if (!(d == lastDamp)) {
            lastDamp = d;
            dampingCoefficient = fx::onePoleCoefficient(cutoffAt(1.0f - readCurve32(kDampCurve, d)), rate);
        }
        dcs[j] = dampingCoefficient;
    }
    // Left half's first allpass (fed by the right half's output of the sample before) and the
    // right half's first allpass (fed by the left half's second line).
    const float* const g = gs + spanStart;
    const float a0 = apGain[0], a1 = apGain[1], a2 = apGain[2], a3 = apGain[3];
    for (int j = 0; j < L; ++j) {
        const float in0 = G * tankRead[3][j] + g[j];
        const float y0 = a0 * in0 + apRead[0][j];
        apWrite[0][j] = in0 - a0 * y0;
        nodes[0][j] = y0;
        const float in2 = G * tankRead[1][j + 1] + g[j];
        const float y2 = a2 * in2 + apRead[2][j];
        apWrite[2][j] = in2 - a2 * y2;
        nodes[3][j] = y2;
    }
    float l = dL, r = dR;
    for (int j = 0; j < L; ++j) {
        l += (tankRead[0][j + 1] - l) * dcs[j];
        nodes[1][j] = l;
        r += (tankRead[2][j + 1] - r) * dcs[j];
        nodes[4][j] = r;
    }
    dL = l, dR = r;
    for (int j = 0; j < L; ++j) {
        const float in1 = G * nodes[1][j];
        const float y1 = a1 * in1 + apRead[1][j];
        apWrite[1][j] = in1 - a1 * y1;
        nodes[2][j] = y1;
        const float in3 = G * nodes[4][j];
        const float y3 = a3 * in3 + apRead[3][j];
        apWrite[3][j] = in3 - a3 * y3;
        nodes[5][j] = y3;
    }
    // The writes: each allpass line its own, the tank lines nodes 0, 2, 3 and 5.
    float* const tankIn[4] = {nodes[0], nodes[2], nodes[3], nodes[5]};
    for (int k = 0; k < 4; ++k) {
        const int ap = kAllpassLines + k, tank = kTankDelayLines + k;
        writePosition[ap] = copyRun<true>(lines[ap], writePosition[ap], wrapLength[ap], apWrite[k], L);
        writePosition[tank] = copyRun<true>(lines[tank], writePosition[tank], wrapLength[tank], tankIn[k], L);
    }
    const float* const tail[8] = {nodes[0], nodes[1], nodes[2], nodes[3], nodes[4], nodes[5],
                                  tankRead[1] + 1, tankRead[3] + 1};
    if (useTaps) {
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < L; ++j)
                nodeHistory[k][spanStart + j] = tail[k][j];
    } else {
        for (int j = 0; j < L; ++j) {
            wetLeft[spanStart + j] = 0.6f * (nodes[1][j] + nodes[2][j]);
            wetRight[spanStart + j] = 0.6f * (nodes[4][j] + nodes[5][j]);
        }
    }
    for (int k = 0; k < 8; ++k)
        node[k] = tail[k][L - 1];
}

void ComponentRever::process(int n, float rate, float tempo, int modeIndex, bool sync, int noteIndex,
                             const ReverbControls& c, float* left, float* right) {
    frameCount = n;
    for (int i = 0; i < kLines; ++i) {
        wrapLength[i] = wrapFor(i, rate);
        if (writePosition[i] >= wrapLength[i])
            writePosition[i] = 0;
    }
    const int preLength = wrapLength[kPreDelayLine];
    // Delays are held inside a whole second, as the lines are declared (never reached: see wrapFor).
    const int length = wholeLength;
    if (length < 8 || preLength < 8 || lines[kPreDelayLine] == nullptr)
        return;   // not prepared for a rate yet
    countWrittenFrames(n);
    for (int32_t& w : tankPosition)
        if (w >= length)
            w = 0;
    if (modeIndex != appliedMode)
        applyMode(modeIndex);
    const ReverbMode& m = mode;
    for (int k = 0; k < 4; ++k)
        lfos[k].increment = m.lfoDelta[k] / rate;

    const float v = rate * static_cast<float>(m.trr) * kTableRateFactor;
    const float invTrr = m.trr != 0 ? 1.0f / static_cast<float>(m.trr) : 0.0f;
    const float tankScale = v * invTrr;
    const bool useEarly = m.useMtDfTlPd[0] != 0;
    const bool useDiffusers = m.useMtDfTlPd[1] != 0;
    const bool useTaps = m.useMtDfTlPd[2] != 0 && m.useMtDfTlPd[3] != 0;
    const int earlyCount = m.dlyMTCount < ReverbMode::kEarlyTaps ? m.dlyMTCount : ReverbMode::kEarlyTaps;
    const int diffuserCount = m.dlyDFCount < ReverbMode::kDiffusers ? m.dlyDFCount : ReverbMode::kDiffusers;

    // Fixed lengths of this block (whole samples, kept inside the lines).
    const float (*ap[4])[2] = {&m.dlyAP_L[0], &m.dlyAP_L[1], &m.dlyAP_R[0], &m.dlyAP_R[1]};
    int apLength[4];
    float apGain[4];
    for (int k = 0; k < 4; ++k) {
        apLength[k] = clampDelay(static_cast<int>(v * (*ap[k])[0]), 1, length - 1);
        apGain[k] = (*ap[k])[1];
    }
    const float tankBase[4] = {
        tankScale * m.dlyWG_L[0][0] * m.dlyInside[0], tankScale * m.dlyWG_L[1][0] * m.dlyInside[1],
        tankScale * m.dlyWG_R[0][0] * m.dlyInside[0], tankScale * m.dlyWG_R[1][0] * m.dlyInside[1]};
    const float tankLow = 3.0f, tankHigh = static_cast<float>(length - 3);
    int tapLength[2][ReverbMode::kOutputTaps];
    int tapNode[2][ReverbMode::kOutputTaps];
    float tapGain[2][ReverbMode::kOutputTaps];
    const int tapCount[2] = {m.dlyCL_LCount < 7 ? m.dlyCL_LCount : 7, m.dlyCL_RCount < 7 ? m.dlyCL_RCount : 7};
    for (int side = 0; side < 2; ++side) {
        const float(&taps)[ReverbMode::kOutputTaps][3] = side == 0 ? m.dlyCL_L : m.dlyCL_R;
        for (int k = 0; k < ReverbMode::kOutputTaps; ++k) {
            const int node = static_cast<int>(taps[k][0]);
            tapNode[side][k] = node < 0 ? 0 : (node > 7 ? 7 : node);
            tapLength[side][k] = clampDelay(static_cast<int>(v * taps[k][1]), 1, length - 1);
            tapGain[side][k] = taps[k][2];
        }
    }
    // The synchronised pre-delay; m / tempo may ask for more than the line holds.
    const float safeTempo = tempo > 1.0f ? tempo : 1.0f;
    const float maxPreDelay = static_cast<float>(preLength - 2);
    float syncDelay = fx::noteMultiplier(noteIndex) / safeTempo * rate;
    syncDelay = syncDelay < maxPreDelay ? syncDelay : maxPreDelay;

    // Early and diffuser spacings follow the decay: worked out again only when it moves.
    int earlyDelay[ReverbMode::kEarlyTaps] = {};
    int diffuserDelay[ReverbMode::kDiffusers] = {};
    const auto spacings = [&] {
        for (int k = 0; k < earlyCount; ++k)
            earlyDelay[k] = clampDelay(static_cast<int>(tankScale * m.dlyMT[k][0] * sizeMt), 1, length - 1);
        for (int k = 0; k < diffuserCount; ++k)
            diffuserDelay[k] = clampDelay(static_cast<int>(v * m.dlyDF[k][0] * sizeDiff), 1, length - 1);
    };
    spacings();

    // The early taps', diffusers' and output taps' reads of the block, fetched ahead (the spacings
    // as they stand at the block's start).
    if (useEarly)
        for (int k = 0; k < earlyCount; ++k)
            fetchBehind(lines[kEarlyLines + k], writePosition[kEarlyLines + k], earlyDelay[k],
                        wrapLength[kEarlyLines + k], n);
    if (useDiffusers)
        for (int k = 0; k < diffuserCount; ++k)
            fetchBehind(lines[kDiffuserLines + k], writePosition[kDiffuserLines + k], diffuserDelay[k],
                        wrapLength[kDiffuserLines + k], n);
    if (useTaps)
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < tapCount[side]; ++k) {
                const int line = (side == 0 ? kLeftTapLines : kRightTapLines) + k;
                fetchBehind(lines[line], writePosition[line], tapLength[side][k], wrapLength[line], n);
            }

    // The input colour and the pre-delay for the whole block first (into wetRight), then the
    // early taps and diffusers line by line over runs of constant decay (into wetLeft), then the
    // tank sample by sample, then the output taps line by line: every line sees the same
    // values in the same order as sample by sample, only the lines are no longer interleaved.
    float* const pre = lines[kPreDelayLine];
    float* const xs = wetRight;
    float* const gs = wetLeft;
    float s = lowpassState, h = highpassState;
    for (int i = 0; i < n; ++i) {
        // Input colour.
        const float colour = c.color[i];
        if (!(colour == lastColour)) {
            lastColour = colour;
            float lowFrequency = kNeutralLowpass, highFrequency = cutoffAt(kWideOpen);
            if (colour < 0.49f)
                lowFrequency = cutoffAt(2.0f * colour);
            else if (colour >= 0.51f)
                highFrequency = cutoffAt(1.6f * (colour - 0.5f) + kWideOpen);
            lowpassCoefficient = fx::onePoleCoefficient(lowFrequency, rate);
            highpassCoefficient = fx::onePoleCoefficient(highFrequency, rate);
        }
        float x = (left[i] + right[i]) * 0.5f;
        s += (x - s) * lowpassCoefficient;
        h += (s - h) * highpassCoefficient;
        x = s - h;

        // Pre-delay: bypassed (line untouched) with sync off and a free time of exactly 0.
        const float pretime = c.pretime[i];
        if (sync || pretime != 0.0f) {
            float d = sync ? syncDelay : pretime * rate;
            d = d > 0.0f ? (d < maxPreDelay ? d : maxPreDelay) : 0.0f;
            int32_t& w = writePosition[kPreDelayLine];
            pre[w] = x;
            const int whole = static_cast<int>(d);
            const float f = d - static_cast<float>(whole);
            int i0 = w - whole;
            if (i0 < 0)
                i0 += preLength;
            const int i1 = i0 == 0 ? preLength - 1 : i0 - 1;
            x = (1.0f - f) * pre[i0] + f * pre[i1];
            advance(w, preLength);
        }
        xs[i] = x;
        gs[i] = x;
    }

    float dL = dampLeft, dR = dampRight;
    float node[8];
    for (int k = 0; k < 8; ++k)
        node[k] = nodes[k];

    for (int start = 0; start < n;) {
        // Decay sets the tank gain and the early and diffuser spacings.
        const float decay = c.decay[start];
        if (!(decay == lastDecay)) {
            lastDecay = decay;
            const float F = readCurve32(kDecayCurve, decay);
            tankGain = m.rngDecTail[0] + F * m.rngDecTail[1];
            sizeMt = m.rngSizeMt[0] + F * m.rngSizeMt[1];
            sizeDiff = m.rngSizeDiff[0] + F * m.rngSizeDiff[1];
            spacings();
        }
        int end = start + 1;
        while (end < n && c.decay[end] == lastDecay)
            ++end;
        const int count = end - start;
        const float G = tankGain;

        if (useEarly) {
            for (int k = 0; k < earlyCount; ++k) {
                const int line = kEarlyLines + k;
                const float gain = m.dlyMT[k][1];
                float* g = gs + start;
                const float* x = xs + start;
                delayBlock(lines[line], writePosition[line], earlyDelay[k], wrapLength[line], x, count,
                           [&](const float* read, int at, int chunk) {
                               for (int j = 0; j < chunk; ++j)
                                   g[at + j] += gain * read[j];
                           });
            }
        }
        if (useDiffusers) {
            for (int k = 0; k < diffuserCount; ++k) {
                const int line = kDiffuserLines + k;
                const float gain = m.dlyDF[k][1];
                float* g = gs + start;
                delayChunks(lines[line], writePosition[line], diffuserDelay[k], wrapLength[line], count,
                            [&](const float* read, float* write, int at, int chunk) {
                                for (int j = 0; j < chunk; ++j) {
                                    const float in = g[at + j];
                                    const float y = gain * in + read[j];
                                    write[j] = in - gain * y;
                                    g[at + j] = y;
                                }
                            });
            }
        }

        // The tank lines' read positions follow from the LFOs and the write positions alone,
        // never from what the lines hold: they are worked out span by span ahead of the tank.
        constexpr int kSpan = kTankSpan;
        for (int spanStart = start; spanStart < end; spanStart += kSpan) {
            const int spanEnd = end - spanStart < kSpan ? end : spanStart + kSpan;
            alignas(16) int32_t readSlot[kSpan][4];
            alignas(16) float readFraction[kSpan][4];
            fx::Ints4 written, position, wrap;
            fx::Floats4 nearest = {tankHigh, tankHigh, tankHigh, tankHigh};
            for (int k = 0; k < 4; ++k) {
                written[k] = writePosition[kTankDelayLines + k];
                wrap[k] = wrapLength[kTankDelayLines + k];
                position[k] = tankPosition[k];
            }
            for (int i = spanStart; i < spanEnd; ++i) {
                const float r0 = lfos[0].step(), r1 = lfos[1].step(), r2 = lfos[2].step(), r3 = lfos[3].step();
                const fx::Floats4 delay = {tankBase[0] + r2 * m.dlyWG_L[0][1],
                                           tankBase[1] + r1 * m.dlyWG_L[1][1] - r2 * m.dlyWG_L[1][2],
                                           tankBase[2] + r0 * m.dlyWG_R[0][1], tankBase[3] + r3 * m.dlyWG_R[1][1]};
                const fx::Floats4 d = delay < tankLow ? tankLow : (delay > tankHigh ? tankHigh : delay);
                fx::Ints4 slot;
                fx::Floats4 fraction;
                cubicPositions(position, d, length, written, wrap, slot, fraction);
                __builtin_memcpy(readSlot[i - spanStart], &slot, sizeof slot);
                __builtin_memcpy(readFraction[i - spanStart], &fraction, sizeof fraction);
                nearest = d < nearest ? d : nearest;
                written += 1;
                written = written >= wrap ? 0 : written;
                position += 1;
                position = position >= length ? 0 : position;
            }
            for (int k = 0; k < 4; ++k)
                tankPosition[k] = position[k];

            // When no read of the span reaches a sample the span itself writes (every tank read's
            // newest point, and every allpass read, older than the span), the span runs in stages:
            // all reads first, the allpasses the damping does not feed in one loop, the damping
            // alone sample by sample, the allpasses after it in another loop, then the writes.
            // Each sample gets the same values in the same operations as sample by sample; only
            // the loops without the damping's recurrence now vectorise. A tank read at delay d
            // has its newest point d - 2 samples behind the write, less a rounding of the
            // position far below a sample, so delays of at least the span's length + 3 keep every
            // tank read out of the span.
            // Shorter delays than that split the span into stages as long as they allow.
            const int spanLength = spanEnd - spanStart;
            float nearestDelay = nearest[0];
            for (int k = 1; k < 4; ++k)
                nearestDelay = nearest[k] < nearestDelay ? nearest[k] : nearestDelay;
            int stage = 0;
            if (nearestDelay >= static_cast<float>(kSpan + 3))
                stage = kSpan;
            else if (nearestDelay >= static_cast<float>(kMinimumStage + 3))
                stage = static_cast<int>(nearestDelay) - 3;
            for (int k = 0; k < 4; ++k)
                stage = apLength[k] < stage ? apLength[k] : stage;
            if (stage >= kMinimumStage) {
                for (int at = 0; at < spanLength; at += stage)
                    runStagedSpan(spanStart + at, spanLength - at < stage ? spanLength - at : stage, readSlot + at,
                                  readFraction + at, wrap, apLength, apGain, G, gs, c.damp, rate, useTaps, node, dL,
                                  dR);
                continue;
            }
            for (int i = spanStart; i < spanEnd; ++i) {
                const int j = i - spanStart;
                const float g = gs[i];
                const float damp = c.damp[i];
                if (!(damp == lastDamp)) {
                    lastDamp = damp;
                    dampingCoefficient =
                        fx::onePoleCoefficient(cutoffAt(1.0f - readCurve32(kDampCurve, damp)), rate);
                }
                const float dc = dampingCoefficient;

                // The four tank lines' reads of this sample come before any of its writes (no
                // read reaches the slot a line is about to be written at).
                const fx::Floats4 reads = tankReads(readSlot[j], readFraction[j], wrap);

                // A tank line read at its modulated delay, then fed.
                const auto tank = [&](int k, float in) {
                    const int line = kTankDelayLines + k;
                    lines[line][writePosition[line]] = in;
                    advance(writePosition[line], wrapLength[line]);
                    return reads[k];
                };
                const auto tankAllpass = [&](int k, float in) {
                    const int line = kAllpassLines + k;
                    return allpass(lines[line], writePosition[line], apLength[k], wrapLength[line], apGain[k], in);
                };

                // Left half; node 7 is the right half's output of the previous sample.
                node[0] = tankAllpass(0, G * node[7] + g);
                dL += (tank(0, node[0]) - dL) * dc;
                node[1] = dL;
                node[2] = tankAllpass(1, G * node[1]);
                node[6] = tank(1, node[2]);
                // Right half.
                node[3] = tankAllpass(2, G * node[6] + g);
                dR += (tank(2, node[3]) - dR) * dc;
                node[4] = dR;
                node[5] = tankAllpass(3, G * node[4]);
                node[7] = tank(3, node[5]);
                if (useTaps) {
                    for (int k = 0; k < 8; ++k)
                        nodeHistory[k][i] = node[k];
                } else {
                    wetLeft[i] = 0.6f * (node[1] + node[2]);
                    wetRight[i] = 0.6f * (node[4] + node[5]);
                }
            }
        }
        start = end;
    }

    if (useTaps) {
        for (int side = 0; side < 2; ++side) {
            float* const sum = side == 0 ? wetLeft : wetRight;
            for (int i = 0; i < n; ++i)
                sum[i] = 0.0f;
            const int first = side == 0 ? kLeftTapLines : kRightTapLines;
            for (int k = 0; k < tapCount[side]; ++k) {
                const int line = first + k;
                const float gain = tapGain[side][k];
                const float* source = nodeHistory[tapNode[side][k]];
                delayBlock(lines[line], writePosition[line], tapLength[side][k], wrapLength[line], source, n,
                           [&](const float* read, int at, int chunk) {
                               for (int j = 0; j < chunk; ++j)
                                   sum[at + j] += gain * read[j];
                           });
            }
        }
    }
    // Under flush-to-zero the tank settles a few hundred ulps above zero instead of at it
    // (a one-pole whose steps flush stops short); the peaking filters would carry that on
    // for ever, so the tail would never end in the exact zeros the engine waits for.
    for (int i = 0; i < n; ++i) {
        wetLeft[i] = std::fabs(wetLeft[i]) < kTankFloor ? 0.0f : wetLeft[i];
        wetRight[i] = std::fabs(wetRight[i]) < kTankFloor ? 0.0f : wetRight[i];
    }
    lowpassState = s;
    highpassState = h;
    dampLeft = dL;
    dampRight = dR;
    for (int k = 0; k < 8; ++k)
        nodes[k] = node[k];

    // The peaking filters sit outside the tank, so filtering the block equals filtering each
    // sample as it leaves the tank.
    const int notchCount = m.notchCount < ReverbMode::kNotches ? m.notchCount : ReverbMode::kNotches;
    Biquad* notches[ReverbMode::kNotches];
    for (int k = 0; k < notchCount; ++k) {
        peaks[k].design(rate, Biquad::PeakingEq, float(m.notch[k][0]), eqQOf(m.notch[k][1]), float(m.notch[k][2]), 0);
        notches[k] = &peaks[k];
    }
    Biquad::runCascade(notches, notchCount, n, wetLeft, wetRight);

    for (int i = 0; i < n; ++i) {
        const float S = (c.wide[i] + 1.0f) * 0.5f;
        const float wetL = S * wetLeft[i] + (1.0f - S) * wetRight[i];
        const float wetR = (1.0f - S) * wetLeft[i] + S * wetRight[i];
        const float W = readCurve32(kWetCurve, c.wet[i]);
        if (W < 0.7f) {
            const float gain = W * 1.43f;
            left[i] += gain * wetL;
            right[i] += gain * wetR;
        } else {
            const float dry = (1.0f - W) * 3.3333f;
            left[i] = wetL + dry * left[i];
            right[i] = wetR + dry * right[i];
        }
    }
}
