// The editor shell on the host's GUI interface: the GUI object binds to the instance, tells the
// audio thread when the editor opens and closes, turns host parameter updates into editor
// messages, and, created through the plug-in's exports, draws the editor offscreen.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <vector>

#include "TestHost.h"
#include "support/SignalAnalysis.h"
#include "core/AIEvents.h"
#include "core/ParameterTable.h"
#include "editor/Section.h"
#include "formats/aax/AAX_ZelvoEffect.h"
#include "formats/aax/Zelvo_GUI.h"
#include "formats/aax/Zelvo_View.h"
#include "platform/aax/AAX_ICollection.h"
#include "platform/aax/AaxExports.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/ResourceModule.h"

namespace {

using zelvo::test::TestHost;

// Takes every queued FromUI message of the instance.
std::vector<FromUIMessage> drainFromUI(PluginBase* core) {
    std::vector<FromUIMessage> out;
    FromUIMessage m;
    while (core->getFromUIQueue().take(m)) out.push_back(m);
    return out;
}

std::vector<double> editorOpenValues(const std::vector<FromUIMessage>& messages) {
    std::vector<double> v;
    for (const FromUIMessage& m : messages)
        if (m.type == FromUIType::EditorOpen) v.push_back(m.value);
    return v;
}

class EditorGui : public ::testing::Test {
protected:
    void SetUp() override {
        Zelvo_GUI::setThemeFilePath(ZELVO_THEME_FILE_PATH);
        plugin = host.makeInstance();
        ASSERT_TRUE(plugin);
        core = plugin->getCore();
        gui.reset(static_cast<Zelvo_GUI*>(static_cast<AaxEditor*>(Zelvo_GUI::create())));
        ASSERT_TRUE(gui);
        static_cast<AaxEditor&>(*gui).attach(plugin.get());
        drainFromUI(core);
    }
    void TearDown() override {
        gui.reset();
        plugin.reset();
    }
    zelvo::test::UserDataScope scope;
    TestHost host;
    std::unique_ptr<Zelvo_Parameters> plugin;
    PluginBase* core = nullptr;
    std::unique_ptr<Zelvo_GUI> gui;
};

TEST_F(EditorGui, OpeningAndClosingTellTheAudioThread) {
    AaxEditor& editor = *gui;
    ASSERT_NE(gui->getEffect(), nullptr);
    EXPECT_FALSE(core->isGuiActive());
    editor.openView(nullptr);   // no host window: offscreen
    ASSERT_NE(gui->getView(), nullptr);
    EXPECT_TRUE(gui->isFrameOpen());
    EXPECT_TRUE(editor.isViewShown());
    host.render(*plugin, 64);
    EXPECT_TRUE(core->isGuiActive()) << "the open message reached the audio thread";
    editor.closeView();
    EXPECT_EQ(gui->getView(), nullptr);
    EXPECT_FALSE(gui->isFrameOpen());
    host.render(*plugin, 64);
    EXPECT_FALSE(core->isGuiActive()) << "the close message reached the audio thread";

    // A second binding to the same instance keeps the effect.
    EffectBase* effect = gui->getEffect();
    editor.attach(plugin.get());
    EXPECT_EQ(gui->getEffect(), effect);

    // The messages themselves: one each, open before close.
    editor.openView(nullptr);
    EXPECT_EQ(editorOpenValues(drainFromUI(core)), std::vector<double>{1.0});
    editor.closeView();
    EXPECT_EQ(editorOpenValues(drainFromUI(core)), std::vector<double>{0.0});
}

TEST_F(EditorGui, OpensAtTheChunksSettingsAndRebuildsOnScaleChange) {
    core->getChunk()->setGuiScale(3);
    core->getChunk()->setThemeId(2);
    AaxEditor& editor = *gui;
    editor.openView(nullptr);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(editor.getViewSize(&w, &h));
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 1070);
    EXPECT_EQ(gui->getView()->getBackground()->getResourceDescription().id, 22028);
    EXPECT_FLOAT_EQ(gui->getEffect()->getScaleFactor(), 2.0f);

