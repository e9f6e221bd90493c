#pragma once
// The host-independent core of the editor: settings (theme, scale, performance panel), the 40
// sections and the parameter-to-section table, the bitmap cache and the selectors' remembered
// choices. It builds the panel, rebuilds it after a scale, theme or panel change, and on every
// host timer tick drains the instance's ToUI queue under its lock. The host shell derives from it
// and supplies the frame, the effect and the instance's queues.
//
// Sections are made through a table of section kinds (EditorBaseMakers.cpp), looked up by the
// class name of the layout: a class without a row there is built as a plain Section that shows
// its background only.
#include <array>
#include <cstdint>
#include <map>

#include "core/EngineStatus.h"
#include "core/EventBus.h"
#include "core/MessageQueue.h"
#include "core/UIMessages.h"
#include "editor/PanelLayout.h"
#include "platform/gui/GuiTypes.h"
#include "platform/os/Mutex.h"

class Bank;
class CBitmap;
class CFrame;
class Chunk;
class Config;
class EffectBase;
class Preset;
class Section;
class EditorBase;
class KnobDragMouseObserver;

// What the editor knows of one section class. Every hook may be null.
struct SectionKind {
    const char* className;
    PanelLayout::SectionMaker make;
    // Selectors: adds their pages to the frame and shows the remembered choice.
    void (*attach)(Section* selector, EditorBase& editor);
    // Engine positions (status values) for the performance, step-modulator and arpeggiator panels.
    void (*pushStatus)(Section* section, const int32_t* statusValues);
    // Top bar: shows the parameter's name and value; turns its MIDI-learn button off.
    void (*showParameterStatus)(Section* topBar, int32_t index);
    void (*switchLearnButtonOff)(Section* topBar);
    // Top bar: applies the bank's current preset at its next idle tick.
    void (*requestPresetSwitch)(Section* topBar, int32_t index);
    // Top bar: the editor's idle tick, under the editor lock.
    void (*idle)(Section* topBar);
};

class EditorBase : public IEventProcessor {
public:
    static constexpr int32_t kSectionCount = PanelLayout::kSectionCount;
    static constexpr int32_t kTopBar = 0;
    static constexpr int32_t kPresetBrowser = 34;
    static constexpr int32_t kMasterVolume = 9;   // parameter also shown by the preset browser

    // [GUI thread]
    EditorBase();
    ~EditorBase() override;

    // [GUI thread] Events 1, 4, 21 and 36 of the instance's bus.
    void process(IEvent* event) override;

    // [GUI thread] Instance binding, done once by the shell (all may be null).
    void bindInstance(MessageQueue<ToUIMessage>* toUI, MessageQueue<FromUIMessage>* fromUI, const EngineStatus* status);
    // Takes ownership of the effect (deleted by the destructor).
    void setEffect(EffectBase* effect);
    EffectBase* getEffect() const { return effect; }
    Mutex* getMutex() { return &lock; }

    virtual int32_t getThemeId();
    virtual Config* getConfig();
    virtual Chunk* getChunk();
    // (0, 0, w, h): w = (panel ? 1024 : 912) x s, h = 535 x s, s the factor of the scale index.
    virtual CRect getEditorRect();
    virtual CBitmap* getBitmap(int32_t id);
    virtual void clearBitmapCache();
    // Resource id from the bitmap id rule; cached under the logical id when cache is set.
    virtual CBitmap* loadBitmap(int32_t id, int32_t theme, int32_t scaleIndex, bool cache);
    virtual void preloadBitmaps(int32_t theme, int32_t scaleIndex);
    virtual Section* getSection(int32_t id);
    virtual Section* getTopBar() { return getSection(kTopBar); }
    virtual void showParameterStatus(int32_t index);
    virtual void closeSections(CFrame* frame);
    // [GUI thread] Builds every section into frame (see the .cpp for the order).
    virtual void buildSections(CFrame* frame, bool perfPanelShown, int32_t theme, int32_t scaleIndex);
    virtual bool openEditor(CFrame* frame);
    virtual bool isFrameOpen() = 0;
    virtual CFrame* getOpenFrame() = 0;
    // [GUI thread] The host timer: drains ToUI under the lock, rebuilds when asked, runs the frame's idle.
    virtual void onIdle();
    virtual void resizeHostView(CFrame* frame, const CRect& rect);
    // [any thread] Copies the message into the queue; nothing without one.
    virtual void sendToPlugin(const FromUIMessage& message);
    virtual void sendToEditor(const ToUIMessage& message);
    virtual void setScaleFactor(float s) { scaleFactor = s; }
    virtual float getScaleFactor() { return scaleFactor; }
    // [GUI thread] Posts ToUI 61, carrying the database id of the loaded preset, once after a load whose
    // history flag was clear; EditorBase calls it for every OnPresetLoadedEvent.
    virtual void requestHistoryRefresh();
    // [GUI thread] Whether ToUI 61 records its load in the history now; the shell that knows the preset
    // browser says no while a load comes from the history view itself.
    virtual bool recordsLoadHistory() { return true; }

