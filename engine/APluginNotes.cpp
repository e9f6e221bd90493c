/*
 * Turns note, controller and parameter events into calls on the arpeggiator, the voices, the
 * controller rows and the matrix. A key sits in heldNotes while it is down and moves to
 * sustainedNotes when it is let go under the pedal, in which case its note-off goes out when the
 * pedal lifts. Silencing requests and matrix rebuilds are not carried out here but recorded as
 * flags and countdowns. None of this state is locked, so the calls have to stay on the audio
 * thread.
 */
#include "engine/APlugin.h"

#include <algorithm>

#include "engine/ModuleMatrix.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/modules/ModuleArp.h"
#include "engine/modules/ModuleExtControl.h"

namespace {

// Both lists are tested before the append, so each stops growing at 257 entries.
constexpr size_t kNoteListLimit = 256;

// Channel pressure curve, 120 points from 0 to 1.
const float kPressureCurve[120] = {
    0, 0.0001f, 0.0002f, 0.0002f, 0.0003f, 0.0004f, 0.0005f, 0.0005f, 0.0006f, 0.0007f, 0.0008f, 0.0009f,
    0.0011f, 0.0012f, 0.0013f, 0.0015f, 0.0016f, 0.0018f, 0.0019f, 0.0021f, 0.0023f, 0.0025f, 0.0027f, 0.0029f,
    0.0031f, 0.0034f, 0.0036f, 0.0039f, 0.0042f, 0.0045f, 0.0048f, 0.0052f, 0.0055f, 0.0059f, 0.0063f, 0.0068f,
    0.0072f, 0.0077f, 0.0083f, 0.0088f, 0.0094f, 0.01f, 0.0107f, 0.0114f, 0.0121f, 0.0129f, 0.0137f, 0.0146f,
    0.0155f, 0.0165f, 0.0175f, 0.0186f, 0.0198f, 0.021f, 0.0223f, 0.0237f, 0.0252f, 0.0267f, 0.0284f, 0.0301f,
    0.032f, 0.034f, 0.036f, 0.0382f, 0.0406f, 0.043f, 0.0457f, 0.0484f, 0.0514f, 0.0545f, 0.0578f, 0.0613f,
    0.065f, 0.0689f, 0.0731f, 0.0775f, 0.0821f, 0.0871f, 0.0923f, 0.0979f, 0.1038f, 0.11f, 0.1166f, 0.1236f,
    0.131f, 0.1388f, 0.1471f, 0.156f, 0.1653f, 0.1752f, 0.1857f, 0.1968f, 0.2085f, 0.221f, 0.2342f, 0.2481f,
    0.263f, 0.2787f, 0.2953f, 0.3129f, 0.3316f, 0.3514f, 0.3723f, 0.3945f, 0.418f, 0.4429f, 0.4693f, 0.4973f,
    0.5269f, 0.5583f, 0.5916f, 0.6268f, 0.6642f, 0.7037f, 0.7456f, 0.79f, 0.837f, 0.8869f, 0.9397f, 1.0f,
};

// Interpolates linearly between neighbouring points. For controller value 64, x is about 0.504 and
// pos about 59.97, so the result lies between entries 59 and 60 (0.0301 and 0.032), near 0.0319.
// At x = 1, f is 0 and entry 119 comes back as it stands.
float pressureCurve(float x) {
    const float pos = x * 119.0f;
    int i = static_cast<int>(pos);
    i = i < 0 ? 0 : (i > 119 ? 119 : i);
    const float f = pos - static_cast<float>(i);
    const int j = i < 119 ? i + 1 : 0;
    return kPressureCurve[i] + (kPressureCurve[j] - kPressureCurve[i]) * f;
}

bool isMono(int mode) { return mode >= 0 && mode <= 3; }
bool isPoly(int mode) { return mode == 4 || mode == 5; }

}  // namespace

void APlugin::removeNote(std::vector<int32_t>& list, int note) {
    // Takes out every copy, since two note-ons without a note-off between them put the same note
    // in the list twice.
    list.erase(std::remove(list.begin(), list.end(), note), list.end());
}

void APlugin::noteOn(int offset, int note, int velocity) {
    if (heldNotes.size() > kNoteListLimit)
        return;
    // A key struck again under the pedal counts as held once more; left in this list, it would be
    // released when the pedal lifts.
    removeNote(sustainedNotes, note);
    auto* arp = static_cast<ModuleArp*>(modules[kArp]);
    // The arpeggiator gets every accepted note, even while it is off; the voices are played
    // directly only in that case.
    arp->queueNoteOn(offset, note, velocity);
    if (!arp->on) {
        context.updateNoteClock(offset);
        midi()->noteOnToVoices(offset, note, velocity);
    }
    heldNotes.push_back(note);
    // A new note withdraws a silencing request that is still pending, which would otherwise hit
    // this note too.
    allNotesOffRequest = 0;
    panicCountdown = 0;
}

void APlugin::noteOff(int offset, int note) {
    removeNote(heldNotes, note);
    // With the pedal down, neither the arpeggiator nor the voices hear of the release yet.
    if (sustainOn) {
        if (sustainedNotes.size() <= kNoteListLimit)
            sustainedNotes.push_back(note);
        return;
    }
    auto* arp = static_cast<ModuleArp*>(modules[kArp]);
    arp->queueNoteOff(offset, note);
    if (!arp->on)
        midi()->noteOffToVoices(offset, note);
}

