#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UIMessages.h"
#include "editor/EffectBaseDelegate.h"
#include "editor/UndoItemBase.h"
#include "platform/gui/GuiTypes.h"

namespace {

// Records what reaches it; answers with recognisable values.
struct FakeEffect : EffectBase {
    std::vector<std::string> calls;
    std::vector<FromUIMessage> toPlugin;
    std::vector<ToUIMessage> toEditor;
    Section* section5 = reinterpret_cast<Section*>(0x5);
    void note(const std::string& s) { calls.push_back(s); }
    Mutex* getMutex() override { note("getMutex"); return nullptr; }
    Chunk* getChunk() override { note("getChunk"); return nullptr; }
    Bank* getBank() override { note("getBank"); return nullptr; }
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
    CBitmap* getBitmap(int32_t id) override { note("getBitmap " + std::to_string(id)); return nullptr; }
    void setScaleFactor(float) override {}
    float getScaleFactor() override { return 1.5f; }
    void setParameter(int32_t i, float v) override { note("setParameter " + std::to_string(i) + " " + std::to_string(v)); }
    void showParameterStatus(int32_t i) override { note("showParameterStatus " + std::to_string(i)); }
    Section* getSection(int32_t id) override { return id == 5 ? section5 : nullptr; }
    void sendToPlugin(const FromUIMessage& m) override { toPlugin.push_back(m); }
    void sendToEditor(const ToUIMessage& m) override { toEditor.push_back(m); }
    EngineStatus* getStatusBlock() override { return nullptr; }
    bool isFrameOpen() override { return true; }
    bool onStateReloaded() override { return true; }
    void notifyAllParametersChanged() override { note("notifyAll"); }
    int32_t getThemeId() override { return 3; }
    CPoint& getThemedPosition(CPoint& p, int32_t id, int32_t si, double x, double y, int32_t theme) override {
        p = CPoint(x - 12, y - 12);
        return p;
    }
    void getParameterName(int32_t, char* b, int32_t n) override { if (n > 0) b[0] = 'p', b[1] = 0; }
    void getParameterText(int32_t, float, char* b, int32_t n, const std::map<int, int>*) override { if (n > 0) b[0] = 't', b[1] = 0; }
    float getParameter(int32_t i) override { return float(i) / 1000.f; }
    void applyScale() override { note("applyScale"); }
    void resetScale() override { note("resetScale"); }
    void setReferenceNote(int32_t n) override { note("setReferenceNote " + std::to_string(n)); }
    void setA4FrequencyIndex(int32_t i) override { note("setA4 " + std::to_string(i)); }
    void requestHistoryRefresh() override { note("history"); }
};

}  // namespace

TEST(EffectBase, SendNotePostsANoteMessageAndEveryThemeIsAvailable) {
    FakeEffect e;
    e.sendNote(60, 100);
    e.sendNote(60, 0);
    ASSERT_EQ(e.toPlugin.size(), 2u);
    EXPECT_EQ(e.toPlugin[0].type, 252);
    EXPECT_EQ(e.toPlugin[0].index, 60);
    EXPECT_DOUBLE_EQ(e.toPlugin[0].value, 100.0);
    EXPECT_DOUBLE_EQ(e.toPlugin[1].value, 0.0) << "velocity 0 is the note off";
    for (int t = 0; t <= 4; ++t) EXPECT_TRUE(e.isThemeAvailable(t)) << t;
}

TEST(EffectBaseDelegate, PassesEveryOperationOnUnchanged) {
    FakeEffect e;
    EffectBaseDelegate d(&e);
    EXPECT_EQ(d.getEffect(), &e);
    EXPECT_EQ(d.getSection(5), e.getSection(5));
    d.setParameter(12, 0.25f);
    d.showParameterStatus(7);
    d.addParameterUndo(3);
    d.undo();
    d.redo();
    d.getBitmap(905);
    d.setReferenceNote(69);
    d.setA4FrequencyIndex(4);
    d.requestHistoryRefresh();
    EXPECT_EQ(e.calls, (std::vector<std::string>{"setParameter 12 0.250000", "showParameterStatus 7", "addParameterUndo 3", "undo", "redo",
                                                 "getBitmap 905", "setReferenceNote 69", "setA4 4", "history"}));
    EXPECT_TRUE(d.isBlockSizeTooLarge());
    EXPECT_FLOAT_EQ(d.getScaleFactor(), 1.5f);
    EXPECT_EQ(d.getThemeId(), 3);
    EXPECT_FLOAT_EQ(d.getParameter(250), 0.25f);
    CPoint p;
    CPoint& r = d.getThemedPosition(p, 601, 2, 100, 50, 3);
    EXPECT_EQ(&r, &p) << "the caller's point is filled and returned";
    EXPECT_EQ(p, CPoint(88, 38));
    char buf[8];
    d.getParameterText(1, 0.f, buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "t");
    // The note goes through the wrapped effect's queue, once.
    d.sendNote(64, 90);
    ASSERT_EQ(e.toPlugin.size(), 1u);
    EXPECT_EQ(e.toPlugin[0].index, 64);
    d.sendToEditor(ToUIMessage{49, 9, 0.5f});
    ASSERT_EQ(e.toEditor.size(), 1u);
    EXPECT_EQ(e.toEditor[0].index, 9);
}
