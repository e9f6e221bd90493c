/*
 * Joins an editor window to a plug-in instance. Binding comes first: attach finds the parameters
 * object, takes the core from it and creates the effect through which the editor's sections act.
 * Giving a container then creates the view, builds the sections and replays the host's current
 * values into them; a null container takes the view down again. Edits travel from the effect to
 * the core and on to the host parameter, while host changes come back through ParameterUpdated as
 * editor messages only. View creation, deletion and snapshots run under the editor's mutex, and
 * the theme path has a lock of its own.
 */
#include "formats/aax/Zelvo_GUI.h"

#include "browser/BrowserSections.h"

#include <cmath>
#include <mutex>
#include <new>

#include "browser/BrowserSections.h"
#include "browser/NNCreatePresetDialog.h"
#include "browser/PresetManager.h"
#include "core/ParameterTable.h"
#include "core/PresetEvents.h"
#include "storage/Bank.h"
#include "storage/MetadataStorage.h"
#include "storage/Preset.h"
#include "formats/aax/AAX_ZelvoEffect.h"
#include "formats/aax/Zelvo_Parameters.h"
#include "formats/aax/Zelvo_View.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/ResourceModule.h"
#include "platform/os/MutexGuard.h"
#include "platform/os/UserWaits.h"
#include "tools/imagegen/LibraryImages.h"
#include "platform/os/ThreadCheck.h"

namespace {

constexpr float kMenuStep = 0.001001001f;   // one state of a 1000-step parameter

std::mutex& themePathLock() {
    static std::mutex m;
    return m;
}
std::string& themePath() {
    static std::string path;
    return path;
}

}  // namespace

// ---- Theme module

void Zelvo_GUI::setThemeFilePath(const std::string& path) {
    std::lock_guard<std::mutex> g(themePathLock());
    themePath() = path;
}

bool Zelvo_GUI::loadThemeModule() {
    static std::once_flag libraryImages;
    std::call_once(libraryImages, [] { LibraryImages::registerWithToolkit(); });
    std::string path;
    {
        // The path is copied so that the lock is released before the file is loaded; an empty path
        // selects the default location.
        std::lock_guard<std::mutex> g(themePathLock());
        path = themePath().empty() ? ResourceModule::defaultThemeFilePath() : themePath();
    }
    // Loaded once per process under the toolkit's own lock; a failed attempt is retried next time.
    return ResourceModule::loadThemeFile(path);
}

// ---- Creation and binding

void* Zelvo_GUI::create() {
    registerBrowserSections();
    auto* gui = new (std::nothrow) Zelvo_GUI();
    // The object has two base classes and void* carries no type, so the pointer is turned into
    // AaxEditor first for the host to cast it back correctly.
    return gui ? static_cast<AaxEditor*>(gui) : nullptr;
}

Zelvo_GUI::Zelvo_GUI() = default;

Zelvo_GUI::~Zelvo_GUI() {
    // Done here because the overrides and members that closing relies on are gone once this
    // destructor has finished and the base destructors run.
    if (view) SetViewContainer(nullptr);
}

void Zelvo_GUI::attach(AaxEffectModel* model) {
    ZELVO_THREAD_ROLE(Gui);
    AAX_CEffectGUI::attach(model);
    CreateViewContents();
}

void Zelvo_GUI::CreateViewContents() {
    loadThemeModule();
    auto* bound = dynamic_cast<Zelvo_Parameters*>(effectParameters());
    // A failed allocation of the effect leaves getEffect() null, so a later call binds again
    // instead of returning here.
    if (bound && bound == parameters && getEffect()) return;   // bound already: keep the effect the sections use
    if (view) SetViewContainer(nullptr);   // the sections must not outlive the effect they hold
    parameters = bound;
    core = parameters ? parameters->getCore() : nullptr;
    hostParameters.clear();
    if (!core) {
        bindInstance(nullptr, nullptr, nullptr);
        setEffect(nullptr);
        return;
    }
    bindInstance(&core->getToUIQueue(), &core->getFromUIQueue(), &core->getStatusBlock());
    setEffect(new (std::nothrow) AAX_ZelvoEffect(core, this, parameters));
    for (int32_t i = 0; i < parameters->parameterCount(); ++i)
        if (const AaxHostParameter* p = parameters->parameterAt(i)) hostParameters[p->id()] = const_cast<AaxHostParameter*>(p);
}

