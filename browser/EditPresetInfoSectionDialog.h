#pragma once
// The modal dialog in which the user edits the details of one preset, or of several at once: bank,
// author, vendor, notes, five tags (three from the category list, two typed) and an icon. It opens on
// BeginEditPresetInfoEvent and answers with EndEditPresetInfoEvent; it writes nothing itself. Everything
// runs on the GUI thread.
#include <cstdint>
#include <map>
#include <string>

#include "core/EventBus.h"
#include "core/PresetMetadata.h"
#include "editor/Section.h"
#include "editor/dialogs/EscapeKey.h"

class CBitmapView;
class CFontDesc;
class COptionMenu;
class CTextEdit;
class CTextLabel;

class EditPresetInfoSectionDialog : public Section, public IEventProcessor {
public:
    static constexpr int32_t kSectionId = 37;
    static constexpr int32_t kDialogId = 10;
    static constexpr int32_t kRemoveIconQuestion = 4;
    static constexpr int32_t kOk = 0, kCancel = 1, kImportIcon = 2, kRemoveIcon = 3, kBank = 4, kVendor = 5,
                             kAuthor = 6, kNotes = 7, kTag1 = 8, kTag2 = 9, kTag3 = 10, kTag4 = 11, kTag5 = 12;
    static constexpr std::size_t kMaxIconBytes = 32768;
    static constexpr int32_t kMaxIconPixels = 200;
    static constexpr int32_t kCategoryCount = 22;
    static const char* const kCategories[kCategoryCount];  // index 1 is the separator

    // [GUI thread] rect covers the whole editor. Subscribes to events 16 and 8.
    EditPresetInfoSectionDialog(EffectBase* effect, int32_t sectionId, const CRect& rect, CFrame* frame, CBitmap* background);
    ~EditPresetInfoSectionDialog() override;
    static Section* create(EffectBase* effect, int32_t sectionId, int32_t, const CRect& rect, CFrame* frame, CBitmap* background) {
        return new EditPresetInfoSectionDialog(effect, sectionId, rect, frame, background);
    }

    void process(IEvent* event) override;
    using Section::valueChanged;
    void valueChanged(CDrawContext* context, CControl* control) override;

    // [GUI thread] Runs the icon checks on a file and takes it as the icon; false (message shown) when refused.
    bool importIconFile(const std::string& path);

    const std::string& getIconText() const { return iconText; }
    const std::string& getTitle() const { return title; }
    CTextEdit* getField(int32_t tag) const;
    COptionMenu* getMenu(int32_t tag) const;
    CView* getPanel() const { return panel; }

private:
    void addLabelledTextEdit(const char* label, const CRect& labelRect, const CRect& fieldRect, int32_t tag, int32_t maxChars);
    void addLabelledCategoryMenu(const char* label, const CRect& labelRect, const CRect& menuRect, int32_t tag);
    void showIcon(CBitmap* image);  // takes the reference; null shows the default icon
    void error(const std::string& text);
    void close(bool accepted);

    std::map<int32_t, CTextEdit*> fields;   // by tag
    std::map<int32_t, COptionMenu*> menus;  // by tag
    CViewContainer* panel = nullptr;
    CTextLabel* titleLabel = nullptr;
    CBitmapView* iconView = nullptr;
    CFontDesc* font = nullptr;
    CBitmap* defaultIcon = nullptr;
    std::string iconText;
    std::string presetName;
    std::string title;
    bool several = false;
    EscapeKey escape{this, [this] { close(false); }};  // Escape answers as Cancel does
};
