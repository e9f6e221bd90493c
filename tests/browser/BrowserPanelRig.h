#pragma once
// The browser panel over a temporary workspace: the real model, database, bank and undo lists behind
// the editor's effect interface, the panel in an offscreen frame at one GUI scale, and helpers that
// press the mouse and keys the way the frame hands them on.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../library/BrowserWorkspaceFixture.h"
#include "browser/CFolderDataBrowserDelegate.h"
#include "browser/CGlobalSearchBrowserDelegate.h"
#include "browser/CHistoryBrowserDelegate.h"
#include "browser/CMetaDataBrowserDelegate.h"
#include "browser/CRightDataBrowserDelegate.h"
#include "browser/PresetManager.h"
#include "core/DialogEvents.h"
#include "core/EngineStatus.h"
#include "core/EventIds.h"
#include "core/ParameterTable.h"
#include "core/PresetEvents.h"
#include "editor/BitmapIds.h"
#include "editor/EffectBaseImpl.h"
#include "editor/PanelLayout.h"
#include "library/PresetManagerModel.h"
#include "platform/gui/AnimationTarget.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CFrame.h"
#include "tools/imagegen/LibraryImages.h"

namespace zelvo::test {

// The instance side of the effect: the fixture's objects.
struct PanelCore {
    BrowserWorkspaceFixture* w = nullptr;
    PresetManagerModel* model = nullptr;
    EngineStatus status;
    Chunk* getChunk() { return &w->chunk; }
    Bank* getBank() { return w->bank.get(); }
    Config* getConfig() { return &w->config; }
    EventBus* getEventBus() { return &w->bus; }
    MetadataStorage* getMetadataStorage() { return &w->storage; }
    PresetManagerModel* getPresetManagerModel() { return model; }
    MidiLearnTable* getMidiLearnTable() { return nullptr; }
    MicrotuningState* getMicrotuning() { return nullptr; }
    bool isBlockSizeTooLarge() { return false; }
    ParameterInfo* getParameterInfo(int32_t i) { return w->bank->getParameterInfo(i); }
    const EngineStatus& getStatusBlock() { return status; }
    bool onStateReloaded() { return true; }
    void notifyAllParametersChanged() {}
    // The short name, as the instance gives it (the captions are made from it).
    void getParameterName(int32_t i, char* b, int32_t n) {
        if (n <= 0) return;
        std::snprintf(b, size_t(n), "%s", i >= 0 && i < 725 ? parameterDefinition(i).name : "");
    }
    void getParameterText(int32_t, float, char* b, int32_t n, const std::map<int, int>*) { if (n > 0) b[0] = 0; }
    float getParameter(int32_t i) { return w->bank->getParameterInfo(i)->value; }
    void applyScale() {}
    void resetScale() {}
    void setReferenceNote(int32_t) {}
    void setA4FrequencyIndex(int32_t) {}
};

// The editor side: the library's images of one scale.
struct PanelEditor {
    int32_t scaleIndex = 1;
    std::map<int32_t, CBitmap*> bitmaps;
    std::vector<FromUIMessage> sent;     // what went to the instance
    std::vector<int32_t> statusShown;    // parameters whose status line was asked for
    ~PanelEditor() {
        for (auto& [id, b] : bitmaps) b->forget();
    }
    CBitmap* getBitmap(int32_t id) {
        auto it = bitmaps.find(id);
        if (it != bitmaps.end()) return it->second;
        auto* b = new CBitmap(CResourceDescription(0, BitmapIds::resourceId(id, 0, scaleIndex)));
        if (!b->isLoaded()) {
            b->forget();
            b = nullptr;
        }
        bitmaps[id] = b;
        if (!b) bitmaps.erase(id);
        return b;
    }
    void setScaleFactor(float) {}
    float getScaleFactor() { return BitmapIds::scaleFactor(scaleIndex); }
    void showParameterStatus(int32_t index) { statusShown.push_back(index); }
    // The browser panel as the editor has built it now (rebuilt on a theme or scale change).
    Section* browser = nullptr;
    Section* getSection(int32_t id) { return id == PresetManager::kSectionId ? browser : nullptr; }
    void sendToPlugin(const FromUIMessage& m) { sent.push_back(m); }
    void sendToEditor(const ToUIMessage&) {}
    bool isFrameOpen() { return true; }
    int32_t getThemeId() { return 0; }
    void requestHistoryRefresh() {}
};

using PanelEffect = EffectBaseImpl<PanelCore, PanelEditor>;

// Records the events of some ids (copies of what matters).
struct EventRecorder : IEventProcessor {
    Bank* bank = nullptr;  // a preset announced as loaded becomes its working preset, as the instance does
    bool takesAnimations = false;  // where no real message box listens and only this recorder stands in for it
    std::vector<int32_t> ids;
    std::vector<int32_t> loadedRows;     // OnPresetLoadedEvent rows (21)
    std::vector<std::string> messages;   // message box texts (2)
    void process(IEvent* e) override {
        ids.push_back(e->getType());
        if (e->getType() == EventIds::OnPresetLoaded) {
            auto* loaded = static_cast<OnPresetLoadedEvent*>(e);
            loadedRows.push_back(loaded->row);
            if (bank && loaded->getParam()) bank->loadPreset(loaded->getParam(), false);
        }
        if (e->getType() == EventIds::ShowMessageDialog) {
            auto* m = static_cast<ShowMessageDialogEvent*>(e);
            messages.push_back(m->getText() ? *m->getText() : std::string());
            // Stands in for the message box, which takes a progress box's animation objects.
            if (takesAnimations) {
                if (m->getAnimationTarget()) m->getAnimationTarget()->forget();
                if (m->getTimingFunction()) m->getTimingFunction()->forget();
            }
        }
    }
    int count(int32_t id) const { return int(std::count(ids.begin(), ids.end(), id)); }
};

struct BrowserPanelRig {
    BrowserWorkspaceFixture w;
    std::unique_ptr<PresetManagerModel> model;
    PanelCore core;
    PanelEditor editor;
    PanelEffect* effect = nullptr;
    CFrame* frame = nullptr;
    PresetManager* panel = nullptr;
    EventRecorder recorder;

