#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "SoundRig.h"
#include "core/ParameterEncoding.h"
#include "core/ParameterTable.h"
#include "engine/EngineContext.h"
#include "engine/EngineRates.h"
#include "engine/ModuleMatrix.h"
#include "engine/modules/ModuleArp.h"

namespace {

float word(int k) { return static_cast<float>(k) * kStepUnit; }

// The arpeggiator's slot of a parameter, as the engine routes them.
int slotOf(int p) {
    if (p >= 690)
        return p - 690;        // arp_note1..16
    if (p >= 674)
        return 16 + p - 674;   // arp_hold1..16
    if (p >= 658)
        return 32 + p - 658;   // arp_vel1..16
    static const int kSlots[] = {48, 49, 50, 51, 52, 54, 53, 55};   // arp_on .. arp_wrap
    return kSlots[p - 650];
}

struct Event {
    long at;   // sample from the start of the run
    int kind;
    int note;
    int velocity;
    bool operator==(const Event& o) const {
        return at == o.at && kind == o.kind && note == o.note && velocity == o.velocity;
    }
};

// One arpeggiator on its own at 48 kHz and 120 beats per minute (1/16 = 6000 samples), its
// parameters at their initial values, switched on; it records every event it produces, the ArpStep
// signal and its restart markers, block after block.
struct ArpRig {
    explicit ArpRig(bool switchOn = true) {
        rates.sampleRate = 48000.0f;
        rates.inverseRate = 1.0f / 48000.0f;
        rates.tempo = 120.0f;
        arp.init(&rates, &context, &matrix, "arp1");
        arp.create();
        for (int p = P::arp_first; p <= P::arp_last; ++p)
            set(p, parameterDefinition(p).initialValue());
        if (switchOn) {
            set("arp_on", 1.0f);
            block(16);   // the switching block
        }
    }
    void set(int p, float v) { arp.setParameter(slotOf(p), v); }
    void set(const std::string& name, float v) {
        const int p = parameterIndex(name);
        ASSERT_GE(p, 650) << name;
        set(p, v);
    }
    void keyOn(int offset, int note, int velocity = 100) { arp.queueNoteOn(offset, note, velocity); }
    void keyOff(int offset, int note) { arp.queueNoteOff(offset, note); }
    void block(int frames = 1000, int arpStepUse = 0) {
        arp.process(frames, arpStepUse);
        for (int i = 0; i < arp.outputCount; ++i) {
            const ArpEvent& e = arp.outputEvents[i];
            events.push_back({now + e.offset, e.kind, e.note, e.velocity});
        }
        const float* out = arp.getVoiceOutputs(0)[0];
        signal.insert(signal.end(), out, out + frames);
        for (int i = 0; i < frames; ++i)
            if (arp.restartMarkers[i])
                markers.push_back(now + i);
        arp.clearQueues();
        arp.zeroRestartMarkers();
        now += frames;
    }
    void run(long samples, int arpStepUse = 0) {
        while (samples > 0) {
            block(static_cast<int>(std::min(samples, 1000L)), arpStepUse);
            samples -= 1000;
        }
    }
    std::vector<int> notesOn(size_t count) const {
        std::vector<int> notes;
        for (const Event& e : events)
            if (e.kind == 1 && notes.size() < count)
                notes.push_back(e.note);
        return notes;
    }
    std::vector<Event> of(int kind) const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

    EngineRates rates;
    EngineContext context;
    ModuleMatrix matrix;
    ModuleArp arp;
    long now = 0;
    std::vector<Event> events;
    std::vector<float> signal;
    std::vector<long> markers;
};

constexpr int C4 = 60, E4 = 64, G4 = 67, A3 = 57;
constexpr int kGate = static_cast<int>(6000 * 0.5 * 0.99);   // default length 0.5

}  // namespace

