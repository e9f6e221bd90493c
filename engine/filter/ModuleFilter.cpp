/*
 * Runs the two filter stages of all voices for a block and manages the memory behind their comb
 * delay lines. processFilter smooths the shared controls, collects the voices that have something
 * to play, and takes them together through the first filter, the routing, the second filter and
 * the mix. Voices go through each filter as a group so that supported types can share SIMD lanes;
 * other types run voice by voice. Comb memory may be allocated by another thread, which hands it
 * over through the atomics provided and combWanted. create() must come before calls that use the
 * voices.
 */
#include "engine/filter/ModuleFilter.h"

#include <algorithm>
#include <new>

#include "engine/EngineContext.h"
#include "engine/fx/Denormals.h"
#include "platform/os/MutexGuard.h"

ModuleFilter::~ModuleFilter() {
    for (VoiceFilter* v : voices) delete v;
}

// Each voice copies context and matrix here, so both must be set beforehand, but points at the one
// params object, so later parameter changes reach every voice without a further call.
void ModuleFilter::create() {
    laneScratch = std::make_unique<filterlanekernels::Scratch>();
    for (int v = 0; v < kVoices; ++v) {
        auto* voice = new VoiceFilter();
        voice->index = v;
        voice->context = context;
        voice->matrix = matrix;
        voice->params = &params;
        voices[v] = voice;
    }
}

void ModuleFilter::registerParameter(int slot, int parameter) {
    if (slot >= 0 && slot < kSlots) params.parameters[slot] = parameter;
}

void ModuleFilter::setParameter(int slot, float v) {
    switch (slot) {
    case 0: params.routing = int(v * 1.99f); break;
    case 1: params.link = int(v * 1.99f); break;
    // The conversion truncates, and the factor just above 999 keeps whole steps from falling
    // short: v = 3/999 gives about 3.003, hence 3. The two-way switches above work alike: 0.5
    // gives 0.995, hence 0, and 1 gives 1.
    case 2: params.type1 = int(v * 999.99f); break;
    case 3: params.mode1 = int(v * 999.99f); break;
    case 4: params.cutoff1.setTarget(v); break;
    case 5: params.resonance1.setTarget(v); break;
    case 6: params.type2 = int(v * 999.99f); break;
    case 7: params.mode2 = int(v * 999.99f); break;
    case 8: params.cutoff2.setTarget(v); break;
    // Centred on v = 0.5, which gives no tracking; 0 and 1 give minus and plus kKeyTrackScale.
    case 9: params.resonance2.setTarget(v); break;
    case 10: params.keyTracking = (2.0f * v - 1.0f) * FilterParams::kKeyTrackScale; break;
    case 11: params.balance.setTarget(v); break;
    default: break;
    }
}

void ModuleFilter::setBlockSize(int frames) {
    for (ParameterSmoother* s :
         {&params.cutoff1, &params.resonance1, &params.cutoff2, &params.resonance2, &params.balance})
        s->init(frames, context);
    for (VoiceFilter* v : voices) v->setBlockSize(frames);
}

namespace {
constexpr int kLinesPerVoice = 4;   // two filters, two channels
}  // namespace

void ModuleFilter::setSampleRate(float rate) {
    Module::setSampleRate(rate);
    const int32_t length = CombLine::lengthFor(int(rate));
    const bool played = combPlayed;
    combPlayed = false;
    // Wanted before provided is never seen: the setting thread publishes the lines first.
    const bool wanted = combWanted.load(std::memory_order_acquire);
    float* memory = provided.load(std::memory_order_acquire);
    // Provided memory serves a rate whose lines fit its slots; for a longer line the voices set up
    // their own through setSampleRate below.
    if (memory && providedLength >= length) {
        attachLines(memory, providedLength, length);
        // New lines start silent, as the arena's do.
        if (played)
            for (VoiceFilter* v : voices) v->clearCombLines();
        onProvided = true;
        return;
    }
    onProvided = false;
    for (VoiceFilter* v : voices) v->setSampleRate(rate, wanted);
}

