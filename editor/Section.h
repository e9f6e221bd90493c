#pragma once
// The base of every synthesizer panel, modal dialog and the preset browser. A section is at once
// the editor's effect (every EffectBase operation is forwarded), the listener of its own controls
// and a view container placed in the frame. It creates its controls through the factories below,
// which place them at scaled and themed positions and keep each one in a map by tag (one map per
// kind), and it offers the two binding operations through which a control's value becomes a
// parameter value (valueChanged) and a parameter's value reaches its control (parameterChanged).
//
// Coordinates given to the factories are at scale 1; the factories multiply them by the section's
// scale factor. Everything here runs on the GUI thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ParameterIndexes.h"
#include "editor/EffectBaseDelegate.h"
#include "editor/controls/GlyphCellHost.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CTextLabel.h"
#include "platform/gui/CViewContainer.h"

class CSlider;
class CHorizontalSwitch;
class CVerticalSwitch;
class CKnob;
class COnOffButton;
class CKickButton;
class CRockerSwitch;
class COptionMenu;
class CSymbolDisplay;
class CWaveDisplay;
class CMovieBitmap;
class CXypad;
class CTextButton;
class CTextEdit;
class CVuMeter;
class CDataBrowser;
class IDataBrowserDelegate;

using ValueMap = std::map<int, int>;

class Section : public EffectBaseDelegate, public IControlListener, public CViewContainer, public GlyphCellHost {
public:
    // Stepped values in menus travel as position / 999 and are read back as int(value x 999.99).
    static constexpr float kMenuStep = 0.001001001f;

    // [GUI thread] rect is already scaled and placed by the caller; background may be null.
    Section(EffectBase* effect, int32_t sectionId, int32_t firstParameter, const CRect& rect, CFrame* frame, CBitmap* background);
    ~Section() override;

    // Binding, implemented by the panels; the base does nothing.
    // [GUI thread] A control of this section changed (context may be null).
    virtual void valueChanged(CDrawContext* context, CControl* control);
    // [GUI thread] Parameter index (absolute) got a new normalised value: show it on its control.
    virtual void parameterChanged(int32_t index, float value);
    // [GUI thread] Once at the end of every build: redraw derived pictures.
    virtual void refreshGraphics();
    // [GUI thread] A new bitmap (one reference, the caller's) holding the part of bitmap under
    // rect (scale 1, multiplied here); null when the rectangle is empty or there is no frame.
    virtual CBitmap* cropBitmap(CBitmap* bitmap, const CRect& rect);
    virtual int32_t reservedHook() { return 0; }
    // [GUI thread] Checks entry index alone; returns its title (empty when there is none).
    virtual std::string checkMenuEntry(COptionMenu* menu, int32_t index);
    // The frame the section is attached to; before that, the frame given at construction.
    virtual CFrame* getFrame() const;

    // IControlListener: a control's new value goes to valueChanged without a draw context.
    void valueChanged(CControl* control) override { controlValueChangedThunk(control); }
    void controlValueChangedThunk(CControl* control) { valueChanged(nullptr, control); }
    // IControlListener: the edit gesture of a control (one undo step); overrides call these too.
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;

    int32_t getSectionId() const { return sectionId; }
    int32_t getFirstParameter() const { return firstParameter; }
    float getSectionScale() const { return scale; }
    int32_t getSectionTheme() const { return theme; }
    int32_t getScaleIndex() const { return scaleIndex; }

