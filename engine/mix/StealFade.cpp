/*
 * Smooths the jump in a voice's output when it takes a new note, by adding a decaying copy of the
 * step. prepare() sets the length and shape table; apply() then runs per voice and block, splits
 * the block at the steals and lets addFade() write each stretch. A fade's position and the voice's
 * last output carry over between blocks, so apply() is needed even in blocks without steals.
 */
#include "engine/mix/StealFade.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Has to match the voice sum's formula, since the step is measured from what that sum added for
// this voice.
float voiceSample(const StealFade::VoiceBlock& v, const float* channel, int i) {
    float x = channel[i] * v.envelope[i];
    if (v.gain != nullptr)
        x *= v.gain[i] * v.amount + (1.0f - v.amount);
    return x;
}

}  // namespace

void StealFade::prepare(float sampleRate) {
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    // 44100 Hz gives 176.4, rounded to 176 samples. The minimum of 1 keeps the division below
    // defined.
    length = static_cast<int32_t>(std::lround(rate * kFadeSeconds));
    if (length < 1)
        length = 1;
    phaseStep = kPi / static_cast<float>(length);
    shapeCount = length < kShapes ? length : kShapes;
    for (int32_t p = 0; p < shapeCount; ++p)
        shapes[p] = 0.5f + 0.5f * std::cos(phaseStep * static_cast<float>(p));
    reset();
}

void StealFade::reset() {
    // A position equal to length marks a fade as finished, which is why prepare() resets only
    // after setting length.
    for (Fade& f : fades) f = Fade{0.0f, 0.0f, length, 0.0f, 0.0f};
}

float StealFade::shape(int32_t position) const {
    if (position >= 0 && position < shapeCount)
        return shapes[position];
    return 0.5f + 0.5f * std::cos(phaseStep * static_cast<float>(position));
}

void StealFade::addFade(Fade& f, int from, int to, float* outLeft, float* outRight, float* lastOffsetLeft,
                        float* lastOffsetRight) const {
    // An empty span leaves the last offsets untouched. A second steal at the same sample thus
    // still sees the fade value from the sample before and sets up the same step again.
    if (from >= to)
        return;
    float l = 0.0f, r = 0.0f;
    // The fade's state in locals: the output might alias it.
    const float stepLeft = f.left, stepRight = f.right;
    int32_t position = f.position;
    for (int i = from; i < to && position < length; ++i, ++position) {
        const float w = shape(position);
        l = stepLeft * w;
        r = stepRight * w;
        outLeft[i] += l;
        outRight[i] += r;
        if (position + 1 >= length && i + 1 < to)
            l = r = 0.0f;   // the fade ended before the last sample of the span
    }
    f.position = position;
    *lastOffsetLeft = l;
    *lastOffsetRight = r;
}

void StealFade::apply(int v, const VoiceBlock* voice, const int* stealTimes, int stealCount, float* outLeft,
                      float* outRight, int n) {
    if (v < 0 || v >= kVoices || n <= 0)
        return;
    Fade& f = fades[v];
    int cursor = 0;
    float offsetLeft = 0.0f, offsetRight = 0.0f;   // the fade's value at sample cursor - 1
    for (int k = 0; k < stealCount; ++k) {
        int t = stealTimes[k];
        // Late times move to the last sample (70 becomes 63 for n = 64), and none may fall behind
        // the cursor, or a stretch would receive its fade twice.
        t = t < 0 ? 0 : (t >= n ? n - 1 : t);
        if (t < cursor)
            t = cursor;
        addFade(f, cursor, t, outLeft, outRight, &offsetLeft, &offsetRight);
        // What the listener heard from this voice just before the steal: the old sound plus what
        // remains of an earlier fade.
        float beforeLeft, beforeRight;
        // The sample before offset 0 belongs to the previous block, so the stored last output
        // stands in for it.
        if (t == 0) {
            beforeLeft = f.lastLeft, beforeRight = f.lastRight;
        } else if (voice != nullptr) {
            // Recomputed from the voice's own buffers, because the output may already contain
            // other voices.
            beforeLeft = voiceSample(*voice, voice->left, t - 1) + offsetLeft;
            beforeRight = voiceSample(*voice, voice->right, t - 1) + offsetRight;
        } else {
            beforeLeft = offsetLeft, beforeRight = offsetRight;
        }
        cursor = t;
        // A voice that was silent has nothing to fade (a note spread over idle voices stays as it is).
        if (beforeLeft == 0.0f && beforeRight == 0.0f)
            continue;
        const float nowLeft = voice != nullptr ? voiceSample(*voice, voice->left, t) : 0.0f;
        const float nowRight = voice != nullptr ? voiceSample(*voice, voice->right, t) : 0.0f;
        // If the old sound stood at 0.3 and the new one starts at -0.1, the step is 0.4. The
        // weight at position 0 is 1, so the first new sample comes out at 0.3.
        f.left = beforeLeft - nowLeft;
        f.right = beforeRight - nowRight;
        f.position = 0;
    }
    float endLeft = 0.0f, endRight = 0.0f;
    addFade(f, cursor, n, outLeft, outRight, &endLeft, &endRight);
    // A silent voice without a running fade stores 0 here, so a steal at the start of the next
    // block adds no fade.
    f.lastLeft = (voice != nullptr ? voiceSample(*voice, voice->left, n - 1) : 0.0f) + endLeft;
    f.lastRight = (voice != nullptr ? voiceSample(*voice, voice->right, n - 1) : 0.0f) + endRight;
}