TEST(Arp, UpPlaysOneKeyPerStepFromTheSampleOfTheFirstKey) {
    ArpRig r;
    r.keyOn(100, C4, 90);
    r.keyOn(100, E4, 80);
    r.keyOn(100, G4, 70);
    r.run(4 * 6000 + 1000);
    const long start = 16 + 100;
    const std::vector<Event> on = r.of(1);
    ASSERT_GE(on.size(), 4u);
    const Event expected[] = {
        {start, 1, C4, 90}, {start + 6000, 1, E4, 80}, {start + 12000, 1, G4, 70}, {start + 18000, 1, C4, 90}};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(on[k], expected[k]) << k;
    const std::vector<Event> off = r.of(2);
    ASSERT_GE(off.size(), 3u);
    EXPECT_EQ(off[0], (Event{start + kGate, 2, C4, 0}));
    EXPECT_EQ(off[1], (Event{start + 6000 + kGate, 2, E4, 0}));
    EXPECT_EQ(r.markers, std::vector<long>{start});
    EXPECT_EQ(r.arp.currentStep, 4);   // steps at 116, 6116, ..., 24116
}

TEST(Arp, PatternsOrderTheHeldKeys) {
    struct Case {
        const char* what;
        int mode;
        int octave;     // index: octaves - 1
        int wrap;       // 16 = no
        std::vector<int> keys;   // in the order pressed
        std::vector<int> notes;  // the first notes played
    };
    const int C = C4, E = E4, G = G4;
    const Case cases[] = {
        {"Up", 0, 0, 16, {C, E, G}, {C, E, G, C, E, G}},
        {"Down", 1, 0, 16, {C, E, G}, {G, E, C, G, E, C}},
        {"Up/Down", 2, 0, 16, {C, E, G}, {C, E, G, E, C, E}},
        {"Up/Down two octaves", 2, 1, 16, {C, E, G},
         {C, E, G, C + 12, E + 12, G + 12, E + 12, C + 12, G, E, C, E}},
        {"Up/Down2", 3, 0, 16, {C, E, G}, {C, E, G, G, E, C, C}},
        {"Down/Up", 4, 0, 16, {C, E, G}, {G, E, C, E, G}},
        {"Down/Up2", 5, 0, 16, {C, E, G}, {G, E, C, C, E, G, G}},
        {"Ordered", 7, 0, 16, {G, C, E}, {G, C, E, G, C, E}},
        {"Ordered two octaves", 7, 1, 16, {G, C}, {G, C, G + 12, C + 12, G}},
        {"Up three octaves", 0, 2, 16, {C}, {C, C + 12, C + 24, C}},
        {"Wrap 02", 0, 0, 1, {C, E, G}, {C, E, C, E, C}},
        {"Up/Down one key", 2, 0, 16, {C}, {C, C, C}},
    };
    for (const Case& k : cases) {
        ArpRig r;
        r.set("arp_mode", word(k.mode));
        r.set("arp_octave", word(k.octave));
        r.set("arp_wrap", word(k.wrap));
        for (int key : k.keys)
            r.keyOn(0, key);
        r.run(6000L * static_cast<long>(k.notes.size()));
        EXPECT_EQ(r.notesOn(k.notes.size()), k.notes) << k.what;
    }
}

TEST(Arp, StepModeTransposesTheStepNotesByTheLastKey) {
    ArpRig r;
    r.set("arp_mode", word(8));
    r.set("arp_wrap", word(3));   // 04
    const int offsets[] = {0, 7, 12, -5};
    for (int k = 0; k < 4; ++k)
        r.set("arp_note" + std::to_string(k + 1), static_cast<float>(offsets[k] + 24) / 48.0f);
    r.keyOn(0, A3);
    r.run(6000L * 8);
    EXPECT_EQ(r.notesOn(8), (std::vector<int>{57, 64, 69, 52, 57, 64, 69, 52}));
    // Another key transposes from its next step on, without a restart.
    r.keyOn(10, C4);
    r.run(6000L * 2);
    const std::vector<int> later = r.notesOn(10);
    ASSERT_EQ(later.size(), 10u);
    EXPECT_EQ(later[8], C4);
    EXPECT_EQ(later[9], C4 + 7);
    EXPECT_EQ(r.markers.size(), 1u);
}