// Hands out one slot per line, in voice, filter and channel order, without taking ownership. The
// stride is the slot size from allocation and may exceed length: with stride 1000 and length 900,
// the second line starts at 1000 and leaves 100 floats of each slot unused.
void ModuleFilter::attachLines(float* memory, int32_t stride, int32_t length) {
    float* next = memory;
    for (VoiceFilter* v : voices)
        for (ComboState& c : v->combo)
            for (CombLine& line : c.lines) {
                line.attach(next, length);
                next += stride;
            }
}

void ModuleFilter::provideCombLines(float rate) {
    MutexGuard guard(&provideLock);
    // Checked under the lock, so memory is published at most once. A second pass would reset
    // providedMemory and free lines the voices may be playing on. A failed allocation leaves the
    // flag down, so a later call can try again.
    if (combWanted.load(std::memory_order_acquire) || !(rate > 0.0f)) return;
    const int32_t length = CombLine::lengthFor(int(rate));
    const size_t floats = size_t(kVoices) * kLinesPerVoice * size_t(length);
    providedMemory.reset(new (std::nothrow) float[floats]);
    if (!providedMemory) return;
    // Written, not only allocated: the pages become resident here, off the audio thread.
    std::fill(providedMemory.get(), providedMemory.get() + floats, 0.0f);
    // Must precede the release store: a thread that acquires the non-null pointer then also sees
    // this length and the zeroed samples.
    providedLength = length;
    provided.store(providedMemory.get(), std::memory_order_release);
    combWanted.store(true, std::memory_order_release);
}

void ModuleFilter::takeProvidedLines() {
    if (onProvided || combPlayed) return;
    float* memory = provided.load(std::memory_order_acquire);
    const int32_t length = voices[0]->combo[0].lines[0].length;
    // The pointer is tested first because providedLength may be read only once a published pointer
    // has been seen. A length of 0 means the lines have not been set up yet.
    if (!memory || length <= 0 || providedLength < length) return;
    // Nothing has played on the arena's lines since they were made: the provided ones, all zero
    // and at their start, are the same lines to the comb.
    attachLines(memory, providedLength, length);
    onProvided = true;
}

void ModuleFilter::clearCombLines() {
    // Lines no comb has played on since they were made are still all zero (and perhaps untouched).
    if (!combPlayed) return;
    for (VoiceFilter* v : voices)
        if (v) v->clearCombLines();
}

Voice* ModuleFilter::getVoice(int index) { return index >= 0 && index < kVoices ? voices[index] : nullptr; }

// Bus 0 selects the first outputs, any other number the second. The result is the member array, so
// the next call overwrites what an earlier one returned.
BufferPair* ModuleFilter::getBusOutputs(int bus) {
    for (int v = 0; v < kVoices; ++v)
        outputs[v] = bus == 0 ? BufferPair{voices[v]->out1Left, voices[v]->out1Right}
                              : BufferPair{voices[v]->out2Left, voices[v]->out2Right};
    return outputs;
}

