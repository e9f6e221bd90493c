// The editor core: builds at every scale and theme with the layout's frame size, rebuilds on
// scale, theme and panel messages (stored in the chunk and the configuration), and delivers
// parameter messages to the section that owns the parameter.
#include <gtest/gtest.h>
#include <cairo.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "core/MidiLearnTable.h"
#include "core/MessageQueue.h"
#include "core/ParameterIndexes.h"
#include "editor/BitmapIds.h"
#include "editor/EditorBase.h"
#include "editor/EffectBaseImpl.h"
#include "editor/OscSelector.h"
#include "editor/Section.h"
#include "editor/panels/CmnGUI.h"
#include "editor/panels/McrGUI.h"
#include "editor/panels/ModLSelector.h"
#include "editor/panels/MtxGUI.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/ResourceModule.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "tests/support/GuiTestUtil.h"
#include "tests/support/LoadHistoryNames.h"
#include "tests/support/TempDir.h"
#include "tools/imagegen/LibraryImages.h"

#include "EditorCoreRig.h"

using edtest::OffscreenEditor;
using edtest::TestCore;

namespace {

// Records what reaches it: (section id, parameter index, value).
struct Delivery {
    int32_t section, index;
    float value;
};
std::vector<Delivery> deliveries;

struct RecordingSection : Section {
    using Section::Section;
    void parameterChanged(int32_t index, float value) override { deliveries.push_back({getSectionId(), index, value}); }
};

Section* makeRecording(EffectBase* e, int32_t id, int32_t first, const CRect& r, CFrame* f, CBitmap* bg) {
    return new RecordingSection(e, id, first, r, f, bg);
}
const SectionKind kRecording{"Recording", &makeRecording, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// An editor with an offscreen frame; filter (7), output (31) and browser (34) record deliveries.
class TestEditor : public OffscreenEditor {
public:
    using OffscreenEditor::OffscreenEditor;
    const SectionKind* kindOf(int32_t id) override {
        return id == 7 || id == 31 || id == 34 ? &kRecording : EditorBase::kindOf(id);
    }
};

// In the frame and visible (selectors add every page and show the chosen one; without a
// selector only the chosen page enters the frame).
bool shown(TestEditor& editor, int32_t id) {
    Section* s = editor.getSection(id);
    return s && editor.frame->isChild(s, true) && s->isVisible();
}

class EditorBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(LibraryImages::registerWithToolkit());
        ASSERT_TRUE(ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH));
    }
    void SetUp() override {
        deliveries.clear();
        core.config.load(true);
    }
    zelvo::test::UserDataScope scope;
    TestCore core;
};