    // Control factories (scale-1 coordinates). Each returns the control it made, or null when the
    // bitmap it needs is missing.
    CTextLabel* addTextLabel(const CRect& rect, const std::string& text, CHoriTxtAlign align, int32_t style,
                             CViewContainer* container = nullptr);
    CVuMeter* addVuMeter(const CRect& rect, int32_t onBitmapId, int32_t offBitmapId);
    // Not added anywhere: the caller places it.
    CTextEdit* addTextEdit(CCoord x, CCoord y, CCoord width, CCoord height, int32_t tag, bool editOnDoubleClick);
    CSlider* addSlider(int32_t handleBitmapId, CCoord x, CCoord y, CCoord length, bool horizontal, int32_t tag, int32_t parameterIndex);
    CControl* addSwitch(int32_t bitmapId, int32_t frameCount, CCoord x, CCoord y, bool horizontal, int32_t tag);
    // defaultValue below 0: the bank's default of parameterIndex (when that is 0 or more).
    CKnob* addKnob(int32_t bitmapId, int32_t frameCount, CCoord x, CCoord y, int32_t tag, int32_t parameterIndex,
                   float defaultValue = -1.f, CViewContainer* container = nullptr);
    COnOffButton* addOnOffButton(int32_t bitmapId, CCoord x, CCoord y, int32_t tag, const CPoint& bitmapOffset = CPoint(),
                                 CCoord width = -1, CCoord height = -1, int32_t parameterIndex = -1);
    CKickButton* addKickButton(int32_t bitmapId, CCoord x, CCoord y, int32_t tag, CViewContainer* container = nullptr);
    CKickButton* addKickButtonExt(int32_t bitmapId, CCoord x, CCoord y, int32_t tag, const CPoint& bitmapOffset = CPoint(),
                                  CCoord width = -1, CViewContainer* container = nullptr);
    CTextButton* addTextButton(const CRect& rect, const std::string& title);
    // A list driven by the delegate (the browser holds a reference of it) at the scaled rectangle, with
    // the editor's bitmap backgroundId behind it (-1: none) and the style flags of CDataBrowser.
    CDataBrowser* addDataBrowser(int32_t backgroundId, const CRect& rect, IDataBrowserDelegate* delegate, int32_t style,
                                 CViewContainer* container = nullptr);
    CKickButton* addInvisibleKickButton(CCoord x, CCoord width, int32_t tag, int32_t parameterIndex);
    CRockerSwitch* addRockerSwitch(int32_t bitmapId, CCoord x, CCoord y, int32_t tag, int32_t parameterIndex, bool wheelOff);
    // Simple menu text: entries, '-' separators and one-level submenus, no values.
    COptionMenu* addOptionMenu(const CRect& rect, const char* spec, int32_t tag);
    // Full menu text with values; bitmapId -1 for none. valueMap receives value -> position.
    COptionMenu* addOptionMenuFromSpec(int32_t bitmapId, const char* spec, CCoord x, CCoord y, int32_t tag, int32_t itemsPerColumn = 0,
                                       bool checkMarks = false, ValueMap* valueMap = nullptr, CViewContainer* container = nullptr);
    CWaveDisplay* addWaveDisplay(const CRect& rect, int32_t tag, int32_t lineBitmapId);
    // The step modulator's XY pad over (217, 120)-(288, 175), tag 17, registered under 17.
    CXypad* addXyPad(int32_t handleSize);
    // key below 0: made but not registered.
    CMovieBitmap* addMovieBitmap(int32_t bitmapId, int32_t frameCount, CCoord x, CCoord y, int32_t key);
    // x and y already scaled (the symbol display passes them).
    CMovieBitmap* addGlyphCell(int32_t bitmapId, CCoord x, CCoord y) override;
    // A symbol display whose cells are views of this section; the section owns and deletes it.
    CSymbolDisplay* addSymbolDisplay(int32_t glyphBitmapId, int32_t cellCount, CCoord x, CCoord y, int32_t tag);

    // A mark over a modulation field (parameterIndex) that a dragged knob can be dropped on: a
    // HighlightSrcView when source is set, else a HighlightTrgView; rect at scale 1, grown and
    // placed by highlightRect.
    CView* addHighlightView(const CRect& rect, int32_t parameterIndex, int32_t kind, bool source);
    // The highlight rectangle of a drop target (kind) or source view for parameterIndex; rect at scale 1.
    CRect highlightRect(const CRect& rect, int32_t parameterIndex, int32_t kind, bool source) const;

    // Menu values and displays.
    // [GUI thread] The entry the menu's pop-up last reported, as its flat position / 999 (the
    // position replaced through positionMap when it holds it).
    float menuIndexToValue(COptionMenu* menu, const ValueMap* positionMap = nullptr) const;
    float menuValueOfTag(int32_t tag) const;
    static void invertValueMap(const ValueMap& source, ValueMap& destination);
    // Shows the entry of a stepped value on a symbol display (see the section's .cpp).
    void showOptionOnDisplay(int32_t menuTag, int32_t knobTag, int32_t displayTag, float value, int32_t parameterIndex,
                             int32_t entryCount, const ValueMap* indexMap, bool fullRedraw);
    void showOptionOnDisplayDefault(int32_t menuTag, int32_t knobTag, int32_t displayTag, float value, int32_t entryCount);

