#include "engine/midi/VoiceMidi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"
#include "engine/PitchTables.h"

namespace {

const float kVelocityCurve[32] = {0, 0.0058f, 0.0125f, 0.0201f, 0.0286f, 0.0381f, 0.0485f, 0.06f,
                                  0.0725f, 0.0861f, 0.101f, 0.117f, 0.1344f, 0.1533f, 0.1736f, 0.1955f,
                                  0.2191f, 0.2445f, 0.2718f, 0.3015f, 0.3336f, 0.3682f, 0.4056f, 0.4467f,
                                  0.4913f, 0.5403f, 0.5946f, 0.655f, 0.7227f, 0.8005f, 0.8911f, 1};
const float kGlideShapeCurve[32] = {0, 0.0032f, 0.0064f, 0.0095f, 0.0126f, 0.0158f, 0.0192f, 0.0227f,
                                    0.0266f, 0.0309f, 0.0358f, 0.0416f, 0.0484f, 0.0566f, 0.0669f, 0.0794f,
                                    0.0947f, 0.1141f, 0.1377f, 0.1669f, 0.2025f, 0.245f, 0.2949f, 0.3528f,
                                    0.4177f, 0.4889f, 0.5656f, 0.6471f, 0.7318f, 0.8195f, 0.9091f, 1};
constexpr int kMaxEventsPerBlock = VoiceMidi::kRing - 1;   // one entry always marks the end

}  // namespace

VoiceMidi::VoiceMidi(int i, MidiShared* s) : index(i), shared(s) { setBlockSize(0); }

void VoiceMidi::setBlockSize(int frames) {
    capacity = frames < 0 ? 0 : (frames > kMaxFrames ? kMaxFrames : frames);
    // Fresh vectors rather than resize, so that a smaller block gives the memory back.
    const auto size = static_cast<std::size_t>(capacity) + 8;
    CacheLineVector<float>(size, 0.0f).swap(velocity);
    CacheLineVector<float>(size, 1.0f).swap(inverseVelocity);
    CacheLineVector<float>(size, kDefaultPitch).swap(pitch);
    CacheLineVector<float>(size, 0.0f).swap(keyFollow);
    CacheLineVector<float>(size, 0.0f).swap(randomBipolarBuffer);
    CacheLineVector<float>(size, 0.0f).swap(randomUnipolarBuffer);
    CacheLineVector<int32_t>(size, 0).swap(eventMask);
    CacheLineVector<NoteEvent>(size, NoteEvent{kDefaultPitch, 0, 0, 0}).swap(events);
    clear();
}

void VoiceMidi::setTune(float transposeSemitones, float fineSemitones) {
    transpose = transposeSemitones;
    fine = fineSemitones;
    tuneOffset = (transpose + fine) / 127.0f;
    renderCountdown = 2;
}

void VoiceMidi::write(int time, const MidiRingEntry& entry) {
    // At most 255 events per voice and block; further ones are dropped rather than overwriting
    // events not yet rendered.
    if (eventsThisBlock >= kMaxEventsPerBlock)
        return;
    ++eventsThisBlock;
    if (writeIndex >= ringUsed)
        ringUsed = writeIndex + 1;
    MidiRingEntry& e = ring[writeIndex];
    e = entry;
    // Events arrive in time order; one that does not is played at the time of the previous one.
    e.delta = time > lastEventTime ? time - lastEventTime : 0;
    lastEventTime = time > lastEventTime ? time : lastEventTime;
    writeIndex = (writeIndex + 1) % kRing;
    ring[writeIndex].delta = -1;
    renderCountdown = 2;
}

void VoiceMidi::addEvent(int time, int key, float drift, int vel, float step, int curve, float start,
                         int c1, int c2, int c3) {
    if (start > -1.0f)
        startPitch = start;
    MidiRingEntry entry;
    entry.key = key;
    entry.velocity = vel;
    entry.drift = drift;
    entry.glideStep = step;
    entry.glideCurve = curve;
    entry.oscCode = c1;
    entry.envCode = c2;
    entry.lfoCode = c3;
    const EngineContext* context = shared->context;
    if (context && context->playMode < 4 && context->anticlick && step == 0.0f)
        entry.glideStep = 441.0f / shared->sampleRate;
    write(time, entry);
}