// ---- The host's view container

int32_t Zelvo_GUI::SetViewContainer(void* nativeParent) {
    ZELVO_THREAD_ROLE(Gui);
    if (!nativeParent) {
        // The audio thread learns that the editor is closing before its views go.
        if (EffectBase* e = getEffect()) e->sendToPlugin({FromUIType::EditorOpen, 0, 0.0});
        if (core) core->setEditorShown(false);
        DeleteViewContainer();
        return 0;
    }
    // A second container is ignored while a view exists; the host has to detach first to move the
    // editor.
    if (view) return 0;
    if (createViewOnWindow(nativeParent))
        for (const auto& [id, p] : hostParameters) ParameterUpdated(id.c_str());
    return 0;
}

bool Zelvo_GUI::createViewOnWindow(void* nativeParent) {
    MutexGuard g(getMutex());
    if (!getEffect()) return false;
    // The marker is recognised by its address. Any other pointer is read as an X11 window id, so
    // it must point to an unsigned long.
    bool offscreen = nativeParent == &kOffscreen;
    unsigned long parent = offscreen ? 0 : *static_cast<const unsigned long*>(nativeParent);
    view = new (std::nothrow) Zelvo_View(getEditorRect(), parameters, parent, getEffect()->getEventBus(), nullptr);
    if (!view) return false;
    view->setOffscreen(offscreen);
    offscreenView = offscreen;
    return openEditor(view);
}

void Zelvo_GUI::DeleteViewContainer() {
    MutexGuard g(getMutex());
    if (!view) return;
    // Sections are closed while their view still exists; forget then gives up the reference, and
    // clearing the pointer makes a second call return early.
    closeSections(view);
    view->close();
    view->forget();
    view = nullptr;
}

int32_t Zelvo_GUI::TimerWakeup() {
    ZELVO_THREAD_ROLE(Gui);
    EditorBase::onIdle();
    // A real window also needs its events handled; a window the user closed stays closed.
    if (view && view->isAttached() && view->isShown())
        if (!view->runEventsOnce(0)) view->setVisible(false);
    return 0;
}

// ---- EditorBase

bool Zelvo_GUI::openEditor(CFrame* frame) {
    Chunk* chunk = getChunk();
    int32_t themeIndex = chunk ? chunk->getThemeId() : theme;
    int32_t scale = chunk ? chunk->getGuiScale() : scaleIndex;
    bool panel = chunk ? chunk->isPerfPanelShown() != 0 : perfPanelShown;
    // Only the three scales have images.
    if (scale < 1 || scale > 3) {
        // The corrected value goes back into the chunk too, so the bad one is not saved with the
        // session.
        scale = 1;
        if (chunk) chunk->setGuiScale(1);
    }
    // The default theme's images are in the library itself.
    if (themeIndex > 0 && !loadThemeModule()) {
        themeIndex = 0;
        if (chunk) chunk->setThemeId(0);
    }
    theme = themeIndex;
    sendToPlugin({FromUIType::EditorOpen, 0, 1.0});
    if (core) core->setEditorShown(true);
    buildSections(frame, panel, themeIndex, scale);
    if (view && frame == view) view->attachToParent();
    frame->invalid();
    return true;
}