    // [GUI thread] The preset becomes bank entry 0's working copy and reaches engine and panels.
    void applyPreset(const Preset* preset);

    int32_t getThemeIndex() const { return theme; }
    int32_t getScaleIndex() const { return scaleIndex; }
    bool isPerfPanelShown() const { return perfPanelShown; }
    void setEditorSettings(int32_t themeIndex, int32_t scale, bool panelShown);
    // The section owning parameter index (null when none was built).
    Section* getParameterSection(int32_t index) const;
    // Whether section id was built as a plain placeholder (its class has no row yet).
    bool isPlaceholder(int32_t id) const;
    // [GUI thread] What the captions of a section without a picture of its own, drawn on the editor's
    // background, keep clear of (frame coordinates): every panel shown in frame beside it hides what is
    // drawn there, a panel with a picture all over, one without where its controls are.
    std::vector<CRect> captionCover(const Section* sec, CFrame* frame) const;

    // Remembered choices of the selectors; the selectors keep pointers to them.
    int32_t* selectedOscillator() { return &choiceOscillator; }
    int32_t* selectedLeftPage() { return &choiceLeftPage; }
    int32_t* selectedRightPage() { return &choiceRightPage; }
    int32_t* selectedMatrixPage() { return &choiceMatrixPage; }
    int32_t* selectedEffect() { return &choiceEffect; }
    uint8_t* matrixShown() { return &matrixViewShown; }
    Section** sectionTable() { return sections.data(); }
    // The drag-and-drop modulation observer of the current build (null between builds).
    KnobDragMouseObserver* getDragObserver() const { return dragObserver; }

    // The table of known section classes; null when className has none.
    static const SectionKind* findKind(const char* className);
    // [main thread, before editors open] Adds (or replaces) the kind of a class the table lacks.
    static void registerKind(const SectionKind& kind);
    // The kind that builds section id: its layout class's row of the table.
    virtual const SectionKind* kindOf(int32_t id);

protected:
    void handleMessage(const ToUIMessage& m, bool& rebuild);
    void deliverParameter(int32_t index, float value);
    void deliverAllParameters();
    void pushStatus();
    // The top bar's kind when the top bar was built from it (null for its placeholder).
    const SectionKind* topBarKind();
    void rebuild(CFrame* frame);
    // Captions under the knobs and sliders of every section (see Section::labelControls).
    void labelControls(CFrame* frame);
    void attachPages(int32_t selectorId);
    EventBus* eventBus();

    int32_t theme = 0;
    int32_t scaleIndex = 1;
    bool perfPanelShown = true;
    EffectBase* effect = nullptr;
    MessageQueue<ToUIMessage>* toUI = nullptr;
    MessageQueue<FromUIMessage>* fromUI = nullptr;
    const EngineStatus* status = nullptr;
    Mutex lock;
    std::map<int32_t, CBitmap*> bitmapCache;
    uint8_t matrixViewShown = 0;   // the modulation selector's flag (0 or 1)
    std::array<Section*, kSectionCount> sections{};
    std::array<bool, kSectionCount> placeholders{};
    int32_t choiceOscillator = 0;
    int32_t choiceLeftPage = 0;
    int32_t choiceRightPage = 0;
    int32_t choiceMatrixPage = 0;
    int32_t choiceEffect = 0;
    bool historyLatch = false;
    float scaleFactor = 1.0f;
    std::array<Section*, 725> parameterSections{};
    EventBus* subscribedBus = nullptr;
    KnobDragMouseObserver* dragObserver = nullptr;
};