TEST(Arp, ChordModeSoundsEveryKeyOnTheStepNote) {
    ArpRig r;
    r.set("arp_mode", word(9));
    r.set("arp_wrap", word(0));   // one step
    r.set("arp_note1", 36.0f / 48.0f);   // +12
    r.keyOn(0, C4, 90);
    r.keyOn(0, E4, 80);
    r.keyOn(0, G4, 70);
    r.run(6000L * 2);
    const std::vector<Event> on = r.of(1);
    ASSERT_EQ(on.size(), 6u);
    const Event expected[] = {{16, 1, 72, 90}, {16, 1, 76, 80}, {16, 1, 79, 70}};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(on[k], expected[k]) << k;
    EXPECT_EQ(on[3].at, 16 + 6000);
}

TEST(Arp, VelocityModes) {
    struct Case {
        const char* what;
        int mode;         // arp_velocity index
        float step1;      // arp_vel1
        int velocity;     // of the first note
    };
    // Keys: C4 at 90, then E4 at 40 (the last key); Up plays C4 first.
    const Case cases[] = {
        {"Key", 0, 0.5f, 90},
        {"Hold", 1, 0.5f, 40},
        {"Step", 2, 0.5f, 63},
        {"Step+Key", 3, 0.5f, 127},
        {"Step+Key below the top", 3, 0.2f, 90 + 25},
        {"Step+Hold", 4, 0.5f, 63 + 40},
    };
    for (const Case& k : cases) {
        ArpRig r;
        r.set("arp_velocity", word(k.mode));
        r.set("arp_vel1", k.step1);
        r.keyOn(0, C4, 90);
        r.keyOn(0, E4, 40);
        r.run(1000);
        const std::vector<Event> on = r.of(1);
        ASSERT_EQ(on.size(), 1u) << k.what;
        EXPECT_EQ(on[0].note, C4) << k.what;
        EXPECT_EQ(on[0].velocity, k.velocity) << k.what;
    }
}

TEST(Arp, TiesLengthenTheSoundingNote) {
    {   // Step velocities, step 1 tied, step 2 at velocity 0: step 2 lengthens step 1's note.
        ArpRig r;
        r.set("arp_velocity", word(2));
        r.set("arp_hold1", 1.0f);
        r.set("arp_vel2", 0.0f);
        r.keyOn(0, C4);
        r.run(6000L * 2 - 100);
        const std::vector<Event> on = r.of(1);
        const std::vector<Event> off = r.of(2);
        ASSERT_EQ(on.size(), 1u);
        ASSERT_EQ(off.size(), 1u);
        // 6005 samples of step 1, of which 6 remain at step 2; step 2 adds its own gate.
        EXPECT_EQ(off[0].at, 16 + 6000 + 5 + kGate);
    }
    {   // Without the tie step 1's note has ended; step 2 plays it again at velocity 0.
        ArpRig r;
        r.set("arp_velocity", word(2));
        r.set("arp_vel2", 0.0f);
        r.keyOn(0, C4);
        r.run(6000L * 2 - 100);
        const std::vector<Event> on = r.of(1);
        ASSERT_EQ(on.size(), 2u);
        EXPECT_EQ(on[1], (Event{16 + 6000, 1, C4, 0}));
    }
    {   // ... silently in Step mode.
        ArpRig r;
        r.set("arp_mode", word(8));
        r.set("arp_velocity", word(2));
        r.set("arp_vel2", 0.0f);
        r.keyOn(0, C4);
        r.run(6000L * 2 - 100);
        EXPECT_EQ(r.of(1).size(), 1u);
        EXPECT_EQ(r.of(2).size(), 2u);   // the silent note's end does no harm
    }
    {   // A tied step lasts its step plus 5 samples, overlapping the next note.
        ArpRig r;
        r.set("arp_hold1", 1.0f);
        r.keyOn(0, C4);
        r.keyOn(0, E4);
        r.run(6000L + 1000);
        const std::vector<Event> off = r.of(2);
        ASSERT_FALSE(off.empty());
        EXPECT_EQ(off[0], (Event{16 + 6005, 2, C4, 0}));
        EXPECT_EQ(r.of(1)[1], (Event{16 + 6000, 1, E4, 100}));
    }
}