const SectionKind* Zelvo_GUI::kindOf(int32_t id) {
    static const SectionKind browser{"PresetManager", &PresetManager::make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    static const SectionKind aiDialog{"NNCreatePresetDialog", &NNCreatePresetDialog::make, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (id == PresetManager::kSectionId) return &browser;
    if (id == NNCreatePresetDialog::kSectionId) return &aiDialog;
    return EditorBase::kindOf(id);
}

bool Zelvo_GUI::recordsLoadHistory() {
    auto* browser = dynamic_cast<PresetManager*>(getSection(PresetManager::kSectionId));
    return !browser || browser->isFolderView();
}

bool Zelvo_GUI::isFrameOpen() { return view && view->isShown(); }

CFrame* Zelvo_GUI::getOpenFrame() { return view ? view->asFrame() : nullptr; }

// Scale indexes 1, 2 and 3 give factors 1.0, 1.5 and 2.0; both arguments are ignored.
void Zelvo_GUI::resizeHostView(CFrame*, const CRect&) {
    // The frame was resized by the rebuild; its window follows the frame's size.
    setScaleFactor(float(scaleIndex - 1) * 0.5f + 1.f);
}

void Zelvo_GUI::sendToPlugin(const FromUIMessage& message) {
    if (core) core->postFromUI(message);
    else EditorBase::sendToPlugin(message);
}

// ---- Host parameter notifications

int32_t Zelvo_GUI::ParameterUpdated(const char* parameterId) {
    if (!parameterId || !parameters) return 0;
    auto it = hostParameters.find(std::string_view(parameterId));
    if (it == hostParameters.end() || !it->second) return 0;
    int index = parameters->getParameterIndex(parameterId);
    // Bypass is a host parameter without an engine index, so getParameterIndex gives -1 and its
    // notice ends here.
    if (index < 0) return 0;
    const AaxHostParameter* p = it->second;
    float value = float(p->normalizedValue());
    if (p->kind() == kAaxDiscrete) {
        int32_t steps = p->stepCount() > 1 ? p->stepCount() : 2;
        // With 7 steps a normalized 0.5 becomes 0.5 * 6 = state 3, sent as 3 * 0.001001001 =
        // 0.003003: the editor receives the state number in 1000-step encoding, whatever the step
        // count.
        long state = std::lround(p->normalizedValue() * double(steps - 1));
        value = float(state) * kMenuStep;
        if (index == P::flt1_type || index == P::flt2_type) {
            const char* modeId = index == P::flt1_type ? "flt1_mode" : "flt2_mode";
            ParameterInfo* type = core ? core->getParameterInfo(index) : nullptr;
            // The mode list follows the filter type held by the core, not the notified value;
            // without a core this is -1 and the mode names stay as they are.
            int selected = type ? int(type->index) : -1;
            if (hostParameters.count(modeId) && selected >= 0 && selected <= 6)
                parameters->setParameterStateNames(modeId, filterModeWords(selected));
        }
    }
    // Goes to the editor alone; calling the effect's setParameter here would send the change back
    // to the host.
    if (EffectBase* e = getEffect()) e->sendToEditor({ToUIType::ParameterChanged, index, value});
    return 0;
}

// ---- Platform host facilities

bool Zelvo_GUI::getViewSize(int32_t* width, int32_t* height) const {
    if (!view) return false;
    if (width) *width = int32_t(view->getWidth());
    if (height) *height = int32_t(view->getHeight());
    return true;
}

// An offscreen view is shown while it exists; a window only while it is open.
bool Zelvo_GUI::isViewShown() const { return view && view->isShown() && (offscreenView || view->isAttached()); }

const char* Zelvo_GUI::lostDisplay() const { return view ? view->lostDisplay() : nullptr; }

void Zelvo_GUI::giveUpDisplay() {
    if (view) view->giveUpDisplay();
}

bool Zelvo_GUI::takeCloseRequest() { return view && view->takeCloseRequest(); }

// The waits are the toolkit's, shared by every editor of the process: a host that stops ends them all.
void Zelvo_GUI::endUserWaits() { os::endUserWaits(); }

bool Zelvo_GUI::snapshotView(const char* pngPath) {
    if (!view || !pngPath) return false;
    MutexGuard g(const_cast<Zelvo_GUI*>(this)->getMutex());
    view->idle();
    return view->renderToPng(pngPath);
}

// ---- The editor's effect

AAX_ZelvoEffect::AAX_ZelvoEffect(PluginBase* core, Zelvo_GUI* editor, Zelvo_Parameters* parameters)
    : EffectBaseImpl(core, editor), parameters(parameters) {}

void AAX_ZelvoEffect::setParameter(int32_t index, float value) {
    EffectBaseImpl::setParameter(index, value);
    // For an integer stepped parameter this call replaces the value with its state's exact
    // encoding, in host and core alike: with 1000 steps, 0.5 decodes as int(999.99 * 0.5) = 499
    // and is stored as 0.4994995.
    if (parameters) parameters->setParameterFromGui(index, value);
}

// Names are separated by whitespace and a lone "-" is dropped, so "A - B" gives two names; ids
// that are unknown or not integer parameters are ignored.
void AAX_ZelvoEffect::setParameterStateNames(const std::string& id, const std::string& words) {
    if (parameters) parameters->setParameterStateNames(id, words);
}
