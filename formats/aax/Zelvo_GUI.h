#pragma once
// The editor object the host creates each time the user opens the plug-in's window: at once the
// host's GUI object and the editor core. It binds the editor to the instance, creates the frame
// on the host's window (or offscreen), forwards the host's timer to the editor's idle and turns
// host parameter notifications into ToUI messages.
//
// The host's view container: openView(parent) with parent pointing to an X11 window id (0 for a
// top-level window of our own) opens a real window; a null parent keeps the frame offscreen.
#include <map>
#include <string>

#include "editor/EditorBase.h"
#include "platform/aax/AAX_CEffectGUI.h"

class AaxHostParameter;
class PluginBase;
class Zelvo_Parameters;
class Zelvo_View;

class Zelvo_GUI : public AAX_CEffectGUI, public EditorBase {
public:
    // [GUI thread] The GUI creation procedure of the description: a new editor object (as the
    // host's AaxEditor), or null.
    static void* create();

    Zelvo_GUI();
    ~Zelvo_GUI() override;

    // [GUI thread] The host binds the instance: CreateViewContents follows.
    void attach(AaxEffectModel* parameters) override;
    // [GUI thread] Instance pointers, queues and the editor's effect.
    void CreateViewContents();
    // [GUI thread] nativeParent null: detach (the editor is closing).
    int32_t SetViewContainer(void* nativeParent);
    bool createViewOnWindow(void* nativeParent);
    void DeleteViewContainer();
    int32_t TimerWakeup();
    // [GUI thread] A host parameter changed: ToUI 49 for the editor (0 in every case).
    int32_t ParameterUpdated(const char* parameterId);

    bool openEditor(CFrame* frame) override;
    // The preset browser's section kind comes from the browser, which the editor core does not know.
    const SectionKind* kindOf(int32_t id) override;
    // While the browser is not walking the history: the working preset's database id joins the load
    // history and the history view reads it again.
    bool recordsLoadHistory() override;
    bool isFrameOpen() override;
    CFrame* getOpenFrame() override;
    void resizeHostView(CFrame* frame, const CRect& rect) override;
    // Through the core, which falls back to a full reload when the queue overflows.
    void sendToPlugin(const FromUIMessage& message) override;

    // Host facilities of this platform layer.
    bool getViewSize(int32_t* width, int32_t* height) const override;
    bool isViewShown() const override;
    const char* lostDisplay() const override;
    void giveUpDisplay() override;
    bool takeCloseRequest() override;
    bool snapshotView(const char* pngPath) override;
    void endUserWaits() override;

    PluginBase* getCore() const { return core; }
    Zelvo_Parameters* getParameters() const { return parameters; }
    Zelvo_View* getView() const { return view; }

    // [any thread] Loads the library's images and the theme file once per process; whether a theme file is loaded.
    static bool loadThemeModule();
    // Where loadThemeModule looks for the theme file (by default beside the library's folder).
    static void setThemeFilePath(const std::string& path);

protected:
    void createViewContents(void* nativeParent) override { SetViewContainer(nativeParent ? nativeParent : &kOffscreen); }
    void deleteViewContents() override { SetViewContainer(nullptr); }
    void timerWakeup() override { TimerWakeup(); }

private:
    static inline int kOffscreen = 0;   // marks an offscreen view container
    PluginBase* core = nullptr;
    Zelvo_Parameters* parameters = nullptr;
    Zelvo_View* view = nullptr;
    bool offscreenView = true;
    std::map<std::string, AaxHostParameter*, std::less<>> hostParameters;
};
