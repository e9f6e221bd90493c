#include "engine/modules/ModuleStepper.h"

#include <algorithm>

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/seq/StepKernels.h"

namespace {

int option(float v) { return static_cast<int>(v * 999.99f); }
int toggle(float v) { return static_cast<int>(v * 1.99f); }
int limitedStep(int k) { return k < 0 ? 0 : (k > 15 ? 15 : k); }
float readStep(const StepShape* steps, int32_t step, float phase) { return steps[limitedStep(step)].read(phase); }

// The clock's stretches inside one step, all samples at once.
auto stretchInto(const StepShape* steps, float* out) {
    return [steps, out](int from, int to, int32_t step, uint64_t phase, uint64_t increment) {
        const StepShape& s = steps[limitedStep(step)];
        stepkernels::readStretch(s.table, s.smooth(), phase, increment, to - from, out + from);
    };
}

// Samples from..to - 1 at one position of the clock.
auto holdInto(const StepShape* steps, float* out) {
    return [steps, out](int from, int to, int32_t step, float phase) {
        std::fill(out + from, out + to, readStep(steps, step, phase));
    };
}

// Largest normalised division value: index 20 (1/64).
constexpr float kLastDivision = 0.02016f;

}  // namespace

ModuleStepper::ModuleStepper() {
    clock.reset();
}

void ModuleStepper::setBlockSize(int frames) {
    // Sized by the block the engine renders rather than its largest, and written now, so that
    // the audio thread never meets a page of them for the first time.
    for (int v = 0; v < kVoices; ++v) voiceOutputs[v] = context->allocateBuffer(frames + 8, "stp out");
    outputFrames = frames;
    getVoiceOutputs(0);
}

void ModuleStepper::create() {
    for (int v = 0; v < kVoices; ++v) voiceOutputs[v] = outputTable[v] = nullptr;
    mono = 0;
    arpOn = 0;
    arpMarkers = nullptr;
    currentStep = 0;
    rateControl = timeControl = arpSpeedControl = 0.0f;
}

void ModuleStepper::setParameter(int slot, float v) {
    if (slot < 0 || slot >= kSlots)
        return;
    values[slot] = v;
    clock.dirty = 1;
    if (slot < kSlotRate) {
        StepShape& s = steps[slot % kSteps];
        switch (slot / kSteps) {
        case 0: s.start = v; break;
        case 1: s.end = v; break;
        case 2: s.curveX = v; break;
        case 3: s.curveY = v; break;
        default: s.repeat = 1 + static_cast<int>(v * 3.99f); break;
        }
        s.build();
        return;
    }
    if (slot >= kSlotHold) {
        StepShape& s = steps[slot - kSlotHold];
        s.pulse = toggle(v);
        s.build();
        return;
    }
    switch (slot) {
    case kSlotRate: rateControl = v; break;
    case kSlotTime: timeControl = v; break;
    case kSlotArpSpeed: arpSpeedControl = v; break;
    case kSlotMode: {
        const int m = option(v);
        clock.mode = m < 0 ? 0 : (m > 2 ? 2 : m);
        break;
    }
    // Indexes beyond the list of 16 steps are held at the last step, so the clock never names a
    // step that does not exist.
    case kSlotFirst: clock.firstStep = limitedStep(option(v)); break;
    case kSlotLast: clock.lastStep = limitedStep(option(v)); break;
    case kSlotMono: mono = toggle(v); break;
    case kSlotRetrigger: clock.retrigger = toggle(v); break;
    case kSlotLoop: clock.loop = toggle(v); break;
    case kSlotArpSwing:
        clock.swingControl = v;
        clock.swing = v;
        break;
    default: break;
    }
}

float** ModuleStepper::getVoiceOutputs(int) {
    const bool shared = mono != 0 || arpOn != 0;
    for (int v = 0; v < kVoices; ++v)
        outputTable[v] = shared ? voiceOutputs[16] : voiceOutputs[v];
    return outputTable;
}