TEST_F(EditorBaseTest, BuildsAtEveryScaleAndThemeWithTheLayoutsFrameSize) {
    for (int scale = 1; scale <= 3; ++scale)
        for (int theme = 0; theme <= 4; ++theme) {
            bool panel = (scale + theme) % 2 == 0;   // both panel states at every scale
            {
                SCOPED_TRACE("scale " + std::to_string(scale) + " theme " + std::to_string(theme) + " panel " + std::to_string(panel));
                core.chunk.setGuiScale(scale);
                core.chunk.setThemeId(theme);
                core.chunk.setPerfPanelShown(panel);
                TestEditor editor(core);
                ASSERT_TRUE(editor.open());
                double s = BitmapIds::scaleFactor(scale);
                EXPECT_DOUBLE_EQ(editor.frame->getWidth(), (panel ? 1024 : 912) * s);
                EXPECT_DOUBLE_EQ(editor.frame->getHeight(), 535 * s);
                EXPECT_FLOAT_EQ(editor.getScaleFactor(), float(s));
                CBitmap* bg = editor.frame->getBackground();
                ASSERT_NE(bg, nullptr);
                EXPECT_TRUE(bg->isLoaded());
                EXPECT_EQ(bg->getResourceDescription().id, BitmapIds::resourceId(panel ? 28 : 1, theme, scale));
                EXPECT_EQ(bg->getResourceDescription().theme, theme);
                // Every section but the hidden performance panel exists; the cache is empty between builds.
                for (int id = 0; id < 40; ++id) EXPECT_EQ(editor.getSection(id) != nullptr, panel || id != 33) << id;
                EXPECT_EQ(editor.getBitmap(2), nullptr);
                // The chosen pages are in the frame, the others are not.
                EXPECT_TRUE(shown(editor, 3));
                EXPECT_FALSE(shown(editor, 4));
                EXPECT_TRUE(shown(editor, 9));
                EXPECT_TRUE(shown(editor, 14));
                EXPECT_FALSE(shown(editor, 20));
                EXPECT_TRUE(shown(editor, 26));
                EXPECT_TRUE(shown(editor, 0));
                // The four later panels are real, the performance panel whenever it is on.
                EXPECT_NE(dynamic_cast<CmnGUI*>(editor.getSection(0)), nullptr);
                EXPECT_NE(dynamic_cast<ModLSelector*>(editor.getSection(8)), nullptr);
                for (int id = 20; id <= 24; ++id) EXPECT_NE(dynamic_cast<MtxGUI*>(editor.getSection(id)), nullptr) << id;
                EXPECT_EQ(dynamic_cast<McrGUI*>(editor.getSection(33)) != nullptr, panel);
                if (panel) {
                    EXPECT_TRUE(shown(editor, 33));
                }
                for (int id : {0, 3, 8, 20, 26, 33}) {
                    if (editor.getSection(id)) {
                        EXPECT_FALSE(editor.isPlaceholder(id)) << id;
                    }
                }
                // The modulation selector puts every page into the frame, the other pages hidden.
                for (int id = 9; id <= 24; ++id) EXPECT_TRUE(editor.frame->isChild(editor.getSection(id), true)) << id;
            }
        }
}

TEST_F(EditorBaseTest, EditorRectangleAndBitmapIds) {
    TestEditor editor(core);
    editor.setEditorSettings(0, 3, true);
    EXPECT_DOUBLE_EQ(editor.getEditorRect().getWidth(), 2048);
    EXPECT_DOUBLE_EQ(editor.getEditorRect().getHeight(), 1070);
    editor.setEditorSettings(0, 2, false);
    EXPECT_DOUBLE_EQ(editor.getEditorRect().getWidth(), 1368);
    EXPECT_DOUBLE_EQ(editor.getEditorRect().getHeight(), 802.5);
    CBitmap* b = editor.loadBitmap(105, 2, 3, false);
    EXPECT_EQ(b->getResourceDescription().id, 22105);
    b->forget();
    b = editor.loadBitmap(905, 4, 3, true);
    EXPECT_EQ(b->getResourceDescription().id, 2905);
    EXPECT_EQ(b->getResourceDescription().theme, 0);
    EXPECT_EQ(editor.getBitmap(905), b);
    editor.loadBitmap(905, 4, 3, true);   // replaces the entry, releasing the first
    EXPECT_NE(editor.getBitmap(905), nullptr);
    editor.clearBitmapCache();
    EXPECT_EQ(editor.getBitmap(905), nullptr);
}