TEST(Arp, SwingAndSpeedFollowTheTempo) {
    ArpRig r;
    r.set("arp_speed", word(13));   // 1/8: 12000 samples
    r.set("arp_swing", 1.0f);
    r.keyOn(0, C4);
    r.keyOn(0, E4);
    r.run(12000L * 4 + 10);
    const std::vector<Event> on = r.of(1);
    ASSERT_GE(on.size(), 4u);
    EXPECT_EQ(on[1].at - on[0].at, 15600);
    EXPECT_EQ(on[2].at - on[1].at, 8400);
    EXPECT_EQ(on[3].at - on[2].at, 15600);
    // The tempo change reaches the next block.
    r.rates.tempo = 60.0f;
    r.set("arp_swing", 0.5f);
    const size_t before = r.of(1).size();
    r.run(24000L * 2 + 24000);
    const std::vector<Event> later = r.of(1);
    ASSERT_GE(later.size(), before + 2);
    EXPECT_EQ(later[before + 1].at - later[before].at, 24000);
}

TEST(Arp, ReleasingEveryKeyEndsTheNotesAndTheNextKeyRestarts) {
    ArpRig r;
    r.set("arp_length", 1.0f);
    r.keyOn(0, C4);
    r.keyOn(0, E4);
    r.run(8000);
    r.keyOff(500, C4);
    r.keyOff(500, E4);
    r.block();
    const std::vector<Event> off = r.of(2);
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(off.back(), (Event{8016, 2, E4, 0}));   // at the block's first sample
    const size_t notes = r.of(1).size();
    r.run(20000);
    EXPECT_EQ(r.of(1).size(), notes);   // nothing plays while no key is held

    r.keyOn(300, G4);
    r.run(1000);
    const std::vector<Event> on = r.of(1);
    ASSERT_EQ(on.size(), notes + 1);
    EXPECT_EQ(on.back(), (Event{29016 + 300, 1, G4, 100}));
    EXPECT_EQ(r.markers.back(), 29016 + 300);
}

TEST(Arp, SwitchingOnAndOff) {
    // Keys held while the arpeggiator was off sounded directly: switching on releases them at
    // sample 0 and plays nothing until the next key.
    ArpRig r(false);
    r.keyOn(10, C4);
    r.keyOn(20, E4);
    r.block();
    r.set("arp_on", 1.0f);
    r.block();
    EXPECT_EQ(r.events, (std::vector<Event>{{1000, 2, C4, 0}, {1000, 2, E4, 0}}));
    r.run(20000);
    EXPECT_EQ(r.events.size(), 2u);
    r.keyOn(40, G4);
    r.run(1000);
    ASSERT_EQ(r.of(1).size(), 1u);
    EXPECT_EQ(r.of(1)[0].at, 22040);

    // Switching off releases what sounds at sample 0 and forgets the pattern.
    r.set("arp_on", 0.0f);
    r.block();
    EXPECT_EQ(r.events.back(), (Event{23000, 2, G4, 0}));
    EXPECT_TRUE(r.arp.pattern.held.empty());
    EXPECT_TRUE(r.arp.pattern.active.empty());
}

TEST(Arp, OffButListenedToItRunsSilentlyForItsSignal) {
    ArpRig r(false);
    r.set("arp_vel1", 0.5f);
    r.set("arp_vel2", 0.25f);
    r.keyOn(100, C4);
    r.keyOn(100, E4);
    r.run(13000, 1);
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(r.markers, std::vector<long>{100});
    // The gate of each step carries its level, then the signal is 0 until the next step.
    EXPECT_EQ(r.signal[99], 0.0f);
    EXPECT_EQ(r.signal[100], 0.5f);
    EXPECT_EQ(r.signal[100 + kGate - 1], 0.5f);
    EXPECT_EQ(r.signal[100 + kGate], 0.0f);
    EXPECT_EQ(r.signal[6100], 0.25f);
    EXPECT_EQ(r.signal[6099], 0.0f);

    // Unheard and off, it drops what it knew: a release it never hears cannot leave a key held.
    r.keyOff(0, C4);
    r.block(1000, 0);
    EXPECT_TRUE(r.arp.pattern.held.empty());
}