    // [GUI thread] Writes a caption under (or, where that place is taken, above) every knob and
    // slider of this section that edits a parameter, into a copy of the section's background,
    // so the captions follow the controls' places at every scale. Returns the parameters captioned.
    // A section not shown yet (a page behind a selector) gets its captioned copy when first drawn.
    std::vector<int32_t> labelControls();
    // [GUI thread] Captions again after a control was tied to another parameter: drawn on the
    // picture as it was before any caption, so the old words do not show through the new. A
    // section not captioned yet is left alone.
    std::vector<int32_t> relabelControls();
    void drawBackgroundRect(CDrawContext* context, const CRect& updateRect) override;
    // [GUI thread] The same captions drawn into context at origin (the section's top-left corner
    // there); under is the picture beneath, whose brightness picks the text colour (may be null).
    std::vector<int32_t> drawCaptions(CDrawContext& context, CBitmap* under, const CPoint& origin);
    // One stroke of the captions: a fader's groove (from, to) or a caption's text in its box, its
    // colour picked from the picture beneath at probe when probed.
    struct CaptionMark {
        bool groove;
        CPoint from, to;
        CCoord width;
        std::string text;
        CRect box;
        CColor colour;
        CCoord fontSize;
        bool probed;
        CPoint probe;
    };
    // [GUI thread] What drawCaptions draws, without drawing it (the text colours are picked by
    // pickColours); captioned (may be null) gets the parameters captioned. covered (may be null)
    // holds the places, in origin's coordinates, of panels lying over the picture drawn on: no
    // caption goes there.
    std::vector<CaptionMark> planCaptions(bool overPicture, const CPoint& origin, std::vector<int32_t>* captioned,
                                          const std::vector<CRect>* covered = nullptr);
    // Light text on dark places of under, dark text on light ones.
    static void pickColours(std::vector<CaptionMark>& marks, CBitmap* under);
    // The same on the picture a context draws into (before the captions are drawn there).
    static void pickColours(std::vector<CaptionMark>& marks, CDrawContext& drawnOn);
    static void paintCaptions(CDrawContext& context, const std::vector<CaptionMark>& marks);
    // Names every stroke exactly: pictures captioned by equal recipes are equal. Marks whose colour
    // is still to be picked are named as such: their colour follows from the picture under them.
    static std::string recipeOf(const std::vector<CaptionMark>& marks);
    // A fader's mark: "A", "D", "S", "ST", "SL", "R", else the caption's first two letters.
    static std::string markOf(const std::string& caption);
    // The caption of a parameter from its short name ("flt1_cut" gives "Cutoff").
    static std::string captionOf(const std::string& shortName);

    // The controls by tag; null when none is registered.
    CSlider* getSlider(int32_t tag) const;
    CHorizontalSwitch* getHorizontalSwitch(int32_t tag) const;
    CVerticalSwitch* getVerticalSwitch(int32_t tag) const;
    CKnob* getKnob(int32_t tag) const;
    COnOffButton* getOnOffButton(int32_t tag) const;
    CKickButton* getKickButton(int32_t tag) const;
    CRockerSwitch* getRockerSwitch(int32_t tag) const;
    COptionMenu* getOptionMenu(int32_t tag) const;
    CSymbolDisplay* getSymbolDisplay(int32_t tag) const;
    CWaveDisplay* getWaveDisplay(int32_t tag) const;
    CMovieBitmap* getMovieBitmap(int32_t tag) const;
    CXypad* getXyPad(int32_t tag) const;
    CTextButton* getTextButton(int32_t tag) const;

    bool isTypeOf(const std::string& name) const override { return name == "Section" || CViewContainer::isTypeOf(name); }

    // [GUI thread] A section that holds the pointer (holdPointerWhileShown) takes, while shown, every
    // click and wheel notch inside its area that none of its own views takes, so that nothing reaches
    // the editor hidden under it; greyed controls take theirs and do nothing.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

protected:
    // For the sections that lie over the editor (dialogs, the browser): call once when made.
    void holdPointerWhileShown() { holdsPointer = true; }
    // rect x s, each edge truncated.
    CRect scaled(const CRect& rect) const;
    // The themed position of (int(x x s), int(y x s)) for a bitmap.
    CPoint themedPosition(int32_t bitmapId, CCoord x, CCoord y) const;
    // Default value of a control: the bank's for parameterIndex when that is 0 or more.
    void applyBankDefault(CControl* control, int32_t parameterIndex);
    void place(CView* view, CViewContainer* container);

    int32_t firstParameter;
    int32_t sectionId;
    float scale;
    int32_t theme;
    int32_t scaleIndex;
    CFrame* frame;
    bool holdsPointer = false;

    // Captions planned by labelControls, still to be drawn, and the background they were planned on (held).
    std::vector<CaptionMark> pendingCaptions;
    CBitmap* pendingCaptionsOn = nullptr;
    // The picture labelControls first captioned (held), for relabelControls.
    CBitmap* uncaptioned = nullptr;
    void drawPendingCaptions();

    std::map<int32_t, CSlider*> sliders;
    std::map<int32_t, CHorizontalSwitch*> horizontalSwitches;
    std::map<int32_t, CVerticalSwitch*> verticalSwitches;
    std::map<int32_t, CKnob*> knobs;
    std::map<int32_t, COnOffButton*> onOffButtons;
    std::map<int32_t, CKickButton*> kickButtons;
    std::map<int32_t, CRockerSwitch*> rockerSwitches;
    std::map<int32_t, COptionMenu*> optionMenus;
    std::map<int32_t, CSymbolDisplay*> symbolDisplays;  // owned
    std::map<int32_t, CWaveDisplay*> waveDisplays;
    std::map<int32_t, CMovieBitmap*> movieBitmaps;
    std::map<int32_t, CXypad*> xyPads;
    std::map<int32_t, CTextButton*> textButtons;
};