TEST_F(EditorBaseTest, ScaleAndThemeChangesRebuildOnceAndAreStored) {
    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    ASSERT_EQ(editor.builds, 1);
    std::filesystem::remove(core.config.configFilePath);
    editor.sendToEditor({ToUIType::ScaleChanged, 0, 2.0f});
    editor.sendToEditor({ToUIType::ThemeChanged, 0, 3.0f});
    editor.onIdle();
    EXPECT_EQ(editor.builds, 2) << "two changes in one tick give one rebuild";
    EXPECT_DOUBLE_EQ(editor.frame->getWidth(), 1536);
    EXPECT_DOUBLE_EQ(editor.frame->getHeight(), 802.5);
    EXPECT_EQ(editor.frame->getBackground()->getResourceDescription().id, 31028);
    EXPECT_EQ(core.chunk.getGuiScale(), 2);
    EXPECT_EQ(core.chunk.getThemeId(), 3);
    EXPECT_EQ(core.config.guiScaleIndex, 2);
    EXPECT_EQ(core.config.themeId, 3);
    EXPECT_TRUE(std::filesystem::exists(core.config.configFilePath)) << "a rebuild with an open frame saves the configuration";
    Config reread;
    reread.load(true);
    EXPECT_EQ(reread.guiScaleIndex, 2);
    EXPECT_EQ(reread.themeId, 3);

    // The performance panel off: narrower editor, panel parameters without a section.
    editor.sendToEditor({ToUIType::PerfPanelShown, 0, 0.0f});
    editor.onIdle();
    EXPECT_EQ(editor.builds, 3);
    EXPECT_DOUBLE_EQ(editor.frame->getWidth(), 912 * 1.5);
    EXPECT_EQ(core.chunk.isPerfPanelShown(), 0);
    EXPECT_EQ(core.config.showPerfPanel, 0);
    EXPECT_EQ(editor.getSection(33), nullptr);
    EXPECT_EQ(editor.getParameterSection(P::macro1), nullptr);

    // Values without images change nothing.
    editor.sendToEditor({ToUIType::ScaleChanged, 0, 7.0f});
    editor.sendToEditor({ToUIType::ThemeChanged, 0, -1.0f});
    editor.onIdle();
    EXPECT_EQ(editor.builds, 3);
    EXPECT_EQ(core.chunk.getGuiScale(), 2);
    EXPECT_EQ(core.chunk.getThemeId(), 3);
}

TEST_F(EditorBaseTest, SelectorChoicesSurviveARebuild) {
    TestEditor editor(core);
    *editor.selectedOscillator() = 2;
    *editor.selectedEffect() = 4;
    *editor.selectedRightPage() = 5;
    ASSERT_TRUE(editor.open());
    editor.sendToEditor({ToUIType::ThemeChanged, 0, 1.0f});
    editor.onIdle();
    EXPECT_TRUE(shown(editor, 5));
    EXPECT_FALSE(shown(editor, 3));
    EXPECT_TRUE(shown(editor, 30));
    EXPECT_TRUE(shown(editor, 19));
    EXPECT_EQ(*editor.selectedOscillator(), 2);
}

TEST_F(EditorBaseTest, ModulationPageSwitchSurvivesARebuild) {
    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    auto* selector = dynamic_cast<ModLSelector*>(editor.getSection(8));
    ASSERT_NE(selector, nullptr);
    // Left page 3 (LFO 2) through the selector's own switch.
    CControl* left = selector->getHorizontalSwitch(ModLSelector::kLeftSwitch);
    ASSERT_NE(left, nullptr);
    left->setValue(3.f / 4.f);
    selector->valueChanged(nullptr, left);
    EXPECT_EQ(*editor.selectedLeftPage(), 3);
    EXPECT_TRUE(shown(editor, 12));
    EXPECT_FALSE(shown(editor, 9));

    editor.sendToEditor({ToUIType::ScaleChanged, 0, 2.0f});
    editor.onIdle();
    ASSERT_EQ(editor.builds, 2);
    EXPECT_TRUE(shown(editor, 12));
    EXPECT_FALSE(shown(editor, 9));
    EXPECT_TRUE(shown(editor, 14));
    auto* rebuilt = dynamic_cast<ModLSelector*>(editor.getSection(8));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_FLOAT_EQ(rebuilt->getHorizontalSwitch(ModLSelector::kLeftSwitch)->getValue(), 0.75f);

    // The matrix view and its page are remembered the same way.
    *editor.matrixShown() = 1;
    *editor.selectedMatrixPage() = 2;
    editor.sendToEditor({ToUIType::ThemeChanged, 0, 1.0f});
    editor.onIdle();
    EXPECT_TRUE(shown(editor, 22));
    EXPECT_FALSE(shown(editor, 12));
    EXPECT_FALSE(shown(editor, 14));
}

