#pragma once
// The AI preset generator dialog (section 39): a modal panel over the whole editor with two tabs. On
// "Main" the user picks network version, model, timbre, mode and corrector from the AI model
// catalogue, a seed, the DNA Q weight and the number of presets, and submits a generation; on
// "Config" the account ID is entered, validated and kept in the credential store. The dialog never
// talks to the service: it publishes requests on the event bus and shows the replies that come back as
// events. Built hidden with the editor; ShowNNGeneratePresetDialogEvent shows it.
//
// Threads: everything runs on the editor's GUI thread (the AI client delivers its replies there).
#include <array>
#include <ctime>
#include <cstdint>
#include <map>
#include <string>

#include "core/AIParams.h"
#include "core/EventBus.h"
#include "editor/Section.h"
#include "editor/dialogs/EscapeKey.h"
#include "online/AIModelCatalogue.h"
#include "platform/gui/IMouseObserver.h"
#include "platform/os/Mutex.h"

class CFontDesc;
class CTextButton;
class CTextEdit;
class CVSTGUITimer;
class AITokenInfo;

class NNCreatePresetDialog : public Section, public IMouseObserver, public IEventProcessor {
public:
    static constexpr int32_t kSectionId = 39;
    static constexpr int32_t kDialogId = 9;
    static constexpr int32_t kReplyMessageDialogId = 24;
    static constexpr uint32_t kHelpPeriodMs = 4000;
    enum Tag : int32_t {
        kSubmit = 0, kClose = 1, kExport = 2, kImport = 3, kMainTab = 4, kConfigTab = 5, kRandomSeed = 6,
        kAccountPage = 7, kValidate = 8, kIdField = 9, kNetMenu = 10, kModelMenu = 11, kCorrectorMenu = 12,
        kModeMenu = 13, kPresetCount = 14, kTimbreMenu = 15, kWeightField = 16, kIdActionsMenu = 18,
        kIdActionsButton = 19, kSeedField = 20, kWeightKnob = 21,
    };
    // Refill mask bits of fillCatalogueMenus.
    enum Refill : int32_t { kRefillModel = 1, kRefillTimbre = 2, kRefillMode = 4, kRefillCorrector = 8, kRefillNet = 16 };
    static constexpr const char* kIdleDescription = "Neural Network based presets generator for Zelvo.";
    static constexpr const char* kSwitchToConfig = "Switch to 'Config' tab to activate TS AI.";

    // [GUI thread] The maker of the editor's layout (class "NNCreatePresetDialog"): rect is the whole
    // editor area; background is not used.
    static Section* make(EffectBase* effect, int32_t id, int32_t firstParameter, const CRect& rect, CFrame* frame,
                         CBitmap* background);
    NNCreatePresetDialog(EffectBase* controller, const CRect& rect, CFrame* frame, CBitmap* background);
    ~NNCreatePresetDialog() override;

    using Section::valueChanged;
    // [GUI thread] The control handler.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // [GUI thread] Events 11, 20, 42, 44, 45, 46, 47.
    void process(IEvent* event) override;
    // [GUI thread] Unsubscribes, leaves the frame's mouse observers and releases the help timer.
    void beforeDelete();
    // [GUI thread] Redraws the message labels; the whole dialog when marked dirty.
    void onIdle() override;
    void onMouseEntered(CView* view, CFrame* frame) override;
    void onMouseExited(CView* view, CFrame* frame) override;
    // [GUI thread] The help timer fired.
    void onHelpTimer();

    void showTaskCounter();
    void showDescription(bool force);
    // Indices below 0 or out of range mean "choose"; params (may be null) choose entries by title.
    void fillCatalogueMenus(int32_t net, int32_t model, int32_t corrector, int32_t timbre, int32_t mode, int32_t mask,
                            const AIParams* params);
    void setSubmitTitle(bool processing);
    void showMainTab();
    void showConfigTab();
    // The current choices of the Main tab as a request for target (no clamping of the texts' numbers
    // beyond what submission does).
    AIParams currentChoices(const WorkspacePath& target);