    gui->getEffect()->sendToEditor({ToUIType::ScaleChanged, 0, 1.0f});
    editor.onIdle();
    ASSERT_TRUE(editor.getViewSize(&w, &h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 535);
    EXPECT_EQ(core->getChunk()->getGuiScale(), 1);
    EXPECT_EQ(core->getConfig()->guiScaleIndex, 1);
    EXPECT_EQ(editorOpenValues(drainFromUI(core)), (std::vector<double>{1.0, 1.0})) << "the rebuild opens the editor again";
}

TEST_F(EditorGui, HostParameterUpdatesBecomeEditorMessages) {
    AaxEditor& editor = *gui;
    editor.openView(nullptr);
    // Opening reported every host parameter once; the editor's idle took them.
    editor.onIdle();
    ToUIMessage m;
    EXPECT_FALSE(core->getToUIQueue().take(m));

    // A discrete (1000-step) parameter at its last state and at state 0.
    int index = -1;
    for (int i = 0; i < 725 && index < 0; ++i) {
        const char* id = plugin->getParameterId(i);
        for (int32_t p = 0; id && p < plugin->parameterCount(); ++p)
            if (plugin->parameterAt(p)->id() == id && plugin->parameterAt(p)->kind() == kAaxDiscrete && plugin->parameterAt(p)->stepCount() == 1000)
                index = i;
    }
    ASSERT_GE(index, 0);
    const char* id = plugin->getParameterId(index);
    for (auto [normalized, expected] : {std::pair{1.0, 999 * 0.001001001f}, std::pair{0.0, 0.0f}}) {
        plugin->SetParameterNormalizedValue(id, normalized);
        while (core->getToUIQueue().take(m)) {}
        gui->ParameterUpdated(id);
        ASSERT_TRUE(core->getToUIQueue().take(m));
        EXPECT_EQ(m.type, ToUIType::ParameterChanged);
        EXPECT_EQ(m.index, index);
        EXPECT_FLOAT_EQ(m.value, expected);
    }
    // Unknown ids and the bypass post nothing.
    gui->ParameterUpdated("MasterBypassID");
    gui->ParameterUpdated("no_such_parameter");
    EXPECT_FALSE(core->getToUIQueue().take(m));
}

TEST_F(EditorGui, FilterTypeUpdatesRenameTheModeStates) {
    gui->openView(nullptr);
    const AaxHostParameter* mode = nullptr;
    for (int32_t p = 0; p < plugin->parameterCount(); ++p)
        if (plugin->parameterAt(p)->id() == "flt1_mode") mode = plugin->parameterAt(p);
    ASSERT_NE(mode, nullptr);
    plugin->SetParameterNormalizedValue("flt1_type", 3.0 / 999.0);
    gui->ParameterUpdated("flt1_type");
    EXPECT_EQ(mode->valueText(0.0), "LP2");
    EXPECT_EQ(mode->valueText(3.0 / 999.0), "Notch");
    plugin->SetParameterNormalizedValue("flt1_type", 4.0 / 999.0);
    gui->ParameterUpdated("flt1_type");
    EXPECT_EQ(mode->valueText(0.0), "RedLP2");

    // The filter panel renames them through its effect.
    auto* names = dynamic_cast<ParameterStateNames*>(gui->getEffect());
    ASSERT_NE(names, nullptr);
    names->setParameterStateNames("flt1_mode", "LP1 LP2 LP3 LP4 - - ");
    EXPECT_EQ(mode->valueText(0.0), "LP1");
}

TEST_F(EditorGui, EditsReachTheInstanceAndUndoRestores) {
    gui->openView(nullptr);
    auto* effect = static_cast<AAX_ZelvoEffect*>(gui->getEffect());
    int index = 0;   // a continuous parameter
    while (index < 725 && core->getParameterInfo(index)->isStepped()) ++index;
    ASSERT_LT(index, 725);
    float before = effect->getParameter(index);
    effect->addParameterUndo(index);
    effect->setParameter(index, 0.75f);
    host.render(*plugin, 64);
    EXPECT_FLOAT_EQ(float(core->getParameterInfo(index)->value), 0.75f);
    effect->undo();
    host.render(*plugin, 64);
    EXPECT_FLOAT_EQ(core->getParameter(index), before);
    EXPECT_TRUE(effect->canRedo());
}

// An edit in the editor and a learned controller's move of the same parameter that reach the audio
// thread in one block end as the later of the two, in the values, on the editor's knob and in the
// sound: the controller's when it came after the edit, the edit's when it came after the controller,
// whether the editor took the first one's notice before the second came or both at once.
TEST_F(EditorGui, AnEditAndAControllerMoveInOneBlockEndAsTheLaterOfThem) {
    constexpr int kController = 30, kCutoff = P::flt1_cut, kFilterSection = 7;
    const float edit = 0.8f, moved = 32.0f / 127.0f;
    // The instance's sound over a held note once the cutoff changed after a block of it.
    auto sound = [&](Zelvo_Parameters& p, const std::function<void()>& change) {
        host.midi(0, {0x90, 57, 100});
        host.render(p, 512);
        change();
        std::vector<float> out;
        for (int b = 0; b < 8; ++b) {
            host.render(p, 512);
            out.insert(out.end(), host.left.begin(), host.left.end());
        }
        host.midi(0, {0x80, 57, 0});
        host.render(p, 512);
        return out;
    };
    // The sound with the cutoff set to value in that block, as the host sets it.
    auto setTo = [&](float value) {
        auto p = host.makeInstance();
        return sound(*p, [&] { p->getCore()->setParameter(kCutoff, value, false); });
    };
    const std::vector<float> editSound = setTo(edit), movedSound = setTo(moved);
    ASSERT_GT(zelvo::test::differenceDb(editSound, movedSound), -20.0) << "the two values sound apart";

    struct Case {
        bool editFirst;
        bool idleBetween;   // the editor takes the first one's notice before the second comes
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.editFirst ? "the edit, then the controller" : "the controller, then the edit") +
                     (k.idleBetween ? ", an idle between" : ""));
        auto p = host.makeInstance();
        PluginBase* c = p->getCore();
        std::unique_ptr<Zelvo_GUI> made(static_cast<Zelvo_GUI*>(static_cast<AaxEditor*>(Zelvo_GUI::create())));
        ASSERT_TRUE(made);
        AaxEditor& editor = *made;
        editor.attach(p.get());
        editor.openView(nullptr);
        host.render(*p, 64);   // the audio thread hears the editor is open
        editor.onIdle();
        c->getMidiLearnTable()->setEntry(kController, kCutoff);
        CControl* knob = nullptr;
        Section* filter = made->getSection(kFilterSection);
        for (int32_t i = 0; filter && !knob && i < filter->getNbViews(); ++i)
            if (auto* v = dynamic_cast<CControl*>(filter->getView(i)); v && v->getParameterIndex() == kCutoff) knob = v;
        ASSERT_NE(knob, nullptr);
        auto* effect = static_cast<AAX_ZelvoEffect*>(made->getEffect());
        // Between two blocks, in one order or the other: the edit, made on a thread of its own as
        // the GUI thread makes it, and the move, as the audio thread makes it from the MIDI of the
        // block before. The next block takes both.
        auto editOnItsThread = [&] { std::thread([&] { effect->setParameter(kCutoff, edit); }).join(); };
        auto move = [&] { c->onMidiController(kController, 32); };
        const std::vector<float> out = sound(*p, [&] {
            k.editFirst ? editOnItsThread() : move();
            if (k.idleBetween) editor.onIdle();
            k.editFirst ? move() : editOnItsThread();
        });
        editor.onIdle();
        const float later = k.editFirst ? moved : edit;
        EXPECT_FLOAT_EQ(c->getParameter(kCutoff), later);
        EXPECT_FLOAT_EQ(float(c->getParameterInfo(kCutoff)->value), later);
        EXPECT_FLOAT_EQ(knob->getValue(), later) << "the knob shows it";
        EXPECT_LT(zelvo::test::differenceDb(out, k.editFirst ? movedSound : editSound), -100.0) << "the engine plays it";
        editor.closeView();
    }
}