TEST_F(EditorBaseTest, TopBarHooks) {
    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    auto* top = dynamic_cast<CmnGUI*>(editor.getTopBar());
    ASSERT_NE(top, nullptr);
    // ToUI 54 turns the learn button off.
    COnOffButton* learn = top->getOnOffButton(CmnGUI::kLearn);
    ASSERT_NE(learn, nullptr);
    learn->setValue(1.f);
    editor.sendToEditor({ToUIType::MidiLearnEnded, 0, 0.0f});
    editor.onIdle();
    EXPECT_FLOAT_EQ(learn->getValue(), 0.f);

    // A panel's status request reaches the top bar through the effect.
    editor.getSection(7)->showParameterStatus(105);
    EXPECT_EQ(top->getStatusParameter(), 105);
    editor.sendToEditor({ToUIType::ParameterMovedByController, 130, 0.0f});
    editor.onIdle();
    EXPECT_EQ(top->getStatusParameter(), 130);
}

TEST_F(EditorBaseTest, PerformancePanelReadsStatusValuesThreeToSeven) {
    struct Spy : McrGUI {
        using McrGUI::McrGUI;
        std::vector<int32_t> last;
        void setStatus(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override { last = {a, b, c, d, e}; }
    };
    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    // Swap in a spy under the same id so the editor's idle reaches it.
    Section* real = editor.getSection(33);
    ASSERT_NE(dynamic_cast<McrGUI*>(real), nullptr);
    auto* spy = new Spy(editor.getEffect(), real->getViewSize(), editor.frame, nullptr);
    editor.sectionTable()[33] = spy;
    for (int i = 0; i < 10; ++i) core.status.values[i] = 100 + i;
    editor.onIdle();
    editor.sectionTable()[33] = real;
    EXPECT_EQ(spy->last, (std::vector<int32_t>{103, 104, 105, 106, 107}));
    spy->forget();
}

TEST_F(EditorBaseTest, ParameterMessagesReachTheOwningSection) {
    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    // The build shows every owned value once: filter 101-112, output 7-20 and 711-713, browser 9.
    size_t filterValues = 0;
    for (const Delivery& d : deliveries) filterValues += d.section == 7;
    EXPECT_EQ(filterValues, 12u);
    deliveries.clear();

    struct Case { int32_t index; std::vector<int32_t> sections; };
    const std::vector<Case> cases = {
        {101, {7}}, {112, {7}}, {7, {31}}, {712, {31}}, {9, {31, 34}}, {25, {}}, {724, {}},
    };
    for (const Case& c : cases) {
        deliveries.clear();
        editor.sendToEditor({ToUIType::ParameterChanged, c.index, 0.25f});
        editor.onIdle();
        std::vector<int32_t> got;
        for (const Delivery& d : deliveries) {
            EXPECT_EQ(d.index, c.index);
            EXPECT_FLOAT_EQ(d.value, 0.25f);
            got.push_back(d.section);
        }
        EXPECT_EQ(got, c.sections) << "parameter " << c.index;
    }
    EXPECT_EQ(editor.getParameterSection(P::flt1_type), editor.getSection(7));
    EXPECT_EQ(editor.getParameterSection(P::stp1_start1), editor.getSection(13));

    // All parameters: every owned value from the status block, the browser's volume again.
    deliveries.clear();
    editor.sendToEditor({ToUIType::AllParametersChanged, 0, 0.0f});
    editor.onIdle();
    size_t output = 0, browser = 0;
    for (const Delivery& d : deliveries) {
        EXPECT_FLOAT_EQ(d.value, core.values[size_t(d.index)]);
        output += d.section == 31;
        browser += d.section == 34;
    }
    EXPECT_EQ(output, 17u);
    EXPECT_EQ(browser, 1u);
}

TEST_F(EditorBaseTest, MidiPresetActionsPublishSwitchRequests) {
    struct Recorder : IEventProcessor {
        std::vector<std::tuple<int32_t, int32_t, bool>> seen;
        void process(IEvent* e) override {
            auto* s = static_cast<SwitchPresetEvent*>(e);
            seen.emplace_back(s->kind, s->index, s->fromMidiLearn);
        }
    } recorder;
    core.bus.subscribe(EventIds::SwitchPreset, &recorder);
    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    for (int32_t code : {5, -11, -12, -13, -1}) editor.sendToEditor({ToUIType::MidiPresetAction, code, 0.0f});
    editor.onIdle();
    using T = std::tuple<int32_t, int32_t, bool>;
    EXPECT_EQ(recorder.seen, (std::vector<T>{T{3, 5, true}, T{2, -1, true}, T{0, -1, true}}));
    core.bus.unsubscribeAll(&recorder);
}

TEST_F(EditorBaseTest, ALoadedPresetReachesBankEngineAndPanels) {
    core.bank.initPresets();
    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    Preset preset;
    std::vector<float> values(725, 0.0f);
    values[103] = 0.3f;
    preset.setAllParameters(values.data());
    OnPresetLoadedEvent loaded(&preset, -1, 0, true);
    core.bus.publish(&loaded);
    EXPECT_FLOAT_EQ(float(core.bank.getParameterInfo(P::flt1_cut)->value), 0.3f);
    FromUIMessage m;
    bool reload = false;
    while (editor.fromUIQueue.take(m)) reload |= m.type == FromUIType::ReloadParameters;
    EXPECT_TRUE(reload) << "the audio thread reloads every parameter";
    EXPECT_EQ(core.notifyAll, 0) << "the top bar applies it at its next idle tick";
    auto* top = dynamic_cast<CmnGUI*>(editor.getTopBar());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getPendingRequest(), CmnGUI::kRequestApplied);
    editor.onIdle();
    EXPECT_EQ(core.notifyAll, 1) << "the panels hear of it through the editor's idle";
    EXPECT_EQ(top->getPendingRequest(), CmnGUI::kNoRequest);
    // The load asked for no history entry: the latch stays set.
    editor.requestHistoryRefresh();
    ToUIMessage t;
    bool history = false;
    while (editor.toUIQueue.take(t)) history |= t.type == ToUIType::AddToLoadHistory;
    EXPECT_FALSE(history);
}

