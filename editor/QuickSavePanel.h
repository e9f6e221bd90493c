#pragma once
// The top bar's quick-save panel as the top bar sees it. The panel saves through the preset browser,
// which sits above the editor, so the browser supplies the maker; without one the SAVE press opens
// nothing.
#include <string>

class CFrame;
class EffectBase;
class Section;
struct CRect;

class QuickSavePanel {
public:
    virtual ~QuickSavePanel() = default;
    // [GUI thread] The proposed name, put into the name field.
    virtual void setPresetName(const std::string& name) = 0;
    // [GUI thread] The notes field's text.
    virtual void setNotes(const std::string& notes) = 0;
    // [GUI thread] Shows or hides the notes field with its label.
    virtual void setNotesVisible(bool visible) = 0;
    // [GUI thread] Opens the panel in front (modal) for the working preset.
    virtual void refreshTarget() = 0;

    // A new hidden panel (one reference, the caller's) at rect (already scaled), or null.
    using Maker = QuickSavePanel* (*)(EffectBase* effect, const CRect& rect, CFrame* frame);
    // [main thread, before editors open] Installs the maker.
    static void setMaker(Maker maker);
    static Maker getMaker();
    // The panel's view, to release it.
    virtual Section* asSection() = 0;
};