void APlugin::applySustainPedal(int offset, int value) {
    // Values from 64 up press the pedal and values up to 63 lift it. Repeated values on the same
    // side change nothing, so the parked notes are released once per lift.
    if (sustainOn) {
        if (value >= 64)
            return;
        sustainOn = 0;
        auto* arp = static_cast<ModuleArp*>(modules[kArp]);
        for (int32_t note : sustainedNotes) {
            arp->queueNoteOff(offset, note);
            if (!arp->on)
                midi()->noteOffToVoices(offset, note);
        }
        sustainedNotes.clear();
    } else if (value > 63) {
        sustainOn = 1;
    }
}

void APlugin::controlChange(int value, int offset, float bend, ModuleExtControl* ext, int rowCode) {
    if (ext == nullptr)
        ext = extControl();
    const float x = static_cast<float>(value) * 0.007874016f;
    switch (rowCode) {
    case 0: ext->setRow(0, offset, x); break;
    case 1: ext->setRow(1, offset, x); break;
    case 3: ext->setRow(2, offset, x); break;
    case 10: ext->setRow(3, offset, x); break;
    case 63:
        ext->setRow(4, offset, x);
        applySustainPedal(offset, value);
        break;
    // The bend comes ready-made in its own argument; value plays no part in this row.
    case kRowCodePitchBend: ext->setRow(5, offset, bend); break;
    case kRowCodeChannelPressure: ext->setRow(6, offset, pressureCurve(x)); break;
    // Controller 120 (all sound off) starts the panic countdown as well, while controller 123 (all
    // notes off) only asks for the release.
    case 119:
        panicCountdown = 2;
        allNotesOffRequest = 1;
        break;
    case 122: allNotesOffRequest = 1; break;
    default: break;
    }
}

void APlugin::allNotesOff(int offset) {
    ModuleMidi* mid = midi();
    mid->clearVoiceTables();
    auto* arp = static_cast<ModuleArp*>(modules[kArp]);
    for (int32_t note : heldNotes) {
        arp->queueNoteOff(offset, note);
        // Both voice handlers get the note-off, whichever play mode is applied.
        mid->poly().noteOff(offset, note);
        mid->mono().noteOff(offset, note);
    }
    heldNotes.clear();
    arp->zeroRestartMarkers();
}

void APlugin::setParameter(int index, float v) {
    // The shortcut slot arithmetic below holds only while the LFO blocks directly follow the four
    // envelope blocks, with equal size and equal target position.
    static_assert(P::lfo1_first == P::env1_first + 4 * P::env_stride && P::lfo_stride == P::env_stride);
    constexpr int kTargets = P::env1_target1 - P::env1_first;
    static_assert(P::lfo1_target1 - P::lfo1_first == kTargets);
    if (index < 0 || index >= kParameters)
        return;
    bool toMatrix = false;
    if (index == P::mode) {
        requestedPlayMode = static_cast<int>(v * 999.99f);
        // A change between the mono modes 0 to 3 and the poly modes 4 and 5 leaves before
        // routeValue, so the modules keep the old mode for now. With mode 0 applied, v = 0.005
        // gives 4 and is held back; a change within one family is routed at once.
        if ((isMono(appliedPlayMode) && isPoly(requestedPlayMode)) ||
            (isPoly(appliedPlayMode) && isMono(requestedPlayMode)))
            return;   // waits for the next block, which releases every note first
    } else if (index == P::velocity) {
        velocityDepth = 2.0f * v - 1.0f;
    } else if (index == P::phs_pre) {
        phaserFirst = v > 0.0f;
    } else if (index == P::rev_mode) {
        reverbEarly = static_cast<int>(v * 1000.0f) > 4;
    } else if (index >= P::mtx1_first && index <= P::mtx15_last) {
        matrix->setSlotParameter(index - P::mtx1_first, v);
        // The quotient picks the slot and the remainder the field: the first target of LFO 1 is
        // four blocks on, so it goes to slot 19, field 0.
        toMatrix = true;
    } else if (index >= P::env1_target1 && index <= P::lfo4_last && (index - P::env1_first) % P::env_stride >= kTargets) {
        // The target, amount and velocity pairs of the four envelopes and the four LFOs, which
        // follow each other as blocks of one size, are the matrix's shortcut slots 15..22.
        matrix->setShortcutParameter(15 + (index - P::env1_first) / P::env_stride,
                                     (index - P::env1_first) % P::env_stride - kTargets, v);
        toMatrix = true;
    } else if (index == P::bend_wheel) {
        extControl()->setRow(5, 0, 2.0f * v - 1.0f);
    } else if (index == P::mod_wheel) {
        extControl()->setRow(0, 0, v);
    } else if (index == P::anticlick) {
        context.anticlick = static_cast<int>(v);
    }
    // A countdown already running is not restarted, so a stream of edits cannot keep pushing the
    // rebuild back.
    if (toMatrix && matrixRebuildCountdown == 0)
        matrixRebuildCountdown = 10;
    routeValue(index, v);
}