// All voices share one type and mode, so the choice between lanes and filterAlone is made once for
// the group. A mode outside the type's range also goes to filterAlone. count must not exceed
// kMaxVoices, the size of the job arrays.
void ModuleFilter::filterVoices(int which, VoiceFilter* const* ready, int count) {
    const int type = which == 0 ? params.type1 : params.type2;
    const int mode = which == 0 ? params.mode1 : params.mode2;
    const bool ladder = (type == FilterParams::Perfecto || type == FilterParams::Acido) && mode >= 0 && mode <= 3;
    const bool scorpio = type == FilterParams::Scorpio && mode >= 0 && mode <= 5;
    const bool shaper = type == FilterParams::Shaper && (mode == 0 || mode == 1);
    if (count < 1 || !(ladder || scorpio || shaper)) {
        for (int v = 0; v < count; ++v) ready[v]->filterAlone(which);
        return;
    }
    filterlanekernels::LaneVoice jobs[filterlanekernels::kMaxVoices];
    if (shaper) {
        // Each voice's own drive stage, then the tone filters in lanes, in place on the outputs; a
        // voice whose sound ends or resumes from silence in this block runs alone.
        FilterKernelIO tone[filterlanekernels::kMaxVoices];
        // Counts apart from v so that voices run alone leave no gaps: if the second of four does,
        // jobs 0 to 2 hold the first, third and fourth.
        int lanes = 0;
        for (int v = 0; v < count; ++v) {
            VoiceFilter& voice = *ready[v];
            const FilterKernelIO& io = voice.kernelIO(which);
            if (shaperRunsAlone(voice.shaper[which], io)) {
                voice.filterAlone(which);
                continue;
            }
            jobs[lanes].steady = shaperDrive(voice.shaper[which], io);
            tone[lanes] = io;
            tone[lanes].inLeft = io.outLeft, tone[lanes].inRight = io.outRight;
            jobs[lanes].io = &tone[lanes];
            jobs[lanes].shaper = &voice.shaper[which];
            ++lanes;
        }
        filterlanekernels::tones(jobs, lanes, *laneScratch);
        return;
    }
    const bool acido = type == FilterParams::Acido;
    for (int v = 0; v < count; ++v) {
        VoiceFilter& voice = *ready[v];
        const FilterKernelIO& io = voice.kernelIO(which);
        jobs[v].io = &io;
        if (scorpio) {
            jobs[v].steady = scorpioCoefficients(voice.scorpio[which], io);
            jobs[v].channels = voice.scorpio[which].channels;
        } else {
            // When steady is true, just frame 0 of the coefficient rows has been written, so the
            // flag has to travel with the job.
            jobs[v].steady = ladderCoefficients(io, acido, false);
            jobs[v].stages = acido ? voice.acido[which].stages : voice.perfecto[which].stages;
        }
    }
    if (scorpio)
        filterlanekernels::scorpios(mode, jobs, count, *laneScratch);
    else
        filterlanekernels::ladders(acido ? filterlanekernels::kAcidoKind + mode : mode, jobs, count, *laneScratch);
}

void ModuleFilter::processFilter(int n, BufferPair* bus1, BufferPair* bus2) {
    enableFlushToZero();
    if (params.type1 == FilterParams::Combo || params.type2 == FilterParams::Combo) {
        takeProvidedLines();
        // Raised after takeProvidedLines, which returns early once it is set: switching lines
        // after a comb has played would drop the sound still in them.
        combPlayed = true;
    }
    // Advanced once per block, before any voice prepares; inside the voice loop, the shared
    // smoothers would move once per voice.
    for (ParameterSmoother* s :
         {&params.cutoff1, &params.resonance1, &params.cutoff2, &params.resonance2, &params.balance})
        s->process(n, sampleRate);
    auto active = [&](int v) { return context->voiceActive && context->voiceActive[v] && *context->voiceActive[v] != 0; };
    VoiceFilter* ready[filterlanekernels::kMaxVoices];
    int count = 0;
    // Play modes above 3 poll the voices from 0 up; the others use voice 16 alone. prepare() is
    // not called for an inactive voice, and one that returns false sits out the whole block.
    if (context->playMode > 3) {
        for (int v = 0; v < filterlanekernels::kMaxVoices; ++v)
            if (active(v) && voices[v]->prepare(n, sampleRate, bus1[v], bus2[v])) ready[count++] = voices[v];
    } else if (active(16) && voices[16]->prepare(n, sampleRate, bus1[16], bus2[16])) {
        ready[count++] = voices[16];
    }
    filterVoices(0, ready, count);
    for (int v = 0; v < count; ++v) ready[v]->route();
    filterVoices(1, ready, count);
    for (int v = 0; v < count; ++v) ready[v]->mix();
}
