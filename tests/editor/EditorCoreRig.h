/*
 * Lets tests build the editor's sections with no window. The effect is the EffectBaseImpl template
 * instantiated over TestCore and OffscreenEditor, so both only need members with the right names.
 * A test passes a TestCore to the editor's constructor, then calls open(), which creates the
 * frame, applies the chunk's settings and builds the sections on it. The editor works through
 * pointers to the core and its status block, so the core must outlive it.
 */
#pragma once
// The editor core on an offscreen frame with the parts of the instance it reaches: a bus, a MIDI
// learn table, chunk, configuration, bank and a status block of parameter values.
#include <array>
#include <map>
#include <string>

#include "core/Config.h"
#include "core/EventBus.h"
#include "core/MessageQueue.h"
#include "core/MidiLearnTable.h"
#include "editor/EditorBase.h"
#include "editor/EffectBaseImpl.h"
#include "platform/gui/CFrame.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"

namespace edtest {

// The parts of the instance core the editor's effect reaches.
struct TestCore {
    EventBus bus;
    MidiLearnTable learn;
    Chunk chunk;
    Config config;
    Bank bank;
    std::array<float, 725> values{};
    EngineStatus status{};
    int notifyAll = 0;
    TestCore() {
        // The status block points into this object's own array, so a copied TestCore would still
        // point at the values of the one it was copied from.
        status.parameterValues = values.data();
        // The pattern repeats every 100 slots and keeps neighbours apart: slot 7 holds 0.07, slot
        // 250 holds 0.50.
        for (size_t i = 0; i < values.size(); ++i) values[i] = float(i % 100) / 100.f;
    }
    Chunk* getChunk() { return &chunk; }
    Bank* getBank() { return &bank; }
    Config* getConfig() { return &config; }
    MetadataStorage* storage = nullptr;
    MetadataStorage* getMetadataStorage() { return storage; }
    PresetManagerModel* getPresetManagerModel() { return nullptr; }
    MicrotuningState* getMicrotuning() { return nullptr; }
    EventBus* getEventBus() { return &bus; }
    MidiLearnTable* getMidiLearnTable() { return &learn; }
    bool isBlockSizeTooLarge() const { return false; }
    ParameterInfo* getParameterInfo(int) { return nullptr; }
    const EngineStatus& getStatusBlock() const { return status; }
    bool onStateReloaded() { return true; }
    void notifyAllParametersChanged() { ++notifyAll; }
    void getParameterName(int i, char* b, int n) {
        const std::string name = bank.getParameterName(i);
        // copy() returns how many characters it wrote, which is where the terminator goes: with n
        // = 4 a six-letter name leaves three letters and b[3] = 0.
        if (n > 0) b[name.copy(b, size_t(n - 1))] = 0;
    }
    void getParameterText(int, float, char* b, int n, const std::map<int, int>*) { if (n > 0) b[0] = 0; }
    float getParameter(int i) const { return values[size_t(i)]; }
    void applyScale() {}
    void resetScale() {}
    void setReferenceNote(int) {}
    void setA4FrequencyIndex(int) {}
};

// An editor with an offscreen frame at the chunk's scale, theme and panel setting.
class OffscreenEditor : public EditorBase {
public:
    explicit OffscreenEditor(TestCore& core) {
        bindInstance(&toUIQueue, &fromUIQueue, &core.status);
        setEffect(new EffectBaseImpl<TestCore, OffscreenEditor>(&core, this));
    }
    ~OffscreenEditor() override {
        if (frame) {
            // Sections are closed while their frame still exists; frame stays null if open() never
            // ran.
            closeSections(frame);
            frame->forget();
        }
    }
    bool open() {
        frame = new CFrame(getEditorRect());
        Chunk* c = getChunk();
        // Settings go in before openEditor(), which passes theme, scale and panel flag to
        // buildSections().
        setEditorSettings(c->getThemeId(), c->getGuiScale(), c->isPerfPanelShown() != 0);
        return openEditor(frame);
    }
    bool openEditor(CFrame* f) override {
        ++builds;
        buildSections(f, perfPanelShown, theme, scaleIndex);
        return true;
    }
    bool isFrameOpen() override { return frame != nullptr; }
    CFrame* getOpenFrame() override { return frame; }
    MessageQueue<ToUIMessage> toUIQueue;
    MessageQueue<FromUIMessage> fromUIQueue;
    CFrame* frame = nullptr;
    int builds = 0;
};

}  // namespace edtest