TEST(Arp, RandomIsRepeatableAndDrawsFromTheSequence) {
    struct Played {
        std::vector<Event> events;
        std::vector<float> signal;
        std::vector<int> notes;
    };
    auto play = [] {
        ArpRig r;
        r.set("arp_mode", word(6));
        r.set("arp_octave", word(1));
        r.keyOn(0, G4);
        r.keyOn(0, C4);
        r.keyOn(0, E4);
        r.run(6000L * 40);
        return Played{r.events, r.signal, r.notesOn(40)};
    };
    const Played a = play();
    const Played b = play();
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.signal, b.signal);
    const std::vector<int>& notes = a.notes;
    ASSERT_EQ(notes.size(), 40u);
    const std::set<int> allowed = {C4, E4, G4, C4 + 12, E4 + 12, G4 + 12};
    std::set<int> seen;
    for (int n : notes) {
        EXPECT_TRUE(allowed.count(n)) << n;
        seen.insert(n);
    }
    EXPECT_GE(seen.size(), 4u);
}

TEST(Arp, NotesOutsideTheMidiRangeAreNotPlayed) {
    {   // Step mode below 0.
        ArpRig r;
        r.set("arp_mode", word(8));
        r.set("arp_wrap", word(1));
        r.set("arp_note1", 0.0f);   // -24
        r.keyOn(0, 10);
        r.run(6000L * 2);
        EXPECT_EQ(r.notesOn(4), (std::vector<int>{10}));
    }
    {   // Chord mode above 127.
        ArpRig r;
        r.set("arp_mode", word(9));
        r.set("arp_wrap", word(0));
        r.set("arp_note1", 1.0f);   // +24
        r.keyOn(0, 100);
        r.keyOn(0, 110);
        r.run(6000L);
        EXPECT_EQ(r.notesOn(4), (std::vector<int>{124}));
    }
    {   // Other modes limit notes above 127 to 127.
        ArpRig r;
        r.set("arp_octave", word(3));
        r.keyOn(0, 100);
        r.run(6000L * 4);
        EXPECT_EQ(r.notesOn(4), (std::vector<int>{100, 112, 124, 127}));
    }
}

TEST(Arp, QueuesNeverOverflow) {
    ArpRig r;
    for (int i = 0; i < 1500; ++i)
        r.keyOn(i % 1000, i % 128, 1 + i % 127);
    EXPECT_EQ(r.arp.inputCount, ModuleArp::kQueue);
    EXPECT_EQ(r.arp.heldCount, ModuleArp::kMaxHeld);
    r.set("arp_mode", word(9));   // chord: every held key on every step
    r.set("arp_length", 0.0f);
    r.set("arp_speed", word(20));
    r.rates.tempo = 999.0f;
    r.run(8192);
    EXPECT_LE(r.arp.outputCount, ModuleArp::kQueue);
    // The largest block the engine renders fits the per-sample arrays.
    r.arp.process(ModuleArp::kMaxFrames, 1);
    EXPECT_LE(r.arp.outputCount, ModuleArp::kQueue);
}

TEST(Arp, EngineGivesTheArpeggiatorsNotesToTheVoices) {
    EngineHarness h(48000.0f, 1000);
    for (int p = P::arp_first; p <= P::arp_last; ++p)
        h.setParameter(p, parameterDefinition(p).initialValue());
    h.setParameter(P::mode, word(4));   // poly
    h.setParameter(P::poly, word(15));
    h.setParameter(P::arp_on, 1.0f);
    h.render();
    auto& arp = *static_cast<ModuleArp*>(h.engine().module(APlugin::kArp));
    EXPECT_EQ(arp.on, 1);
    h.beginBlock();
    h.noteOn(0, C4);
    h.noteOn(0, E4);
    h.render();
    // The keys did not reach the voices directly; the pattern's first note did.
    int sounding = 0;
    for (int v = 0; v < 16; ++v)
        sounding += *h.engine().context.envelopeStage[v] != 0;
    EXPECT_EQ(sounding, 1);
    EXPECT_EQ(std::count(h.engine().heldNotes.begin(), h.engine().heldNotes.end(), C4), 2);   // key + arp
    EXPECT_EQ(arp.inputCount, 0);
    EXPECT_EQ(arp.outputCount, 0);
    // Panic: the editor's step goes to 0 and the held keys are released at the next block.
    h.engine().panic();
    EXPECT_EQ(h.engine().arpStep(), 0);
    h.render();
    h.render();
    EXPECT_TRUE(h.engine().heldNotes.empty());
    EXPECT_TRUE(arp.pattern.held.empty());
    // ... and the pattern stays quiet: the keys it played are up.
    for (int b = 0; b < 30; ++b) {
        h.render();
        ASSERT_TRUE(h.engine().heldNotes.empty()) << b;
    }
}

