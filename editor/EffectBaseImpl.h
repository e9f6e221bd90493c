#pragma once
// EffectBase for one editor over the instance core (Core, the PluginBase) and the editor (Editor,
// the EditorBase of the shell). A template so that this layer needs neither class's header:
// the shell instantiates it as EffectBaseImpl<PluginBase, Zelvo_GUI>.
// Every operation runs on the GUI thread.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/EffectBase.h"
#include "core/EventBus.h"
#include "core/MidiLearnTable.h"
#include "core/ParameterInfo.h"
#include "core/PresetEvents.h"
#include "core/UIMessages.h"
#include "editor/ParameterUndoItem.h"
#include "platform/gui/GuiTypes.h"
#include "platform/os/Mutex.h"
#include "platform/os/MutexGuard.h"

template <class Core, class Editor>
class EffectBaseImpl : public EffectBase {
public:
    static constexpr size_t kMaxUndoItems = 1024;

    EffectBaseImpl(Core* core, Editor* editor) : core(core), editor(editor) {
        // Lights of the glowing themes carry a halo: their images start further up and left.
        for (int32_t theme : {3, 4})
            for (int32_t id : {601, 602}) {
                themeOffsets[{id, 1, theme}] = {-8, -8};
                themeOffsets[{id, 2, theme}] = {-12, -12};
                themeOffsets[{id, 3, theme}] = {-16, -16};
            }
    }

    // Waits for a holder of the lock, then frees the lists. Items still listed are owned by the
    // lists and are deleted with them.
    ~EffectBaseImpl() override {
        lock.lock();
        lock.unlock();
        themeOffsets.clear();
        textUndo.clear();
        deleteAll(undoList);
        deleteAll(redoList);
    }

    Mutex* getMutex() override { return &lock; }
    Chunk* getChunk() override { return core->getChunk(); }
    Bank* getBank() override { return core->getBank(); }
    Config* getConfig() override { return core->getConfig(); }
    EventBus* getEventBus() override { return core->getEventBus(); }
    MetadataStorage* getMetadataStorage() override { return core->getMetadataStorage(); }
    PresetManagerModel* getPresetManagerModel() override { return core->getPresetManagerModel(); }
    MidiLearnTable* getMidiLearnTable() override { return core->getMidiLearnTable(); }
    MicrotuningState* getMicrotuning() override { return core->getMicrotuning(); }
    bool isBlockSizeTooLarge() override { return core->isBlockSizeTooLarge(); }

    bool addParameterUndo(int32_t index) override {
        pushUndoItem(new ParameterUndoItem(index, getParameter(index), this));
        return true;
    }
    // An entry restores values through setParameter too; what it sets is no edit of its own, even
    // while the UNDO button's press is an open gesture.
    void undo() override {
        burstItem = nullptr;
        gestureItem = nullptr;
        ++replaying;
        runNewest(undoList, true);
        --replaying;
    }
    void redo() override {
        burstItem = nullptr;
        gestureItem = nullptr;
        ++replaying;
        runNewest(redoList, false);
        --replaying;
    }
    void pushUndoItem(UndoItemBase* item) override {
        burstItem = nullptr;
        gestureItem = nullptr;
        push(undoList, item);
    }
    void pushRedoItem(UndoItemBase* item) override {
        burstItem = nullptr;
        gestureItem = nullptr;
        push(redoList, item);
    }
    bool canUndo() override { return !undoList.empty(); }
    bool canRedo() override { return !redoList.empty(); }
    void clearUndoHistory() override {
        burstItem = nullptr;
        gestureItem = nullptr;
        deleteAll(undoList);
        deleteAll(redoList);
    }
    std::list<std::string>* getTextUndoList() override { return &textUndo; }

    void beginEditGesture(const void* source, bool stepped) override {
        // A step continues its burst only while the burst's own entry is still the newest one.
        const bool continues = stepped && source == burstSource && burstItem && !undoList.empty() && undoList.front() == burstItem;
        if (!continues) {
            burstItem = nullptr;
            burstSource = nullptr;
        }
        gestureSource = source;
        gestureStepped = stepped;
        gestureContinues = continues;
        gestureItem = nullptr;
        gestureIndices.clear();
    }
    void endEditGesture(const void* source) override {
        if (source != gestureSource) return;
        gestureSource = nullptr;
        gestureItem = nullptr;
        gestureIndices.clear();
    }

    CBitmap* getBitmap(int32_t id) override { return editor->getBitmap(id); }
    void setScaleFactor(float s) override { editor->setScaleFactor(s); }
    float getScaleFactor() override { return editor->getScaleFactor(); }

