#pragma once
// Passes every operation of EffectBase unchanged to the effect it wraps. It is the first base of
// every Section, so each panel can call the editor's operations on itself; a subclass that
// overrides one changes only what callers of that object see.
#include "core/EffectBase.h"

class EffectBaseDelegate : public EffectBase {
public:
    // [GUI thread] The wrapped effect is not owned; it outlives the delegate.
    explicit EffectBaseDelegate(EffectBase* effect) : effect(effect) {}
    ~EffectBaseDelegate() override = default;

    Mutex* getMutex() override;
    Chunk* getChunk() override;
    Bank* getBank() override;
    Config* getConfig() override;
    EventBus* getEventBus() override;
    MetadataStorage* getMetadataStorage() override;
    PresetManagerModel* getPresetManagerModel() override;
    MidiLearnTable* getMidiLearnTable() override;
    MicrotuningState* getMicrotuning() override;
    bool isBlockSizeTooLarge() override;
    bool addParameterUndo(int32_t index) override;
    void undo() override;
    void redo() override;
    void pushUndoItem(UndoItemBase* item) override;
    void pushRedoItem(UndoItemBase* item) override;
    bool canUndo() override;
    bool canRedo() override;
    void clearUndoHistory() override;
    std::list<std::string>* getTextUndoList() override;
    void beginEditGesture(const void* source, bool stepped) override;
    void endEditGesture(const void* source) override;
    bool isThemeAvailable(int32_t themeIndex) override;
    CBitmap* getBitmap(int32_t bitmapId) override;
    void setScaleFactor(float scale) override;
    float getScaleFactor() override;
    void setParameter(int32_t index, float value) override;
    void showParameterStatus(int32_t index) override;
    Section* getSection(int32_t sectionId) override;
    void sendToPlugin(const FromUIMessage& message) override;
    void sendToEditor(const ToUIMessage& message) override;
    const EngineStatus* getStatusBlock() override;
    bool isFrameOpen() override;
    bool onStateReloaded() override;
    void notifyAllParametersChanged() override;
    int32_t getThemeId() override;
    CPoint& getThemedPosition(CPoint& point, int32_t bitmapId, int32_t scaleIndex, double x, double y, int32_t themeId) override;
    void getParameterName(int32_t index, char* buffer, int32_t length) override;
    void getParameterText(int32_t index, float value, char* buffer, int32_t length, const std::map<int, int>* labels) override;
    float getParameter(int32_t index) override;
    void applyScale() override;
    void resetScale() override;
    void setReferenceNote(int32_t note) override;
    void setA4FrequencyIndex(int32_t index) override;
    void requestHistoryRefresh() override;
    void sendNote(int32_t note, int32_t velocity) override;

    EffectBase* getEffect() const { return effect; }

private:
    EffectBase* effect;
};
