/*
 * Routes notes to the voices and renders their control streams block by block. A block runs in a
 * fixed order: resetBlockEvents, then the note calls, which queue timed events through the two
 * allocators, then process, which has the voices play those events into their buffers. Other code
 * reads the results through the pointer tables that linkBuffers fills. Tuning, scale and sample
 * rate sit in one shared struct that the voices point to, so a change there reaches all of them at
 * their next rendered block.
 */
#include "engine/midi/ModuleMidi.h"

#include <algorithm>

#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"

namespace {

// Glide time as a fraction of 4 seconds; process applies the factor of 4.
const float kGlideTimeCurve[32] = {0, 0.0017f, 0.0035f, 0.0053f, 0.0073f, 0.0094f, 0.0117f, 0.0143f,
                                   0.0173f, 0.0207f, 0.0247f, 0.0293f, 0.0347f, 0.0412f, 0.0488f, 0.0579f,
                                   0.0687f, 0.0816f, 0.0974f, 0.1164f, 0.1389f, 0.1668f, 0.2001f, 0.2409f,
                                   0.2903f, 0.3499f, 0.4216f, 0.5071f, 0.6077f, 0.7238f, 0.855f, 1};
// Normalised pitch added to every note, by A4 frequency index (432 to 446 Hz).
const float kA4Offsets[8] = {-0.002462f, -0.00181f, -0.0012f, -0.0006f, 0.0f, 0.000621f, 0.00125f, 0.0019f};
// Drift values in semitones; pool B is drawn first.
const float kDriftPoolA[4] = {0.0f, -0.02f, 0.02f, -0.04f};
const float kDriftPoolB[4] = {-0.01f, 0.01f, -0.03f, 0.03f};

constexpr int kGlideParameter = 5;

// Undoes a setting stored as n / 999: 5 / 999 x 999.99 is 5.005, cut to 5. The factor a little
// above 999 keeps rounding from landing just below n.
int decode1000(float v) { return static_cast<int>(v * 999.99f); }

}  // namespace

ModuleMidi::ModuleMidi() : driftBag(kDriftPoolA, kDriftPoolB, 4) {}

ModuleMidi::~ModuleMidi() {
    for (auto* v : voices)
        delete v;
}

void ModuleMidi::create() {
    shared.context = context;
    shared.sampleRate = sampleRate;
    for (int v = 0; v < kVoices; ++v) {
        voices[v] = new VoiceMidi(v, &shared);
    }
    // Needs the voices made above. They start with a capacity of 0, so these pointers last only
    // until setBlockSize.
    linkBuffers(0);
    scaleCopy.assign(kMaxScaleEntries + 1, 0.0f);
    resetScale();
    shared.referenceNote = 69.0f;
    shared.a4Offset = 0.0f;
    shared.period = 12.0f;
    bendUp = bendDown = 0.0f;
    glideAmount = 0.0f;
    monoAllocator.glideStep = polyAllocator.glideStep = 0.0f;
    monoAllocator.link(voices[16], &driftBag, nullptr);
    polyAllocator.link(voices, &driftBag, nullptr, nullptr);
    // The mono voice starts a glide only when the key changes, and from the pitch it has reached;
    // a repeated key does not restart it.
    voices[16]->keyChangeGlide = 1;
}

// Call after create, which links null tables. Without stages each poly voice reads as idle and
// every note lands on voice 0.
void ModuleMidi::linkEnvelope(int32_t* const* stages, float* const* phases) {
    monoAllocator.link(voices[16], &driftBag, stages);
    polyAllocator.link(voices, &driftBag, stages, phases);
}

Voice* ModuleMidi::getVoice(int index) { return index >= 0 && index < kVoices ? voices[index] : nullptr; }

void ModuleMidi::setSampleRate(float rate) {
    Module::setSampleRate(rate);
    shared.sampleRate = rate;
    lastGlide = -1.0f;   // the glide step depends on the rate
}

void ModuleMidi::setParameter(int slot, float v) {
    switch (slot) {
    case 0: {
        int m = decode1000(v);
        m = m < 0 ? 0 : (m > 5 ? 5 : m);
        mode = m;
        monoAllocator.playMode = polyAllocator.playMode = m;
        // The voices read the mode from the context: in modes 0 to 3 with anticlick on, a note
        // without glide gets a short one.
        if (context)
            context->playMode = m;
        break;
    }
    case 1: {
        int n = decode1000(v) + 1;
        n = n < 1 ? 1 : (n > 16 ? 16 : n);
        polyAllocator.voiceCount = n;
        if (context)
            context->polyphony = n;
        break;
    }
    case 2: monoAllocator.glideCurve = polyAllocator.glideCurve = decode1000(v) != 0 ? 1 : 0; break;
    case 3: glideAmount = v; break;
    // Off below about 0.503, on from there up.
    case 4: monoAllocator.drift = polyAllocator.drift = static_cast<int>(v * 1.99f); break;
    // Semitones to normalised pitch, where 127 semitones make 1: a range of 12 is stored as 12 /
    // 127 = 0.0945.
    case 5: bendUp = static_cast<float>(decode1000(v)) / 127.0f; break;
    case 6: bendDown = static_cast<float>(decode1000(v)) / 127.0f; break;
    case 7:
        // Whole semitones from -64 to 64: v = 0.5 gives 64.495, cut to 64, so no transpose. The
        // fine tune is passed back unchanged because setTune sets both.
        for (auto* voice : voices)
            voice->setTune(static_cast<float>(static_cast<int>(v * 128.99f) - 64), voice->fine);
        break;
    case 8:
        // Fine tune runs to 0.99 semitone either way; v = 0.75 gives +0.495.
        for (auto* voice : voices)
            voice->setTune(voice->transpose, (2.0f * v - 1.0f) * 0.99f);
        break;
    default: break;
    }
}