    // Records the value, sends it to the engine, marks the preset modified and offers the
    // parameter to MIDI learn.
    void setParameter(int32_t index, float value) override {
        recordGestureStep(index);
        if (ParameterInfo* info = core->getParameterInfo(index)) info->setValue(value);
        sendToPlugin(FromUIMessage{FromUIType::SetParameter, index, double(value)});
        OnPresetParameterChangedEvent changed(index, value);
        if (EventBus* bus = core->getEventBus()) bus->publish(&changed);
        if (MidiLearnTable* learn = core->getMidiLearnTable()) learn->captureTarget(index);
    }
    void showParameterStatus(int32_t index) override { editor->showParameterStatus(index); }
    Section* getSection(int32_t id) override { return editor->getSection(id); }
    void sendToPlugin(const FromUIMessage& m) override { editor->sendToPlugin(m); }
    void sendToEditor(const ToUIMessage& m) override { editor->sendToEditor(m); }
    const EngineStatus* getStatusBlock() override { return &core->getStatusBlock(); }
    bool isFrameOpen() override { return editor->isFrameOpen(); }
    bool onStateReloaded() override { return core->onStateReloaded(); }
    void notifyAllParametersChanged() override { core->notifyAllParametersChanged(); }
    // The editor answers with the session chunk's theme, the same value.
    int32_t getThemeId() override { return editor->getThemeId(); }
    CPoint& getThemedPosition(CPoint& point, int32_t id, int32_t scaleIndex, double x, double y, int32_t theme) override {
        auto it = themeOffsets.find({id, scaleIndex, theme});
        point = it == themeOffsets.end() ? CPoint(x, y) : CPoint(x + it->second.first, y + it->second.second);
        return point;
    }
    void getParameterName(int32_t index, char* buffer, int32_t length) override { core->getParameterName(index, buffer, length); }
    void getParameterText(int32_t index, float value, char* buffer, int32_t length, const std::map<int, int>* labels) override {
        core->getParameterText(index, value, buffer, length, labels);
    }
    float getParameter(int32_t index) override { return core->getParameter(index); }
    void applyScale() override { core->applyScale(); }
    void resetScale() override { core->resetScale(); }
    void setReferenceNote(int32_t note) override { core->setReferenceNote(note); }
    void setA4FrequencyIndex(int32_t index) override { core->setA4FrequencyIndex(index); }
    void requestHistoryRefresh() override {
        if (editor) editor->requestHistoryRefresh();
    }

    // Stores a position correction for a themed bitmap at one scale index, replacing an earlier one.
    virtual void setThemeOffset(int32_t id, int32_t scaleIndex, double dx, double dy, int32_t theme) {
        themeOffsets[{id, scaleIndex, theme}] = {dx, dy};
    }

    size_t undoCount() const { return undoList.size(); }
    size_t redoCount() const { return redoList.size(); }

protected:
    Core* core;
    Editor* editor;

private:
    // The performance wheels (pitch bend, modulation) are played, not edited: no undo steps.
    static bool isUndoable(int32_t index) { return index != kBendWheel && index != kModWheel; }
    static constexpr int32_t kBendWheel = 720;
    static constexpr int32_t kModWheel = 721;

    void recordGestureStep(int32_t index) {
        if (!gestureSource || replaying > 0 || !isUndoable(index)) return;
        for (int32_t seen : gestureIndices)
            if (seen == index) return;
        gestureIndices.push_back(index);
        if (gestureContinues) return;
        // Every parameter of one gesture goes into its one entry while that entry is the newest.
        if (gestureItem && !undoList.empty() && undoList.front() == gestureItem) {
            gestureItem->add(index, getParameter(index));
            return;
        }
        auto* item = new ParameterUndoItem(index, getParameter(index), this);
        pushUndoItem(item);
        gestureItem = item;
        if (gestureStepped) {
            burstItem = item;
            burstSource = gestureSource;
        }
    }

    static void deleteAll(std::list<UndoItemBase*>& l) {
        for (UndoItemBase* i : l) delete i;
        l.clear();
    }
    static void push(std::list<UndoItemBase*>& l, UndoItemBase* item) {
        if (!item) return;
        l.push_front(item);
        if (l.size() > kMaxUndoItems) {
            delete l.back();
            l.pop_back();
        }
    }
    // The newest item leaves its list before it runs, since running pushes its inverse.
    static void runNewest(std::list<UndoItemBase*>& l, bool undoing) {
        if (l.empty()) return;
        UndoItemBase* item = l.front();
        l.pop_front();
        if (undoing) item->undo();
        else item->redo();
        delete item;
    }

    Mutex lock;
    std::list<UndoItemBase*> undoList;
    std::list<UndoItemBase*> redoList;
    std::list<std::string> textUndo;
    // The open edit gesture (source null: none), the parameters it has recorded, and the entry of the
    // last wheel or key burst with its control.
    const void* gestureSource = nullptr;
    bool gestureStepped = false;
    bool gestureContinues = false;
    std::vector<int32_t> gestureIndices;
    ParameterUndoItem* gestureItem = nullptr;
    int32_t replaying = 0;
    const void* burstSource = nullptr;
    const UndoItemBase* burstItem = nullptr;
    std::map<std::tuple<int32_t, int32_t, int32_t>, std::pair<double, double>> themeOffsets;
};
