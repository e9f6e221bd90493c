#pragma once
// The top bar's small modal panel that saves the working preset under a name into a workspace folder
// without opening the browser: the preset's own folder, the folder beside a legacy bank, or the first
// user folder for a factory preset or one without a folder. Everything runs on the GUI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "editor/QuickSavePanel.h"
#include "editor/Section.h"
#include "editor/dialogs/EscapeKey.h"
#include "storage/FolderItem.h"

class CFontDesc;
class CKickButton;
class CTextEdit;
class CTextLabel;
class IdleWorkerBase;

class QuickPresetSaveDialog : public Section, public QuickSavePanel {
public:
    static constexpr int32_t kNameField = 0, kNotesField = 1, kSaveButton = 2, kCancelButton = 3;
    static constexpr int32_t kWidth = 330, kHeight = 224;  // scale 1
    static constexpr int32_t kButtonBitmap = 905;
    static constexpr int32_t kSaveSourceX = 403, kCancelSourceX = 671, kButtonWidth = 64;

    // [GUI thread] rect is already scaled and placed; hidden until refreshTarget.
    QuickPresetSaveDialog(EffectBase* effect, const CRect& rect, CFrame* frame);
    ~QuickPresetSaveDialog() override;
    // The maker the top bar calls.
    static QuickSavePanel* make(EffectBase* effect, const CRect& rect, CFrame* frame);

    virtual void setNotesVisibleFlag(bool visible);
    void setNotesVisible(bool visible) override { setNotesVisibleFlag(visible); }
    void setPresetName(const std::string& name) override;
    void setNotes(const std::string& notes) override;
    void refreshTarget() override;
    virtual void close();
    virtual bool isPresetInBank() const;
    virtual int32_t resolveTargetFolder();
    Section* asSection() override { return this; }

    using Section::valueChanged;
    void valueChanged(CDrawContext* context, CControl* control) override;

    // [GUI thread] Where the panel's idle work goes; by default the browser panel's queue when it is
    // built, else it runs at once. Tests replace it.
    std::function<void(IdleWorkerBase*)> enqueueWorker;

    std::string proposedName;
    std::string openingNotes;
    FolderItem presetFolder;
    int32_t targetFolderId = -1;

    CTextEdit* getNameField() const { return nameField; }
    CTextEdit* getNotesField() const { return notesField; }
    CTextLabel* getMessageLabel() const { return messageLabel; }
    CKickButton* getSaveButton() const { return saveButton; }
    CKickButton* getCancelButton() const { return cancelButton; }
    bool isOpen() const { return open; }

private:
    void checkName();
    void save();
    void showMessage(const std::string& text);
    void setSaveEnabled(bool enabled);
    void enqueue(IdleWorkerBase* worker);

    CTextEdit* nameField = nullptr;
    CTextEdit* notesField = nullptr;
    CTextLabel* notesLabel = nullptr;
    CTextLabel* messageLabel = nullptr;
    CKickButton* saveButton = nullptr;
    CKickButton* cancelButton = nullptr;
    CFontDesc* font = nullptr;
    bool open = false;
    bool inFrame = false;
    EscapeKey escape{this, [this] { close(); }};  // Escape answers as Cancel does
};
