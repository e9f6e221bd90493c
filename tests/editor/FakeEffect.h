/*
 * Lets editor panels run without a real effect behind them. Panels call it through EffectBase;
 * what they write ends up in public vectors, and what they read comes from public fields that a
 * test sets beforehand. The two sides are not joined: a value written with setParameter is logged
 * but does not change what getParameter answers. Several getters return null, so code under test
 * that uses their results must be able to do without them.
 */
#pragma once
// A recording EffectBase for editor tests: it logs the calls that change something, answers with
// recognisable values by default, and can be given bitmaps, parameter values, texts, a bank and
// a themed-position rule.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/EffectBase.h"
#include "core/ParameterIndexes.h"
#include "core/ParameterTable.h"
#include "core/UIMessages.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/GuiTypes.h"

namespace edtest {

struct FakeEffect : EffectBase {
    // One text log for many kinds of call, so a test can check their order relative to each other.
    // Not every method writes to it: getChunk, getBank and the two send methods, for example,
    // leave no entry.
    std::vector<std::string> calls;
    // Holds every write in order, repeats included, so its size tells whether an action wrote
    // once, twice or not at all.
    std::vector<std::pair<int32_t, float>> setParameters;
    std::vector<int32_t> statusShown;
    std::vector<FromUIMessage> toPlugin;
    std::vector<ToUIMessage> toEditor;
    // A marker address with no object behind it. It may be compared but must not be dereferenced;
    // a test that needs a working section has to put a real one here.
    Section* section5 = reinterpret_cast<Section*>(0x5);
    float scale = 1.5f;
    int32_t theme = 3;
    Bank* bank = nullptr;
    Chunk* chunk = nullptr;
    std::map<int32_t, CBitmap*> bitmaps;  // one reference each, released by the fake
    std::map<int32_t, float> parameters;  // others answer index / 1000
    // Themed position: (x, y) moved by themedShift unless a rule is set.
    CPoint themedShift{-12, -12};
    // When set, this replaces the shift completely; themedShift is not added to its result.
    std::function<CPoint(int32_t id, int32_t scaleIndex, double x, double y, int32_t theme)> themedRule;
    std::function<std::string(int32_t index, float value, const std::map<int, int>* labels)> textRule;

    ~FakeEffect() override {
        // An entry may be null, as giveBitmap accepts a null pointer.
        for (auto& [id, b] : bitmaps) if (b) b->forget();
    }
    // Takes over the caller's reference.
    void giveBitmap(int32_t id, CBitmap* b) {
        // Releases the bitmap held under this id before it is overwritten, otherwise its reference
        // would be lost.
        if (auto it = bitmaps.find(id); it != bitmaps.end() && it->second) it->second->forget();
        bitmaps[id] = b;
    }

    void note(const std::string& s) { calls.push_back(s); }
    Mutex* getMutex() override { note("getMutex"); return nullptr; }
    Chunk* getChunk() override { return chunk; }
    Bank* getBank() override { return bank; }
    Config* getConfig() override { note("getConfig"); return nullptr; }
    EventBus* getEventBus() override { note("getEventBus"); return nullptr; }
    MetadataStorage* getMetadataStorage() override { return nullptr; }
    PresetManagerModel* getPresetManagerModel() override { return nullptr; }
    MidiLearnTable* getMidiLearnTable() override { return nullptr; }
    MicrotuningState* getMicrotuning() override { return nullptr; }
    bool isBlockSizeTooLarge() override { return true; }
    bool addParameterUndo(int32_t i) override { note("addParameterUndo " + std::to_string(i)); return true; }
    void undo() override { note("undo"); }
    void redo() override { note("redo"); }
    void pushUndoItem(UndoItemBase*) override { note("pushUndoItem"); }
    void pushRedoItem(UndoItemBase*) override { note("pushRedoItem"); }
    bool canUndo() override { return true; }
    bool canRedo() override { return false; }
    void clearUndoHistory() override { note("clearUndoHistory"); }
    std::list<std::string>* getTextUndoList() override { return nullptr; }
    // The caller gets the pointer without an extra reference and must not release it on this
    // account. An unknown id is logged too and gives null.
    CBitmap* getBitmap(int32_t id) override {
        note("getBitmap " + std::to_string(id));
        auto it = bitmaps.find(id);
        return it == bitmaps.end() ? nullptr : it->second;
    }
    void setScaleFactor(float s) override { scale = s; }
    float getScaleFactor() override { return scale; }
    void setParameter(int32_t i, float v) override {
        // std::to_string writes floats with six decimals, so setting parameter 12 to 0.5 is logged
        // as "setParameter 12 0.500000".
        note("setParameter " + std::to_string(i) + " " + std::to_string(v));
        setParameters.emplace_back(i, v);
    }
    void showParameterStatus(int32_t i) override {
        note("showParameterStatus " + std::to_string(i));
        statusShown.push_back(i);
    }
    Section* getSection(int32_t id) override { return id == 5 ? section5 : nullptr; }
    void sendToPlugin(const FromUIMessage& m) override { toPlugin.push_back(m); }
    void sendToEditor(const ToUIMessage& m) override { toEditor.push_back(m); }
    const EngineStatus* getStatusBlock() override { return nullptr; }
    bool isFrameOpen() override { return true; }
    bool onStateReloaded() override { return true; }
    void notifyAllParametersChanged() override { note("notifyAll"); }
    int32_t getThemeId() override { return theme; }
    CPoint& getThemedPosition(CPoint& p, int32_t id, int32_t si, double x, double y, int32_t th) override {
        // The result goes into the caller's point, which is also returned. With the default shift,
        // (100, 50) becomes (88, 38).
        p = themedRule ? themedRule(id, si, x, y, th) : CPoint(x + themedShift.x, y + themedShift.y);
        return p;
    }
    // "p" for every parameter, or the short names of the parameter table when realNames is set.
    bool realNames = false;
    void getParameterName(int32_t i, char* b, int32_t n) override {
        // A buffer with no room for one character plus the terminator is left untouched, so the
        // caller can't count on a terminated string then.
        if (n < 2) return;
        // The range check comes before the table lookup, so an index outside the table falls back
        // to "p".
        const std::string name = realNames && i >= 0 && i < kParameterCount ? parameterDefinition(i).name : "p";
        // Long names are cut to leave room for the terminator: with n = 4, a six-letter name keeps
        // its first three letters.
        const size_t k = std::min(name.size(), size_t(n - 1));
        name.copy(b, k);
        b[k] = 0;
    }
    void getParameterText(int32_t i, float v, char* b, int32_t n, const std::map<int, int>* labels) override {
        // The rule runs before the size check, so it sees the call even when nothing can be
        // written. With n = 1 the result is just the terminator, unlike getParameterName.
        std::string t = textRule ? textRule(i, v, labels) : std::string("t");
        if (n <= 0) return;
        size_t k = std::min(t.size(), size_t(n - 1));
        t.copy(b, k);
        b[k] = 0;
    }
    float getParameter(int32_t i) override {
        auto it = parameters.find(i);
        // Values that were not set differ by index, 250 giving 0.25, so a control that reads the
        // wrong parameter is noticed.
        return it == parameters.end() ? float(i) / 1000.f : it->second;
    }
    void applyScale() override { note("applyScale"); }
    void resetScale() override { note("resetScale"); }
    void setReferenceNote(int32_t n) override { note("setReferenceNote " + std::to_string(n)); }
    void setA4FrequencyIndex(int32_t i) override { note("setA4 " + std::to_string(i)); }
    void requestHistoryRefresh() override { note("history"); }
};

}  // namespace edtest