TEST_F(EditorBaseTest, ALoadTheUserMadeAsksForOneHistoryEntry) {
    core.bank.initPresets();
    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    ToUIMessage m;
    while (editor.toUIQueue.take(m)) {}
    Preset preset;
    for (bool skipHistory : {false, true}) {
        OnPresetLoadedEvent loaded(&preset, 2, 5, skipHistory);
        core.bus.publish(&loaded);
        editor.requestHistoryRefresh();
        int entries = 0;
        while (editor.toUIQueue.take(m)) entries += m.type == ToUIType::AddToLoadHistory;
        EXPECT_EQ(entries, skipHistory ? 0 : 1) << "skip history " << skipHistory;
    }
}

TEST_F(EditorBaseTest, AsyncDialogCloseGoesThroughTheNextTick) {
    struct Recorder : IEventProcessor {
        int closes = 0;
        void process(IEvent*) override { ++closes; }
    } recorder;
    core.bus.subscribe(EventIds::CloseMessageDialog, &recorder);
    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    CloseAsyncMessageDialogEvent request;
    core.bus.publish(&request);
    EXPECT_EQ(recorder.closes, 0) << "not inside the publish";
    editor.onIdle();
    EXPECT_EQ(recorder.closes, 1);
    core.bus.unsubscribeAll(&recorder);
}