void VoiceMidi::addRelease(int time, int key) {
    MidiRingEntry entry;
    entry.key = key;
    entry.velocity = 0;
    write(time, entry);
}

void VoiceMidi::resetBlockEvents() {
    lastEventTime = 0;
    // Only entries written since the last reset can hold anything but -1.
    const int used = ringUsed < 128 ? ringUsed : 128;
    for (int i = 0; i < used; ++i)
        ring[i].delta = -1;
    ringUsed = ringUsed > 128 ? ringUsed : 0;
    writeIndex = readIndex = 0;
    eventsThisBlock = 0;
}

void VoiceMidi::clear() {
    fillBlock(velocity.data(), 0.0f, capacity);
    fillBlock(inverseVelocity.data(), 0.0f, capacity);
    fillBlock(pitch.data(), 0.0f, capacity);
    fillBlock(keyFollow.data(), 0.0f, capacity);
    fillBlock(randomBipolarBuffer.data(), 0.0f, capacity);
    fillBlock(randomUnipolarBuffer.data(), 0.0f, capacity);
    for (int i = 0; i < capacity; ++i) {
        eventMask[i] = 0;
        events[i] = NoteEvent{currentPitch, 0, 0, 0};
    }
    codesWritten = false;
    maskExtent = 0;
    pitchUniform = true;
    // The next block writes the held values back into the cleared buffers.
    renderCountdown = 2;
    lastBlockSize = 0;
}

float VoiceMidi::mapToScale(float p) const {
    const float x = p * 127.0f;
    const float r = shared->referenceNote;
    const float S = shared->scaleSize;
    const float* T = shared->scaleTable;
    const float Q = shared->period;
    const int size = static_cast<int>(S);
    auto interpolate = [&](float u) {
        int j = static_cast<int>(u);
        if (j < 0)
            j = 0;
        if (j > size)
            j = size;
        const float next = j + 1 <= size ? T[j + 1] : T[0];
        return T[j] + (next - T[j]) * (u - static_cast<float>(j));
    };
    float result;
    if (x >= r) {
        const float d = (x - r) / S;
        const float o = std::floor(d);
        const float u = (d - o) * S;
        result = r + o * Q + interpolate(u);
    } else {
        const float d = (r - x) / S;
        const float o = std::floor(d);
        const float u = (1.0f - (d - o)) * S;
        result = r - (o + 1.0f) * Q + interpolate(u);
    }
    if (!(result > 0.0f))
        result = 0.0f;
    if (result > 127.0f)
        result = 127.0f;
    return result / 127.0f;
}