    // Views for tests and the file export.
    CViewContainer* getPanel() const { return panel; }
    CViewContainer* getMainContainer() const { return mainTab; }
    CViewContainer* getConfigContainer() const { return configTab; }
    CTextLabel* getDescriptionLabel() const { return descriptionLabel; }
    CTextLabel* getTaskLabel() const { return taskLabel; }
    CTextLabel* getMessageLabel() const { return messageLabel; }
    CTextLabel* getInformationLabel() const { return informationLabel; }
    CTextEdit* getTextField(int32_t tag) const;
    const AIModelCatalogue& getCatalogue() const { return catalogue; }
    std::array<int32_t, 5> getSelectedIndices() const { return selected; }
    bool isErrorShown() const { return errorShown; }
    CVSTGUITimer* getHelpTimer() const { return helpTimer; }

    bool isTypeOf(const std::string& name) const override {
        return name == "NNCreatePresetDialog" || Section::isTypeOf(name);
    }

    CTextLabel* addCaption(const std::string& text, const CRect& rect, CViewContainer* container);
    COptionMenu* addLabeledMenu(int32_t tag, const CRect& menuRect, const std::string& caption, const CRect& captionRect,
                                CViewContainer* container);
    CTextEdit* addLabeledTextEdit(int32_t tag, const CRect& fieldRect, const std::string& caption,
                                  const CRect& captionRect, CViewContainer* container);
    CTextLabel* addLabeledValue(const CRect& rect, const std::string& caption, const CRect& captionRect,
                                CViewContainer* container);

private:
    enum Level { kNet = 0, kModel, kTimbre, kMode, kCorrector };
    void buildPanel();
    void buildMainTab();
    void buildConfigTab();
    CTextButton* addButton(int32_t tag, const CRect& rect, const std::string& title, bool onOff, CViewContainer* c);
    void styleActionButton(CTextButton* button);
    void setLook(CTextButton* button, bool mouseEnabled, int look);
    void show(const class ShowNNGeneratePresetDialogEvent& event);
    void showAccountStatus(int32_t status, const AITokenInfo& info, bool save);
    void showServiceError(const std::string& message, const std::string* second);
    void submit();
    void validate();
    void idEdited();
    void idAction(int32_t entry);
    void weightEdited();
    void close();
    void exportChoices();
    void importChoices();
    void setLabel(CTextLabel* label, const std::string& text);
    void appendLine(CTextLabel* label, const std::string& line);
    void publish(IEvent& event);
    std::string menuTitle(int32_t tag) const;
    void redraw();

    CFontDesc* font = nullptr;
    CViewContainer* panel = nullptr;
    CViewContainer* mainTab = nullptr;
    CViewContainer* configTab = nullptr;
    CViewContainer* assistantBox = nullptr;
    CTextButton* submitButton = nullptr;
    CTextButton* mainTabButton = nullptr;
    CTextButton* configTabButton = nullptr;
    CTextButton* validateButton = nullptr;
    CTextButton* idActionsButton = nullptr;
    CTextLabel* descriptionLabel = nullptr;
    CTextLabel* taskLabel = nullptr;
    CTextLabel* messageLabel = nullptr;
    CTextLabel* informationLabel = nullptr;
    std::map<int32_t, CTextEdit*> textFields;
    AIModelCatalogue catalogue;
    std::array<int32_t, 5> selected{-1, -1, -1, -1, -1};
    bool errorShown = false;
    bool dirty = false;
    int32_t lastTaskCount = 0;
    CVSTGUITimer* helpTimer = nullptr;
    Mutex timerLock;
    CFrame* observedFrame = nullptr;
    EventBus* subscribedBus = nullptr;
    EscapeKey escape{this, [this] { close(); }};  // Escape answers as Close does
};

// Rules shared by the dialog and the AI parameters file.
namespace aidialog {
// The text without leading and trailing white space (the C library's isspace set).
std::string trimText(const std::string& text);
// Makes the entry whose title equals text current (value = its index); no match: the first entry becomes
// current and the value stays.
void selectMenuEntryByTitle(COptionMenu* menu, const std::string& text);
// "1d 2h 03m" and the like for a pause in seconds.
std::string pauseText(int64_t seconds);
// The result folder's name for a local time: AI_yy-mm-dd_hh-mm-ss.
std::string resultFolderName(const std::tm& localTime);
}  // namespace aidialog