TEST_F(EditorBaseTest, NoDrainWithoutStatusBlockAndHistoryLatch) {
    TestEditor editor(core);
    editor.bindInstance(&editor.toUIQueue, &editor.fromUIQueue, nullptr);
    editor.sendToEditor({ToUIType::ScaleChanged, 0, 3.0f});
    editor.onIdle();
    ToUIMessage m;
    ASSERT_TRUE(editor.toUIQueue.take(m)) << "messages wait while there is no status block";
    EXPECT_EQ(m.type, ToUIType::ScaleChanged);

    editor.requestHistoryRefresh();
    editor.requestHistoryRefresh();
    int int61 = 0;
    while (editor.toUIQueue.take(m)) int61 += m.type == ToUIType::AddToLoadHistory;
    EXPECT_EQ(int61, 1);
}

// With the editor open, every load of a library preset adds one history row at the next idle tick,
// each the preset it loaded even when a second load comes before the tick; a load flagged to skip the
// history adds none.
TEST_F(EditorBaseTest, LoadsAreRecordedInTheHistoryAtTheNextIdleTick) {
    zelvo::test::TempDir dir;
    const std::filesystem::path workspace = dir / "workspace";
    std::filesystem::create_directories(dir / "factory");
    std::filesystem::create_directories(workspace);
    for (const char* name : {"Alpha", "Beta"})
        zelvo::test::writeFile(workspace / (std::string(name) + ".zvp2"), "{\n  \"parameters\": {}\n}\n");
    core.bank.initPresets();
    MetadataStorage storage;
    ASSERT_TRUE(storage.setWorkspace(&core.bank, workspace.string(), (dir / "factory").string()));
    core.storage = &storage;
    const auto idOf = [&](const char* name) {
        std::vector<PresetListItem> rows;
        storage.searchPresets(rows, name);
        return rows.size() == 1 ? rows[0].id : -1;
    };
    const auto history = [&] { return zelvo::test::loadHistoryNames(storage); };
    struct Refreshes : IEventProcessor {
        int count = 0;
        void process(IEvent*) override { ++count; }
    } refreshes;
    core.bus.subscribe(EventIds::RefreshHistoryTab, &refreshes);

    TestEditor editor(core);
    ASSERT_TRUE(editor.open());
    const auto load = [&](const char* name, bool skipHistory) {
        Preset preset;
        preset.setNameString(name);
        preset.setDatabaseId(idOf(name));
        OnPresetLoadedEvent loaded(&preset, -1, 0, skipHistory);
        core.bus.publish(&loaded);
    };
    ASSERT_GE(idOf("Alpha"), 0);
    ASSERT_GE(idOf("Beta"), 0);
    load("Alpha", false);
    load("Beta", false);
    load("Alpha", true);
    EXPECT_TRUE(history().empty()) << "recorded at the idle tick, not inside the publish";
    editor.onIdle();
    EXPECT_EQ(history(), (std::vector<std::string>{"Beta", "Alpha"}));
    EXPECT_EQ(refreshes.count, 2);
    editor.onIdle();
    EXPECT_EQ(history().size(), 2u);
    core.bus.unsubscribeAll(&refreshes);
    core.storage = nullptr;
}

}  // namespace

// The whole editor, every section built from its own class, against golden images at two scales
// and two themes. Set ZELVO_REGENERATE_GOLDEN=1 to rewrite them after an intended change of the
// look, and look at them before committing.
TEST_F(EditorBaseTest, WholeEditorMatchesItsGoldenImages) {
    struct Case { int32_t scale, theme; };
    for (const Case c : {Case{1, 0}, Case{2, 3}}) {
        core.chunk.setGuiScale(c.scale);
        core.chunk.setThemeId(c.theme);
        core.chunk.setPerfPanelShown(1);
        // Parameter values as a fresh instance holds them, so the displays read the same each run.
        for (int32_t i = 0; i < 725; ++i) core.values[size_t(i)] = core.bank.getDefaultValue(i);
        OffscreenEditor editor(core);
        ASSERT_TRUE(editor.open());
        CBitmap* got = editor.frame->renderToBitmap();
        const std::string golden =
            std::string(ZELVO_TEST_DATA) + "/gui/editor_t" + std::to_string(c.theme) + "_s" + std::to_string(c.scale) + ".png";
        if (guitest::regenerateGolden()) {
            EXPECT_TRUE(editor.frame->renderToPng(golden));
        } else {
            ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing; run with ZELVO_REGENERATE_GOLDEN=1";
            CBitmap* want = CBitmap::fromPngFile(golden);
            ASSERT_NE(want, nullptr);
            // Font rasterising may differ by a few levels between machines; layout changes move whole areas.
            EXPECT_LT(guitest::mismatch(got, want, 24), 0.003) << golden;
            want->forget();
        }
        got->forget();
    }
}