void VoiceMidi::render(int n, const float* bend, float bendUp, float bendDown) {
    if (n > capacity)
        n = capacity;
    const EngineContext* context = shared->context;
    const bool anticlick = context && context->anticlick;
    const float k = halfSine((anticlick ? 120.0f : 20000.0f) / shared->sampleRate);

    // The last block's codes stand where its events did, below its mask's extent; every record
    // from there on holds none.
    const int codeExtent = maskExtent;
    std::fill(eventMask.begin(), eventMask.begin() + maskExtent, 0);
    maskExtent = 0;
    auto clearCodes = [&](int to) {
        for (int i = 0; i < to; ++i)
            events[i].oscCode = events[i].envCode = events[i].lfoCode = 0;
    };
    const bool resized = n != lastBlockSize;
    lastBlockSize = n;
    if (bend && bend[0] != 0.0f)
        renderCountdown = 2;
    if (renderCountdown == 0) {
        if (resized) {
            // The held values over the new length (a rendered block writes them all anyway).
            fillBlock(velocity.data(), velocitySmoothed, n);
            fillBlock(inverseVelocity.data(), 1.0f - velocitySmoothed, n);
            fillBlock(pitch.data(), lastPitch, n);
            fillBlock(keyFollow.data(), lastPitch - kDefaultPitch, n);
            for (int i = 0; i < n; ++i)
                events[i] = NoteEvent{lastPitch, 0, 0, 0};
            fillBlock(randomBipolarBuffer.data(), randomBipolar, n);
            fillBlock(randomUnipolarBuffer.data(), randomUnipolar, n);
            pitchUniform = true;
        }
        if (codesWritten) {
            clearCodes(std::max(n, codeExtent));
            codesWritten = false;
        }
        return;
    }

    // The held blocks before left these buffers alone, long enough for them to leave the cache:
    // their lines are asked for all at once before the sample loop's stores wait on them in turn.
    for (float* buffer : {velocity.data(), inverseVelocity.data(), pitch.data(), keyFollow.data(),
                          randomBipolarBuffer.data(), randomUnipolarBuffer.data()})
        for (int i = 0; i < n; i += 16) __builtin_prefetch(buffer + i, 1);
    const bool silentEnvelope = context && context->envelopeStateB && context->envelopeStateB[index] &&
                                *context->envelopeStateB[index] == 0.0f;
    const bool scaled = shared->scaleEnabled && shared->scaleTable && shared->scaleSize >= 1.0f;
    const float a4Offset = shared->a4Offset;
    const float tune = tuneOffset;
    // The running state lives in locals through the loop and goes back to the members after
    // it: written through `this` every sample, each sample's glide and smoothing would wait on
    // the last one's stores (the buffers might alias the members).
    float target = targetPitch, glideFrom = startPitch, current = currentPitch;
    float position = glidePosition, step = glideStep;
    int curve = glideCurve;
    float smoothed = velocitySmoothed, smoothTarget = velocityTarget;
    float bipolar = randomBipolar, unipolar = randomUnipolar;
    float* const velocityOut = velocity.data();
    float* const inverseOut = inverseVelocity.data();
    float* const pitchOut = pitch.data();
    float* const keyOut = keyFollow.data();
    float* const bipolarOut = randomBipolarBuffer.data();
    float* const unipolarOut = randomUnipolarBuffer.data();
    int32_t* const mask = eventMask.data();
    NoteEvent* const records = events.data();
    // The smoothing has come to rest where it stands on its target: x + (x - x) x k is x for a
    // finite x but -0 (which the addition turns into +0).
    auto settledAt = [](float x, float to) {
        const uint32_t bits = std::bit_cast<uint32_t>(x);
        return bits == std::bit_cast<uint32_t>(to) && std::fabs(x) <= 3.4028235e38f && bits != 0x80000000u;
    };
    bool settled = settledAt(smoothed, smoothTarget);
    // Samples until the next ring entry is due, kept here and written back to the entry at the end.
    int wait = ring[readIndex].delta;
    bool wroteCodes = false;
    clearCodes(codeExtent);
    // Two passes: the events and the running glide and smoothing a sample after another (the
    // glided pitch parked in the pitch buffer), then what follows from them sample by sample
    // with nothing carried along, which runs on vectors.
    // The random values change only at note starts: written a span at a time.
    int spanFrom = 0;
    auto fillRandom = [&](int to) {
        std::fill(bipolarOut + spanFrom, bipolarOut + to, bipolar);
        std::fill(unipolarOut + spanFrom, unipolarOut + to, unipolar);
        spanFrom = to;
    };
    for (int i = 0; i < n; ++i) {
        NoteEvent& ev = records[i];

        bool started = false;
        while (wait == 0) {
            MidiRingEntry& e = ring[readIndex];
            e.delta = -1;
            if (e.velocity != 0) {
                target = (static_cast<float>(e.key) + e.drift) / 127.0f;
                smoothTarget = readCurve32(kVelocityCurve, static_cast<float>(e.velocity) / 127.0f);
                step = e.glideStep;
                curve = e.glideCurve;
                fillRandom(i);
                bipolar = noise.next();
                unipolar = std::fabs(noise.next());
                if (step == 0.0f) {
                    position = 0.0f;
                    currentKey = e.key;
                } else if (keyChangeGlide) {
                    if (e.key != currentKey) {
                        position = 1.0f;
                        glideFrom = current;
                        currentKey = e.key;
                    }
                } else if (position <= 0.0f) {
                    position = 1.0f;
                }
                ev.oscCode = e.oscCode;
                ev.envCode = e.envCode;
                ev.lfoCode = e.lfoCode;
                mask[i] += e.oscCode + 2 * e.envCode + 4 * e.lfoCode;
                maskExtent = i + 1;
            } else {
                ev.oscCode = ev.envCode = ev.lfoCode = 2;
                mask[i] = 0x70;
                maskExtent = i + 1;
            }
            started = true;
            readIndex = (readIndex + 1) % kRing;
            wait = ring[readIndex].delta;
        }
        if (wait > -1)
            --wait;
        wroteCodes = wroteCodes || started;

        if (position == 0.0f) {
            current = target;
        } else {
            const float s = curve ? readCurve32(kGlideShapeCurve, position) : position;
            current = target - (target - glideFrom) * s;
            position -= step;
            if (position < 0.0f) {
                position = 0.0f;
                glideFrom = current;
            }
        }

        // A sample with no event left its mask 0 (cleared above, or never written).
        if (started) {
            if (mask[i] != 0 && silentEnvelope)
                smoothed = smoothTarget;
            settled = settledAt(smoothed, smoothTarget);
        }
        // A settled value would add exactly 0 to itself: the step is spared, and with it the
        // wait of every sample on the one before.
        if (!settled) {
            smoothed += (smoothTarget - smoothed) * k;
            settled = settledAt(smoothed, smoothTarget);
        }

        velocityOut[i] = smoothed;
        pitchOut[i] = current;
    }
    fillRandom(n);

    // Both products made and one chosen: a choice between finished values runs on vectors.
    auto scaledBend = [&](float b) {
        const float up = b * bendUp, down = b * bendDown;
        return b > 0.0f ? up : (b < 0.0f ? down : 0.0f);
    };
    int same = 1;
    // The scale's mapping is a call: the loop without it runs on vectors.
    auto finish = [&](auto bendAt, auto scaledCase) {
        auto pitchAt = [&](float b, float glided) {
            float p = scaledBend(b) + glided + tune;
            if constexpr (decltype(scaledCase)::value)
                p = mapToScale(p);
            return p + a4Offset;
        };
        const float first = pitchAt(bendAt(0), pitchOut[0]);
        for (int i = 0; i < n; ++i) {
            const float p = pitchAt(bendAt(i), pitchOut[i]);
            inverseOut[i] = 1.0f - velocityOut[i];
            pitchOut[i] = p;
            keyOut[i] = p - kDefaultPitch;
            records[i].pitch = p;
            same &= p == first;
        }
    };
    if (n > 0) {
        // The bend is a controller: mostly one value over the block, whose product is made once.
        bool steadyBend = true;
        if (bend) {
            const uint32_t b0 = std::bit_cast<uint32_t>(bend[0]);
            uint32_t differ = 0;
            for (int i = 1; i < n; ++i) differ |= std::bit_cast<uint32_t>(bend[i]) ^ b0;
            steadyBend = differ == 0;
        }
        const float b0 = bend ? bend[0] : 0.0f;
        auto bent = [&](int i) { return bend[i]; };
        auto steady = [b0](int) { return b0; };
        if (scaled)
            steadyBend ? finish(steady, std::true_type{}) : finish(bent, std::true_type{});
        else
            steadyBend ? finish(steady, std::false_type{}) : finish(bent, std::false_type{});
    }
    const bool uniform = same != 0;
    if (n > 0)
        lastPitch = pitchOut[n - 1];
    ring[readIndex].delta = wait;
    targetPitch = target, startPitch = glideFrom, currentPitch = current;
    glidePosition = position, glideStep = step, glideCurve = curve;
    velocitySmoothed = smoothed, velocityTarget = smoothTarget;
    randomBipolar = bipolar, randomUnipolar = unipolar;
    codesWritten = wroteCodes;
    pitchUniform = uniform;
    if (glidePosition == 0.0f && std::fabs(velocitySmoothed - velocityTarget) < 0.0001f && renderCountdown > 0)
        --renderCountdown;
    writeIndex = readIndex = 0;
    ring[0].delta = -1;
    eventsThisBlock = 0;
    lastEventTime = 0;
}