    // Writes the presets (relative paths), indexes them and opens the panel at a GUI scale (1 to 3).
    explicit BrowserPanelRig(const std::vector<std::string>& presets, int32_t guiScale = 1,
                             const std::vector<std::string>& factoryPresets = {}) {
        static const bool ready = LibraryImages::registerWithToolkit();
        EXPECT_TRUE(ready);
        for (size_t i = 0; i < presets.size(); ++i) w.writePreset(presets[i], i % 2 ? "Ada" : "Bo", 0.1f + 0.01f * float(i));
        for (const std::string& p : factoryPresets) {
            Preset preset;
            preset.setAuthor("Factory");
            std::filesystem::create_directories((w.factory / p).parent_path());
            writePresetFileWithFavorite((w.factory / p).string(), preset, *w.bank);
        }
        w.index();
        w.chunk.setGuiScale(guiScale);
        w.bank->captureDefaults();
        model = std::make_unique<PresetManagerModel>(&w.bus, w.bank.get(), &w.config, &w.storage, &w.chunk);
        core.w = &w;
        core.model = model.get();
        editor.scaleIndex = guiScale;
        effect = new PanelEffect(&core, &editor);
        const float s = BitmapIds::scaleFactor(guiScale);
        const CRect r(0, 0, int(900 * s), int(484 * s));
        frame = new CFrame(r);
        panel = static_cast<PresetManager*>(PresetManager::make(effect, 34, -1, r, frame, editor.getBitmap(900)));
        frame->addView(panel);
        editor.browser = panel;
        panel->setShown(true);
        recorder.bank = w.bank.get();
        for (int32_t id : {EventIds::OnPresetLoaded, EventIds::ShowMessageDialog, EventIds::PresetsToBrowseListChanged})
            w.bus.subscribe(id, &recorder);
    }
    ~BrowserPanelRig() {
        w.bus.unsubscribeAll(&recorder);
        frame->forget();
        delete effect;
    }
    BrowserPanelRig(const BrowserPanelRig&) = delete;
    BrowserPanelRig& operator=(const BrowserPanelRig&) = delete;

    // What closing the editor does to the panel: it goes; the model and the effect's undo lists stay.
    void closePanel() {
        editor.browser = nullptr;
        frame->removeView(panel, true);
        panel = nullptr;
    }

    // What a theme or scale change does to the panel: the editor destroys it and builds a new one at
    // the new scale, while the effect and its undo lists stay.
    void rebuildPanel(int32_t guiScale) {
        closePanel();
        for (auto& [id, b] : editor.bitmaps) b->forget();
        editor.bitmaps.clear();
        editor.scaleIndex = guiScale;
        w.chunk.setGuiScale(guiScale);
        const float s = BitmapIds::scaleFactor(guiScale);
        const CRect r(0, 0, int(900 * s), int(484 * s));
        frame->setViewSize(r);
        panel = static_cast<PresetManager*>(PresetManager::make(effect, 34, -1, r, frame, editor.getBitmap(900)));
        frame->addView(panel);
        editor.browser = panel;
        panel->setShown(true);
    }

    CFolderDataBrowserDelegate& tree() { return *panel->getFolderDelegate(); }
    CRightDataBrowserDelegate& table() { return *panel->getTableDelegate(); }
    std::vector<TableItem>& rows() { return panel->getPresetRows(); }

    // A left click on a list cell, as the frame hands it on.
    static void click(CDataBrowser* browser, int32_t row, int32_t column = 0, int32_t buttons = kLButton, CCoord dx = -1) {
        CRect cell = browser->getCellBounds(row, column);
        ASSERT_FALSE(cell.isEmpty()) << "row " << row << " column " << column;
        const CRect area = browser->getContentArea();
        const CPoint scroll = browser->getScrollOffset();
        CPoint where(area.left + (dx < 0 ? cell.getCenter().x : cell.left + dx) - scroll.x, area.top + cell.getCenter().y - scroll.y);
        CPoint frameWhere = where;
        for (CView* v = browser->getParentView(); v; v = v->getParentView()) frameWhere.offset(v->getViewSize().left, v->getViewSize().top);
        browser->getFrame()->onMouseDown(frameWhere, CButtonState(buttons));
        browser->getFrame()->onMouseUp(frameWhere, CButtonState(buttons));
    }
    // A key press through the frame: the focused list answers it and the frame publishes the code.
    void key(CDataBrowser* browser, uint8_t virt) {
        frame->setFocusView(browser);
        VstKeyCode k;
        k.virt = virt;
        const int32_t code = frame->onKeyDown(k);
        if (code > 1) {
            OnKeydownEvent e(k, code);
            w.bus.publish(&e);
        }
    }
    // Selects the folder tree row with that label prefix.
    void selectFolder(const std::string& name, CFolderDataBrowserDelegate* list = nullptr) {
        const auto& rows = (list ? *list : tree()).getRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return click(panel->getLeftBrowser(), int32_t(i));
        ADD_FAILURE() << "no folder " << name;
    }
    // Runs idle ticks until the queue is empty (at most n).
    void idle(int n = 20) {
        for (int i = 0; i < n && panel->getIdleQueue().size() > 0; ++i) panel->onIdle();
    }
    std::string workingName() { return w.bank->getWorkingPreset(-1)->getName(); }
};

}  // namespace zelvo::test
