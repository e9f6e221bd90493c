#pragma once
// The performance panel (section 33, parameters 714 to 721): four macros, pitch shift and fine
// tune, the two wheels as knobs, five engine lights, undo and redo, and the micro-tuning menu
// (Scala scales of the tuning folder: select, import, remove; reference note; A4 frequency).
#include <cstdint>
#include <map>
#include <string>

#include "editor/Section.h"
#include "platform/os/Mutex.h"

class McrGUI : public Section {
public:
    static constexpr int32_t kSectionId = 33;
    static constexpr int32_t kFirstParameter = P::macro1;
    enum Tag {
        kFirstMacro = 0, kBendKnob = 4, kModKnob = 5, kFirstLight = 6, kWheelLight = 10, kRocker = 11, kUndo = 12,
        kRedo = 13, kTuningMenu = 14, kShiftKnob = 15, kFineKnob = 16, kScaleDisplay = 17, kShiftDisplay = 18,
        kFineDisplay = 19
    };
    // Entries of the micro-tuning menu.
    enum TuningEntry { kSelectScale = 0, kImport = 1, kRemoveScale = 2, kReferenceNote = 3, kA4Frequency = 4 };
    static constexpr int32_t kLights = 5;

    // [GUI thread] Built by the layout factory while the performance panel is on.
    McrGUI(EffectBase* effect, const CRect& rect, CFrame* frame, CBitmap* background);
    ~McrGUI() override;
    static Section* make(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int32_t index, float value) override;
    // [GUI thread] The bend knob springs back to the centre when let go.
    void controlEndEdit(CControl* control) override;
    // [GUI thread] Each toolkit idle tick.
    void onIdle() override;
    bool removed(CView* parent) override;

    virtual void setLight(int32_t tag, int32_t value);
    // [GUI thread] The engine status values 3 to 7, from the editor's idle.
    virtual void setStatus(int32_t s3, int32_t s4, int32_t s5, int32_t s6, int32_t s7);
    virtual void requestTuningMenuRefresh() { menuRefreshRequested = true; }
    // Runs on the first idle tick, after every change through the menu and right before the menu pops up.
    virtual void rebuildTuningMenu();
    // [GUI thread] Loads the scale at position of Select scale; true when a file was loaded.
    virtual bool selectScale(int32_t position);
    virtual void showScaleName(const std::string& path, const std::string& suffix);

    int32_t getPitchShift() const { return pitchShift; }
    int32_t getFine() const { return fine; }
    COptionMenu* tuningSubmenu(TuningEntry entry) const;
    const std::map<int, std::string>& selectMap() const { return selectFiles; }

private:
    void showSigned(int32_t displayTag, int32_t value, bool redraw);
    void updateUndoButtons();

    Mutex menuLock;
    std::map<int, std::string> selectFiles;
    std::map<int, std::string> removeFiles;
    std::string chosenScalePath;
    int32_t pitchShift = 0;   // semitones, -64..64
    int32_t fine = 0;         // -99..99
    int32_t status[kLights] = {};
    bool statusChanged = true;
    bool menuRefreshRequested = true;
    bool shiftRedrawRequested = true;
    bool fineRedrawRequested = true;
};