TEST_F(EditorGui, ThemeFileIsLoadedOnceAndAMissingOneFallsBackToTheDefaultTheme) {
    ResourceModule::unloadThemeFileForTests();
    Zelvo_GUI::setThemeFilePath((scope.root() / "missing.zthm").string());
    core->getChunk()->setThemeId(4);
    gui->openView(nullptr);
    EXPECT_EQ(core->getChunk()->getThemeId(), 0);
    EXPECT_EQ(gui->getView()->getBackground()->getResourceDescription().theme, 0);
    gui->closeView();

    Zelvo_GUI::setThemeFilePath(ZELVO_THEME_FILE_PATH);
    core->getChunk()->setThemeId(4);
    gui->openView(nullptr);
    EXPECT_EQ(core->getChunk()->getThemeId(), 4);
    EXPECT_EQ(gui->getView()->getBackground()->getResourceDescription().theme, 4);
    // Loaded once per process: later calls do not look at the file again.
    Zelvo_GUI::setThemeFilePath((scope.root() / "missing.zthm").string());
    EXPECT_TRUE(Zelvo_GUI::loadThemeModule());
    Zelvo_GUI::setThemeFilePath(ZELVO_THEME_FILE_PATH);
}

// The plug-in as a host loads it: the GUI creation procedure of its description gives an editor
// that draws itself offscreen.
TEST(EditorGuiExports, GuiProcedureDrawsTheEditor) {
    zelvo::test::UserDataScope scope;
    // Kept mapped after dlclose: the instance leaves process-wide tables behind (freed with the
    // process, as a host that keeps its plug-ins loaded would see it).
    void* handle = dlopen(ZELVO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto startup = reinterpret_cast<ZAAX_StartupFn>(dlsym(handle, "ZAAX_Startup"));
    auto registerPlugin = reinterpret_cast<ZAAX_RegisterPluginFn>(dlsym(handle, "ZAAX_RegisterPlugin"));
    auto shutdown = reinterpret_cast<ZAAX_ShutdownFn>(dlsym(handle, "ZAAX_Shutdown"));
    ASSERT_TRUE(startup && registerPlugin && shutdown);
    ASSERT_EQ(startup(), kAaxOk);
    const AAX_ICollection* collection = nullptr;
    ASSERT_EQ(registerPlugin(&collection), kAaxOk);
    const AAX_IEffectDescriptor& d = *collection->effect(0);
    AaxCreateProc createModel = d.findProc(kAaxProcCreateParameters);
    AaxCreateProc createGui = d.findProc(kAaxProcCreateEditor);
    ASSERT_TRUE(createModel && createGui);
    {
        TestHost host;
        std::unique_ptr<AaxEffectModel> model(static_cast<AaxEffectModel*>(createModel()));
        ASSERT_EQ(model->initializeInstance(&host), kAaxOk);
        std::unique_ptr<AaxEditor> editor(static_cast<AaxEditor*>(createGui()));
        ASSERT_TRUE(editor) << "the plug-in has an editor";
        editor->attach(model.get());
        editor->openView(nullptr);
        for (int i = 0; i < 3; ++i) editor->onIdle();
        int32_t w = 0, h = 0;
        ASSERT_TRUE(editor->getViewSize(&w, &h));
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 535);
        std::filesystem::path png = scope.root() / "editor.png";
        ASSERT_TRUE(editor->snapshotView(png.c_str()));
        CBitmap* picture = CBitmap::fromPngFile(png.string());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getWidth(), 1024);
        EXPECT_EQ(picture->getHeight(), 535);
        // Not a blank picture: the background has more than one colour.
        CColor a = picture->getPixel(5, 5), b = picture->getPixel(600, 300);
        EXPECT_TRUE(a.red != b.red || a.green != b.green || a.blue != b.blue || a.alpha != b.alpha);
        EXPECT_EQ(picture->getPixel(512, 267).alpha, 255);
        picture->forget();
        editor->closeView();
        EXPECT_FALSE(editor->isViewShown());
    }
    EXPECT_EQ(shutdown(), kAaxOk);
    dlclose(handle);
}

}  // namespace

// The editor builds the AI generator dialog as its section 39, hidden; the instance's request shows it.
TEST_F(EditorGui, TheAIGeneratorDialogIsASectionShownOnRequest) {
    AaxEditor& editor = *gui;
    editor.openView(nullptr);
    Section* dialog = gui->getSection(39);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isTypeOf("NNCreatePresetDialog"));
    EXPECT_FALSE(gui->isPlaceholder(39));
    EXPECT_FALSE(dialog->isVisible());
    ShowNNGeneratePresetDialogEvent show(AIParams(), "", "");
    core->getEventBus()->publish(&show);
    EXPECT_TRUE(dialog->isVisible());
}