namespace {

// The editor's frame drawn offscreen, as bytes.
std::vector<unsigned char> framePixels(OffscreenEditor& editor) {
    CBitmap* shot = editor.frame->renderToBitmap();
    cairo_surface_t* s = shot->getSurface();
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> out(data, data + size_t(cairo_image_surface_get_stride(s)) * size_t(shot->getHeight()));
    shot->forget();
    return out;
}

}  // namespace

// Editors share the pictures they compose (panels with their captions): an editor opened while
// others at other scales and themes are open or were open draws exactly what it draws when it
// is the first of the process, and so does the one that finds its own pictures kept.
TEST_F(EditorBaseTest, SharedPicturesGiveEveryEditorItsOwnScaleThemeAndCaptions) {
    for (int32_t i = 0; i < 725; ++i) core.values[size_t(i)] = core.bank.getDefaultValue(i);
    auto pixels = [this](int32_t scale, int32_t theme, bool panel) {
        core.chunk.setGuiScale(scale);
        core.chunk.setThemeId(theme);
        core.chunk.setPerfPanelShown(panel);
        OffscreenEditor editor(core);
        EXPECT_TRUE(editor.open());
        return framePixels(editor);
    };
    core.chunk.setGuiScale(3);
    core.chunk.setPerfPanelShown(1);
    OffscreenEditor open(core);   // stays open at 200 %, theme 0, with the panel
    ASSERT_TRUE(open.open());
    struct Case { int32_t scale, theme; bool panel; };
    for (const Case c : {Case{1, 3, false}, Case{3, 0, true}, Case{3, 0, false}, Case{2, 4, true}, Case{3, 2, true}}) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " theme " + std::to_string(c.theme) + " panel " + std::to_string(c.panel));
        const std::vector<unsigned char> amongOthers = pixels(c.scale, c.theme, c.panel);
        CBitmap::forgetSharedImages();
        const std::vector<unsigned char> first = pixels(c.scale, c.theme, c.panel);
        const std::vector<unsigned char> kept = pixels(c.scale, c.theme, c.panel);
        EXPECT_TRUE(amongOthers == first);
        EXPECT_TRUE(kept == first);
    }
}

// A page behind a selector gets its captions when it is first shown, and then looks as it does
// when it was the chosen page from the start.
TEST_F(EditorBaseTest, APageShownAfterTheBuildHasTheCaptionsOfOneShownFromTheStart) {
    for (int32_t i = 0; i < 725; ++i) core.values[size_t(i)] = core.bank.getDefaultValue(i);
    core.chunk.setGuiScale(2);
    core.chunk.setThemeId(0);
    core.chunk.setPerfPanelShown(1);
    OffscreenEditor chosen(core);
    *chosen.selectedOscillator() = 2;
    ASSERT_TRUE(chosen.open());
    const std::vector<unsigned char> want = framePixels(chosen);
    // Nothing kept from the first editor: the page is captioned on its own.
    CBitmap::forgetSharedImages();
    OffscreenEditor later(core);
    ASSERT_TRUE(later.open());
    Section* page = later.getSection(5);
    auto* selector = dynamic_cast<OscSelector*>(later.getSection(1));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(selector, nullptr);
    ASSERT_FALSE(page->isVisible());
    selector->selectPage(2);
    ASSERT_TRUE(page->isVisible());
    EXPECT_TRUE(framePixels(later) == want);
}
