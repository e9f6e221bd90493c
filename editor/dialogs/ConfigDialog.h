#pragma once
// The preferences box (section 38): default author and vendor of new presets, what happens to a
// modified preset, the "init" preset and legacy import options, and the workspace folder. It is
// filled from Config when ShowConfigDialogEvent (id 18) arrives; Ok writes back what changed, saves
// the configuration file and publishes ConfigChangedEvent with a mask of the changed settings.
// Everything runs on the GUI thread.
#include <cstdint>
#include <string>

#include "core/EventBus.h"
#include "editor/Section.h"
#include "editor/dialogs/EscapeKey.h"

class CCheckBox;
class CFontDesc;
class CKickButton;
class Config;

class ConfigDialog : public Section, public IEventProcessor {
public:
    static constexpr int32_t kSectionId = 38;
    enum Tag : int32_t {
        kOk = 0,
        kCancel = 1,
        kBrowse = 2,
        kAuthor = 3,
        kVendor = 4,
        kConfirmSaving = 5,
        kSaveWithoutConfirm = 6,
        kNoInitPreset = 7,
        kConvertLegacy = 8,
    };
    static constexpr int32_t kMaxCharacters = 24;  // UTF-8 characters

    // [GUI thread] rect covers the whole editor; background may be null.
    ConfigDialog(EffectBase* controller, int32_t sectionId, const CRect& rect, CFrame* frame, CBitmap* background);
    ~ConfigDialog() override;
    // [GUI thread] The maker the layout factory calls (PanelLayout::SectionMaker); dialogs own no parameter.
    static Section* create(EffectBase* effect, int32_t sectionId, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
        return new ConfigDialog(effect, sectionId, rect, frame, background);
    }

    using Section::valueChanged;
    // [GUI thread] Clicks and edits of the dialog's controls.
    void valueChanged(CDrawContext* context, CControl* control) override;
    // [GUI thread] Event id 18 only.
    void process(IEvent* event) override;

    CTextEdit* getAuthorField() const { return authorField; }
    CTextEdit* getVendorField() const { return vendorField; }
    CCheckBox* getCheckBox(int32_t tag) const;
    CTextLabel* getPathLabel() const { return pathLabel; }
    CViewContainer* getPanel() const { return panel; }
    const std::string& getChosenFolder() const { return chosenFolder; }
    int32_t getDialogId() const { return dialogId; }

    bool isTypeOf(const std::string& name) const override { return name == "ConfigDialog" || Section::isTypeOf(name); }

private:
    void fillFromConfig(Config& config);
    void chooseFolder();
    void finish(bool save);
    void publish(IEvent& event);

    CViewContainer* panel = nullptr;
    CTextLabel* pathLabel = nullptr;
    CTextEdit* authorField = nullptr;
    CTextEdit* vendorField = nullptr;
    CCheckBox* checkBoxes[4] = {};  // tags 5 to 8
    std::string chosenFolder;
    int32_t dialogId = 0;
    CFontDesc* font = nullptr;
    EscapeKey escape{this, [this] { finish(false); }};  // Escape answers as Cancel does
};