TEST(Arp, TiesDoNotLatchButTheSustainPedalHoldsThePattern) {
    {   // Every step tied: releasing the keys still ends the notes at once and the pattern stops.
        ArpRig r;
        for (int k = 1; k <= 16; ++k)
            r.set("arp_hold" + std::to_string(k), 1.0f);
        r.keyOn(0, C4);
        r.keyOn(0, E4);
        r.run(13000);
        r.keyOff(200, C4);
        r.keyOff(200, E4);
        r.block();
        const size_t notes = r.of(1).size();
        EXPECT_EQ(r.events.back().kind, 2);
        EXPECT_EQ(r.events.back().at, 13016);
        r.run(30000);
        EXPECT_EQ(r.of(1).size(), notes);
        EXPECT_EQ(r.of(1).size(), r.of(2).size());   // nothing left sounding
    }
    // The sustain pedal holds the keys' releases back from the arpeggiator, so the pattern plays
    // on until the pedal comes up.
    EngineHarness h(48000.0f, 1000);
    for (int p = P::arp_first; p <= P::arp_last; ++p)
        h.setParameter(p, parameterDefinition(p).initialValue());
    h.setParameter(P::arp_on, 1.0f);
    h.render();
    auto& arp = *static_cast<ModuleArp*>(h.engine().module(APlugin::kArp));
    h.cc(64, 127);
    h.noteOn(0, C4);
    h.noteOn(0, E4);
    h.render();
    h.noteOff(10, C4);
    h.noteOff(10, E4);
    for (int b = 0; b < 13; ++b)
        h.render();
    EXPECT_EQ(arp.currentStep, 2);   // steps at 0, 6000 and 12000 after the keys went up
    EXPECT_FALSE(h.engine().heldNotes.empty());
    h.cc(64, 0);
    for (int b = 0; b < 13; ++b)
        h.render();
    EXPECT_EQ(arp.currentStep, 2);
    EXPECT_TRUE(h.engine().heldNotes.empty());
}

TEST(Arp, KeysStruckInTheSwitchingBlockStartThePatternOnTheNextBlock) {
    // A preset that switches the arpeggiator on arrives in the same block as the first keys: the
    // keys did not sound directly, so the pattern must take them from the queue before it empties.
    ArpRig r(false);
    r.set("arp_on", 1.0f);
    r.keyOn(100, C4, 90);
    r.keyOn(300, E4, 80);
    r.block();
    r.run(2 * 6000);
    const std::vector<Event> on = r.of(1);
    ASSERT_GE(on.size(), 2u);
    EXPECT_EQ(on[0], (Event{1000, 1, C4, 90}));
    EXPECT_EQ(on[1], (Event{7000, 1, E4, 80}));
    EXPECT_EQ(r.markers, std::vector<long>{1000});
}

TEST(Arp, PresetSwitchingOnWithTheFirstNoteSounds) {
    SoundRig rig(48000.0f, 512);
    rig.render(512);
    // The arpeggiator's switch and the key reach the engine in one block, the way a preset load
    // and a note-on from the host do.
    rig.set(P::arp_on, 1.0f);
    rig.noteOn(C4);
    rig.render(20 * 512);
    float peak = 0.0f;
    for (float x : rig.left)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f);
}