float ModuleStepper::signal(int v) const {
    return readStep(steps, clock.stepAtSample[v], clock.phaseAtSample[v]);
}

void ModuleStepper::process(int frames, int use) {
    if (frames <= 0 || voiceOutputs[16] == nullptr || rates == nullptr)
        return;
    if (frames > outputFrames)
        frames = outputFrames;

    // 1-2. Rate: free, or the division shifted towards 1/64 by the rate's modulation.
    const int rateParameter = slots.parameter(kSlotRate);
    if (clock.mode == 0) {
        clock.freeRate = matrix && rateParameter >= 0
                             ? matrix->evaluateValue(rateParameter, rateControl, frames, 16)
                             : rateControl;
    } else {
        const float m =
            matrix && rateParameter >= 0 ? matrix->evaluateValue(rateParameter, 0.0f, frames, 16) : 0.0f;
        float d = timeControl + m * kLastDivision;
        d = d < kLastDivision ? d : kLastDivision;
        clock.divisionIndex = option(d);
    }
    clock.followDivisionIndex = option(arpSpeedControl);
    if (clock.freeRate != lastFreeRate || static_cast<float>(clock.divisionIndex) != lastDivision) {
        lastFreeRate = clock.freeRate;
        lastDivision = static_cast<float>(clock.divisionIndex);
        clock.dirty = 1;
    }

    // 3. The voices to render.
    int list[kVoices];
    int count = 0;
    auto active = [this](int v) {
        return context && context->voiceActive && context->voiceActive[v] && *context->voiceActive[v] != 0;
    };
    if (context && context->playMode > 3 && mono == 0) {
        for (int v = 0; v < 16; ++v)
            if (active(v))
                list[count++] = v;
        if (use == 2)
            list[count++] = 16;
    } else if (active(16) || use == 2) {
        list[count++] = 16;
    }

    // 4.
    clock.updateRate(*rates);

    if (arpOn) {
        // 5. One shared position that restarts with the arpeggiator's pattern.
        float* out = voiceOutputs[16];
        clock.run(*rates, 16, arpMarkers, frames,
                  holdInto(steps, out),
                  stretchInto(steps, out));
        if (count != 0)
            currentStep = clock.stepAtSample[16];
        return;
    }
    // 6. Each listed voice restarts with its own note starts. Voice positions are independent of
    // each other, so the voices can be run one after the other. A voice that stands where an
    // earlier one stood and restarts on the same samples (a chord's notes started together) moves
    // as that one did: its values and its position are copied.
    const int32_t* masks[kVoices];
    for (int k = 0; k < count; ++k) {
        const int v = list[k];
        // A quiet stream's masks are all 0, as good as none.
        masks[k] = context && context->eventMasks && !context->quietStreams[v] ? context->eventMasks[v] : nullptr;
    }
    int twin[kVoices];
    for (int k = 0; k < count; ++k) {
        twin[k] = -1;
        for (int j = 0; j < k && twin[k] < 0; ++j)
            if (twin[j] < 0 && clock.samePosition(list[j], list[k]) &&
                (masks[j] == masks[k] ||
                 (masks[j] != nullptr && masks[k] != nullptr &&
                  std::equal(masks[j], masks[j] + frames, masks[k]))))
                twin[k] = j;
    }
    for (int k = 0; k < count; ++k) {
        const int v = list[k];
        const int32_t* mask = masks[k];
        float* out = voiceOutputs[v];
        if (twin[k] >= 0) {
            const int from = list[twin[k]];
            std::copy(voiceOutputs[from], voiceOutputs[from] + frames, out);
            clock.copyPosition(from, v);
            continue;
        }
        clock.run(*rates, v, mask, frames,
                  holdInto(steps, out),
                  stretchInto(steps, out));
    }
    if (count != 0)
        currentStep = clock.stepAtSample[list[0]];
}