void ModuleMidi::setBlockSize(int frames) {
    // Sized by the block the engine renders (it is prepared for 512-frame slices), not by the
    // largest block there could be: 17 voices of 8192-frame buffers were 6 MB per instance,
    // written at every all-notes-off.
    frames = frames < 0 ? 0 : (frames > kMaxFrames ? kMaxFrames : frames);
    // Each voice replaces its vectors here, which leaves the pointer tables stale until
    // linkBuffers runs.
    for (auto* voice : voices)
        voice->setBlockSize(frames);
    linkBuffers(frames);
}

void ModuleMidi::linkBuffers(int frames) {
    for (int v = 0; v < kVoices; ++v) {
        velocityBuffers[v] = voices[v]->velocity.data();
        inverseVelocityBuffers[v] = voices[v]->inverseVelocity.data();
        pitchBuffers[v] = voices[v]->pitch.data();
        keyFollowBuffers[v] = voices[v]->keyFollow.data();
        randomBipolarBuffers[v] = voices[v]->randomBipolarBuffer.data();
        randomUnipolarBuffers[v] = voices[v]->randomUnipolarBuffer.data();
        eventMasks[v] = voices[v]->eventMask.data();
        noteStreams[v] = voices[v]->events.data();
    }
    const auto size = static_cast<std::size_t>(frames) + 8;
    // The second buffer on a cache line of its own, as the first.
    const std::size_t stride = (size + 15) & ~std::size_t(15);
    // 512 frames give a size of 520 and a stride of 528, a multiple of the 16 floats in a 64-byte
    // line.
    CacheLineVector<float>(2 * stride, 0.0f).swap(constants);
    constant10 = constants.data();
    constant50 = constants.data() + stride;
    fillBlock(constant10, 0.1f, static_cast<int>(size));
    fillBlock(constant50, 0.5f, static_cast<int>(size));
}

void ModuleMidi::setScale(const float* table, int count) {
    // An empty scaleCopy means create has not run yet, so there is no storage to copy into.
    if (table == nullptr || count < 1 || count > kMaxScaleEntries || scaleCopy.empty()) {
        resetScale();
        return;
    }
    // std::copy may not be given a destination at the start of its own source, which is what
    // passing ownScaleTable back would do.
    if (table != scaleCopy.data()) std::copy(table, table + count + 1, scaleCopy.begin());
    shared.scaleEnabled = true;
    shared.scaleTable = scaleCopy.data();
    shared.scaleSize = static_cast<float>(count);
    shared.period = scaleCopy[static_cast<std::size_t>(count)];
}

// Only the flag drops; the copied table stays readable through ownScaleTable.
void ModuleMidi::resetScale() { shared.scaleEnabled = false; }

void ModuleMidi::setReferenceNote(int note) {
    shared.referenceNote = static_cast<float>(note < 0 ? 0 : (note > 127 ? 127 : note));
}

void ModuleMidi::setA4FrequencyIndex(int index) {
    // Index 4 leaves the pitch alone; index 5 adds 0.000621 x 127, about 0.08 semitone.
    shared.a4Offset = kA4Offsets[index < 0 ? 0 : (index > 7 ? 7 : index)];
}

void ModuleMidi::resetBlockEvents() {
    for (auto* voice : voices)
        voice->resetBlockEvents();
    monoAllocator.resetBlockEvents();
    polyAllocator.clearSteals();
}

void ModuleMidi::noteOnToVoices(int time, int key, int velocity) {
    if (mode == 4 || mode == 5)
        polyAllocator.noteOn(time, key, velocity);
    // The mono voice follows the notes in every mode, the poly voices only in modes 4 and 5.
    monoAllocator.noteOn(time, key, velocity);
}

void ModuleMidi::noteOffToVoices(int time, int key) {
    if (mode == 4 || mode == 5)
        polyAllocator.noteOff(time, key);
    monoAllocator.noteOff(time, key);
}

void ModuleMidi::clearVoiceTables() {
    for (auto* voice : voices)
        voice->clear();
}

// A voice that does not exist answers true here and false in steadyStream, so a caller never takes
// a shortcut on its account.
bool ModuleMidi::wroteCodes(int v) const { return v < 0 || v >= kVoices || !voices[v] || voices[v]->wroteCodes(); }

bool ModuleMidi::steadyStream(int v) const { return v >= 0 && v < kVoices && voices[v] && voices[v]->steadyStream(); }

void ModuleMidi::process(int count, const float* bend) {
    const float g = matrix ? matrix->evaluateValue(kGlideParameter, glideAmount, count, 16) : glideAmount;
    // Notes queued for this block already carry the earlier step; a new one applies to notes sent
    // after this call. The -1 left by setSampleRate forces the update.
    if (g != lastGlide) {
        lastGlide = g;
        // The step is what a glide position running from 1 to 0 loses per sample. At 48000 Hz a
        // curve value of 1 gives 1 / 192001, about 4 seconds. A step of 0 means no glide, and the
        // added 1 keeps the divisor from reaching 0.
        const float step = g == 0.0f ? 0.0f : 1.0f / (readCurve32(kGlideTimeCurve, g) * sampleRate * 4.0f + 1.0f);
        monoAllocator.glideStep = polyAllocator.glideStep = step;
    }
    for (auto* voice : voices)
        voice->render(count, bend, bendUp, bendDown);
}
