/*
 * Builds the controls of an editor section from bitmap ids and scale 1 coordinates, and converts
 * between menu choices, parameter values and displayed text. The constructor fixes scale, scale
 * index and theme, which the add methods then use to size and place what they create. Controls
 * that are registered go into a map per kind under their tag, where the get methods find them
 * later. A menu choice becomes a value through menuIndexToValue; showOptionOnDisplay takes a value
 * the other way, to the menu, the knob and the symbol display.
 */
#include "editor/Section.h"

#include "editor/controls/HighlightView.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "editor/MenuText.h"
#include "editor/controls/CAnimKnobM.h"
#include "editor/controls/CKickButtonExt.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/CWaveDisplay.h"
#include "editor/controls/CXypad.h"
#include "editor/controls/HighlightView.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDataBrowser.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CRockerSwitch.h"
#include "platform/gui/CSlider.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CVuMeter.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"

namespace {

// Uses find and not operator[], so asking for an unknown tag gives null and does not insert an
// empty entry.
template <typename T>
T* lookup(const std::map<int32_t, T*>& map, int32_t tag) {
    auto it = map.find(tag);
    return it == map.end() ? nullptr : it->second;
}

// Menu style bit: the shown text is cut before its first " - ".
constexpr int32_t kCutAtDashStyle = 0x40000;
constexpr size_t kTextBuffer = COptionMenu::kTitleBufferSize;

// Every non-separator entry: top-level entries that open no submenu and the entries of each submenu.
int32_t selectableCount(const COptionMenu* menu) {
    int32_t n = 0;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        CMenuItem* it = menu->getEntry(i);
        if (it->isSeparator()) continue;
        // Only one level of submenus is counted; an entry inside a submenu counts as one even if
        // it opens a menu itself.
        if (COptionMenu* sub = it->getSubmenu()) {
            for (int32_t k = 0; k < sub->getNbEntries(); ++k) n += sub->getEntry(k)->isSeparator() ? 0 : 1;
        } else {
            ++n;
        }
    }
    return n;
}

// Flat position of entry index of (sub)menu chosen, counted through the whole menu; -1 when absent.
int32_t flatPosition(const COptionMenu* menu, const COptionMenu* chosen, int32_t index) {
    // For the entries A, separator, submenu S with X, separator, Y, and then B, the positions are
    // A 0, X 1, Y 2, B 3. The index argument is the raw one, separators included, so Y is asked
    // for as entry 2 of S.
    int32_t pos = 0;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        CMenuItem* it = menu->getEntry(i);
        if (it->isSeparator()) continue;
        if (COptionMenu* sub = it->getSubmenu()) {
            for (int32_t k = 0; k < sub->getNbEntries(); ++k) {
                if (sub->getEntry(k)->isSeparator()) continue;
                if (sub == chosen && k == index) return pos;
                ++pos;
            }
        } else {
            if (menu == chosen && i == index) return pos;
            ++pos;
        }
    }
    return -1;
}

}  // namespace

Section::Section(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* f, CBitmap* bg)
    : EffectBaseDelegate(effect), CViewContainer(rect), firstParameter(first), sectionId(id), frame(f) {
    if (bg) setBackground(bg);
    if (!getTransparency()) {
        setTransparency(true);
        setDirty(true);
    }
    // Scale must be set before the scale index below, which is derived from it when there is no
    // chunk.
    scale = getScaleFactor();
    theme = getThemeId();
    // The chunk holds the scale index; without one it follows from the factor (1.0, 1.5, 2.0).
    Chunk* chunk = getChunk();
    // The fallback turns 1.0 into 1, 1.5 into 2 and 2.0 into 3; lround absorbs small float errors
    // in the factor.
    scaleIndex = chunk ? chunk->getGuiScale() : int32_t(std::lround((scale - 1.f) * 2.f)) + 1;
}

CMouseEventResult Section::onMouseDown(CPoint& where, const CButtonState& buttons) {
    // The child controls get the press first. Only a press that none of them took is turned into a
    // handled one, and only while the section is visible and holdsPointer is set.
    const CMouseEventResult result = CViewContainer::onMouseDown(where, buttons);
    if (!holdsPointer || !isVisible()) return result;
    return result == kMouseEventNotHandled || result == kMouseEventNotImplemented ? kMouseEventHandled : result;
}

bool Section::onWheel(const CPoint& where, float distance, const CButtonState& buttons) {
    // The base call stands first in the expression, so the children see every wheel step, even
    // when the section would claim it anyway.
    return CViewContainer::onWheel(where, distance, buttons) || (holdsPointer && isVisible());
}

// Symbol displays are not views of the container, so the section must delete them itself. The
// controls in the other maps were added as views and must not be deleted here.
Section::~Section() {
    for (auto& [tag, display] : symbolDisplays) delete display;
    symbolDisplays.clear();
    if (pendingCaptionsOn) pendingCaptionsOn->forget();
    if (uncaptioned) uncaptioned->forget();
}

void Section::valueChanged(CDrawContext*, CControl*) {}

// A control's edit, from press to release (or one wheel notch or key step), is one undo step. An XY
// pad records its own step, both of its parameters at once.
void Section::controlBeginEdit(CControl* control) {
    if (control && !control->isTypeOf("CXypad")) beginEditGesture(control, control->isSteppedEdit());
}

void Section::controlEndEdit(CControl* control) {
    if (control && !control->isTypeOf("CXypad")) endEditGesture(control);
}
void Section::parameterChanged(int32_t, float) {}
void Section::refreshGraphics() {}

// During construction the section is not attached to a frame yet, so the frame given to the
// constructor stands in. The call is qualified with CView because an unqualified one would call
// this method again without end.
CFrame* Section::getFrame() const {
    if (CFrame* attachedTo = CView::getFrame()) return attachedTo;
    return frame;
}

// Each edge is truncated by itself, so the pixel size can depend on the position: at 1.5 the span
// 0 to 19 becomes 0 to 28 (28 pixels), while 1 to 20 becomes 1 to 30 (29 pixels).
CRect Section::scaled(const CRect& r) const {
    return CRect(int(r.left * scale), int(r.top * scale), int(r.right * scale), int(r.bottom * scale));
}

// Takes scale 1 coordinates and scales them here, so callers must not scale them first. The cast
// is needed because getThemedPosition cannot be called on a const section.
CPoint Section::themedPosition(int32_t bitmapId, CCoord x, CCoord y) const {
    CPoint p;
    auto* self = const_cast<Section*>(this);
    return self->getThemedPosition(p, bitmapId, scaleIndex, int(x * scale), int(y * scale), theme);
}

// A negative index means that no parameter is bound; then, or without a bank, the control keeps
// the default it already has. The control must not be null.
void Section::applyBankDefault(CControl* control, int32_t parameterIndex) {
    if (parameterIndex < 0) return;
    if (Bank* bank = getBank()) control->setDefaultValue(bank->getDefaultValue(parameterIndex));
}

// A null container means the section itself.
void Section::place(CView* view, CViewContainer* container) { (container ? container : this)->addView(view); }

CTextLabel* Section::addTextLabel(const CRect& rect, const std::string& text, CHoriTxtAlign align, int32_t style,
                                  CViewContainer* container) {
    auto* label = new CTextLabel(scaled(rect), text, nullptr, style);
    label->setHoriAlign(align);
    place(label, container);
    return label;
}

// The meter is not entered in a map, so the caller must keep the returned pointer to feed it
// values.
CVuMeter* Section::addVuMeter(const CRect& rect, int32_t onBitmapId, int32_t offBitmapId) {
    auto* vu = new CVuMeter(scaled(rect), getBitmap(onBitmapId), getBitmap(offBitmapId), 70, CVuMeter::kHorizontal);
    vu->setDecreaseStepValue(0.1f);
    vu->setValue(0.f);
    addView(vu);
    return vu;
}

// Only builds the field: it is neither added to a view nor entered in a map, so the caller has to
// place it.
CTextEdit* Section::addTextEdit(CCoord x, CCoord y, CCoord width, CCoord height, int32_t tag, bool editOnDoubleClick) {
    auto* edit = new CTextEdit(scaled(CRect(x, y, x + width, y + height)), this, tag, "", nullptr,
                               editOnDoubleClick ? kDoubleClickStyle : 0);
    // The toolkit's very small normal font: the same size at every scale.
    auto* font = new CFontDesc("Arial", 9);
    edit->setFont(font);
    // Drops the local reference; from here on the font lives through the one the field holds.
    font->forget();
    edit->setFontColor(CColor{39, 194, 245, 255});
    edit->setBackColor(CColor{38, 45, 50, 255});
    edit->setFrameColor(CColor{38, 45, 50, 255});
    edit->setHoriAlign(kLeftText);
    return edit;
}

// The length covers the whole track, handle included. With length 100 at factor 1.5 the track is
// 150 pixels, and a handle 20 pixels wide travels from 0 to 130. The other dimension is that of
// the handle bitmap, so without the bitmap no slider is made.
CSlider* Section::addSlider(int32_t handleBitmapId, CCoord x, CCoord y, CCoord length, bool horizontal, int32_t tag,
                            int32_t parameterIndex) {
    CBitmap* handle = getBitmap(handleBitmapId);
    if (!handle) return nullptr;
    CPoint at = themedPosition(handleBitmapId, x, y);
    int along = int(length * scale);
    CSlider* slider;
    if (horizontal) {
        CRect r(at.x, at.y, at.x + along, at.y + handle->getHeight());
        slider = new CHorizontalSlider(r, this, tag, 0, along - int(handle->getWidth()), handle, nullptr, CPoint(), CSlider::kLeft);
    } else {
        CRect r(at.x, at.y, at.x + handle->getWidth(), at.y + along);
        slider = new CVerticalSlider(r, this, tag, 0, along - int(handle->getHeight()), handle, nullptr, CPoint(), CSlider::kBottom);
    }
    slider->setTransparency(true);
    slider->setParameterIndex(parameterIndex);
    applyBankDefault(slider, parameterIndex);
    addView(slider);
    sliders[tag] = slider;
    return slider;
}

// The bitmap holds the frames one below the other: a height of 90 with 3 frames shows 30 pixels at
// a time. A frame count below 1 is refused before the division.
CControl* Section::addSwitch(int32_t bitmapId, int32_t frameCount, CCoord x, CCoord y, bool horizontal, int32_t tag) {
    CBitmap* bitmap = getBitmap(bitmapId);
    if (!bitmap || frameCount < 1) return nullptr;
    CPoint at = themedPosition(bitmapId, x, y);
    CCoord frameHeight = bitmap->getHeight() / frameCount;
    CRect r(at.x, at.y, at.x + bitmap->getWidth(), at.y + frameHeight);
    CControl* result;
    if (horizontal) {
        auto* s = new CHorizontalSwitch(r, this, tag, frameCount, frameHeight, frameCount, bitmap);
        horizontalSwitches[tag] = s;
        result = s;
    } else {
        auto* s = new CVerticalSwitch(r, this, tag, frameCount, frameHeight, frameCount, bitmap);
        verticalSwitches[tag] = s;
        result = s;
    }
    // No parameter index is passed in, so the default is a fixed 0 and not the bank's value.
    result->setDefaultValue(0.f);
    addView(result);
    return result;
}

CKnob* Section::addKnob(int32_t bitmapId, int32_t frameCount, CCoord x, CCoord y, int32_t tag, int32_t parameterIndex, float defaultValue,
                        CViewContainer* container) {
    CBitmap* bitmap = getBitmap(bitmapId);
    if (!bitmap || frameCount < 1) return nullptr;
    CPoint at = themedPosition(bitmapId, x, y);
    CCoord frameHeight = bitmap->getHeight() / frameCount;
    auto* knob = new CAnimKnobM(CRect(at.x, at.y, at.x + bitmap->getWidth(), at.y + frameHeight), this, tag, frameCount, frameHeight, bitmap);
    // Always linear, 200 pixels for the whole range, 50 times finer with Shift.
    knob->setLinearDrag();
    knob->setZoomFactor(50.f);
    knob->setParameterIndex(parameterIndex);
    // Zero counts as a real default. Only a negative value asks for the bank's default, and with a
    // negative parameter index as well the knob keeps its own.
    if (defaultValue >= 0.f) knob->setDefaultValue(defaultValue);
    else applyBankDefault(knob, parameterIndex);
    place(knob, container);
    knobs[tag] = knob;
    return knob;
}

COnOffButton* Section::addOnOffButton(int32_t bitmapId, CCoord x, CCoord y, int32_t tag, const CPoint& bitmapOffset, CCoord width,
                                      CCoord height, int32_t parameterIndex) {
    CBitmap* bitmap = getBitmap(bitmapId);
    if (!bitmap) return nullptr;
    CPoint at = themedPosition(bitmapId, x, y);
    int w = int(width * scale);
    CCoord bw = w < 1 ? bitmap->getWidth() : CCoord(w);
    int h = int(height * scale);
    // A given height covers both frames of the bitmap and is halved for the view: 40 at factor 1.5
    // is 60 pixels, so the button is 30 high. Below 1 pixel, half of the bitmap's height is used,
    // as its full width is for the width above.
    CCoord bh = h < 1 ? bitmap->getHeight() / 2 : CCoord(h / 2);
    CPoint offset(int(bitmapOffset.x * scale), int(bitmapOffset.y * scale));
    auto* button = new COnOffButton(CRect(at.x, at.y, at.x + bw, at.y + bh), this, tag, bitmap, offset);
    button->setParameterIndex(parameterIndex);
    applyBankDefault(button, parameterIndex);
    addView(button);
    onOffButtons[tag] = button;
    return button;
}

CKickButton* Section::addKickButton(int32_t bitmapId, CCoord x, CCoord y, int32_t tag, CViewContainer* container) {
    CBitmap* bitmap = getBitmap(bitmapId);
    if (!bitmap) return nullptr;
    CPoint at = themedPosition(bitmapId, x, y);
    // The height is cut to a whole number before it is halved, so this is an integer division: a
    // bitmap 31 pixels high gives frames of 15.
    CCoord frameHeight = int(bitmap->getHeight()) / 2;
    auto* button = new CKickButton(CRect(at.x, at.y, at.x + bitmap->getWidth(), at.y + frameHeight), this, tag, frameHeight, bitmap);
    place(button, container);
    kickButtons[tag] = button;
    return button;
}

CKickButton* Section::addKickButtonExt(int32_t bitmapId, CCoord x, CCoord y, int32_t tag, const CPoint& bitmapOffset, CCoord width,
                                       CViewContainer* container) {
    CBitmap* bitmap = getBitmap(bitmapId);
    if (!bitmap) return nullptr;
    CPoint at = themedPosition(bitmapId, x, y);
    // A negative width (-1 at any scale) means the bitmap's own width.
    int w = int(width * scale);
    CCoord bw = w < 0 ? bitmap->getWidth() : CCoord(w);
    // This kind of button has four frames in its bitmap, against two in addKickButton.
    CCoord frameHeight = int(bitmap->getHeight() * 0.25);
    CPoint offset(int(bitmapOffset.x * scale), int(bitmapOffset.y * scale));
    auto* button = new CKickButtonExt(CRect(at.x, at.y, at.x + bw, at.y + frameHeight), this, tag, frameHeight, bitmap, offset);
    place(button, container);
    // Shares the map of the plain kick buttons, so the tags of both kinds must differ within a
    // section.
    kickButtons[tag] = button;
    return button;
}

CTextButton* Section::addTextButton(const CRect& rect, const std::string& title) {
    // The tag is fixed, so getTextButton finds just the button added last.
    constexpr int32_t kTextButtonKey = 25;
    auto* button = new CTextButton(scaled(rect), this, kTextButtonKey, title, CTextButton::kKickStyle);
    addView(button);
    textButtons[kTextButtonKey] = button;
    return button;
}

CDataBrowser* Section::addDataBrowser(int32_t backgroundId, const CRect& rect, IDataBrowserDelegate* delegate, int32_t style,
                                      CViewContainer* container) {
    // A negative id asks for a browser without a background bitmap.
    CBitmap* background = backgroundId >= 0 ? getBitmap(backgroundId) : nullptr;
    // Scroll bars grow with the scale like everything else drawn by the editor.
    auto* browser = new CDataBrowser(scaled(rect), delegate, style, int(8 * scale), background);
    place(browser, container);
    return browser;
}

CKickButton* Section::addInvisibleKickButton(CCoord x, CCoord width, int32_t tag, int32_t parameterIndex) {
    // The hit area always spans y 15 to 50, which is where the frame height of 35 comes from. No
    // bitmap is given; the parameter index is used for the default value only and is not stored on
    // the button.
    auto* button = new CKickButton(scaled(CRect(x, 15, x + width, 50)), this, tag, 35 * scale, nullptr);
    button->setTransparency(true);
    applyBankDefault(button, parameterIndex);
    addView(button);
    kickButtons[tag] = button;
    return button;
}

CRockerSwitch* Section::addRockerSwitch(int32_t bitmapId, CCoord x, CCoord y, int32_t tag, int32_t parameterIndex, bool wheelOff) {
    CBitmap* bitmap = getBitmap(bitmapId);
    if (!bitmap) return nullptr;
    CPoint at = themedPosition(bitmapId, x, y);
    // A rocker bitmap has three frames.
    CCoord frameHeight = bitmap->getHeight() / 3;
    auto* rocker = new CRockerSwitch(CRect(at.x, at.y, at.x + bitmap->getWidth(), at.y + frameHeight), this, tag, frameHeight, bitmap);
    rocker->setWheelOff(wheelOff);
    rocker->setParameterIndex(parameterIndex);
    applyBankDefault(rocker, parameterIndex);
    addView(rocker);
    rockerSwitches[tag] = rocker;
    return rocker;
}

COptionMenu* Section::addOptionMenu(const CRect& rect, const char* spec, int32_t tag) {
    auto* menu = new COptionMenu(scaled(rect), this, tag, nullptr, nullptr, MenuText::kTopStyle);
    menu->setTransparency(true);
    MenuText::parseSimple(menu, spec);
    addView(menu);
    optionMenus[tag] = menu;
    return menu;
}

COptionMenu* Section::addOptionMenuFromSpec(int32_t bitmapId, const char* spec, CCoord x, CCoord y, int32_t tag, int32_t itemsPerColumn,
                                            bool checkMarks, ValueMap* valueMap, CViewContainer* container) {
    CBitmap* bitmap = bitmapId == -1 ? nullptr : getBitmap(bitmapId);
    CPoint at = themedPosition(bitmapId, x, y);
    // Without a bitmap the menu has a place but no width or height.
    CRect r(at.x, at.y, at.x + (bitmap ? bitmap->getWidth() : 0), at.y + (bitmap ? bitmap->getHeight() : 0));
    int32_t style = MenuText::kTopStyle + (checkMarks ? MenuText::kCheckMarkStyle : 0);
    auto* menu = new COptionMenu(r, this, tag, bitmap, nullptr, style);
    // Zero or a negative number leaves the menu's own column setting as it is.
    if (itemsPerColumn > 0) menu->setNbItemsPerColumn(itemsPerColumn);
    MenuText::parse(menu, spec, style, valueMap);
    place(menu, container);
    optionMenus[tag] = menu;
    return menu;
}

CWaveDisplay* Section::addWaveDisplay(const CRect& rect, int32_t tag, int32_t lineBitmapId) {
    auto* display = new CWaveDisplay(scaled(rect), getBitmap(lineBitmapId), scale, theme);
    addView(display);
    waveDisplays[tag] = display;
    return display;
}

// Position and size are fixed in scale 1 units, and the map key is the pad's own constant tag, so
// a section can look up one pad. The section is passed in twice, for two separate roles in the
// pad's constructor.
CXypad* Section::addXyPad(int32_t handleSize) {
    auto* pad = new CXypad(scaled(CRect(217, 120, 288, 175)), this, this, CColor{147, 89, 29, 255}, handleSize, sectionId);
    pad->setTransparency(true);
    addView(pad);
    xyPads[CXypad::kTag] = pad;
    return pad;
}

CMovieBitmap* Section::addMovieBitmap(int32_t bitmapId, int32_t frameCount, CCoord x, CCoord y, int32_t key) {
    CBitmap* bitmap = getBitmap(bitmapId);
    if (!bitmap || frameCount < 1) return nullptr;
    CPoint at = themedPosition(bitmapId, x, y);
    CCoord frameHeight = int(bitmap->getHeight() / frameCount);
    auto* movie = new CMovieBitmap(CRect(at.x, at.y, at.x + bitmap->getWidth(), at.y + frameHeight), this, 0, frameCount, frameHeight, bitmap);
    movie->setMouseEnabled(false);
    addView(movie);
    // A negative key keeps the picture out of the map; the caller then has only the returned
    // pointer.
    if (key >= 0) movieBitmaps[key] = movie;
    return movie;
}

CMovieBitmap* Section::addGlyphCell(int32_t bitmapId, CCoord x, CCoord y) {
    constexpr int32_t kGlyphs = CSymbolDisplay::kGlyphCount;
    CBitmap* bitmap = getBitmap(bitmapId);
    if (!bitmap) return nullptr;
    CPoint at;
    // Unlike the other add methods this one takes x and y in pixels of the current scale, so it
    // bypasses themedPosition, which would scale them a second time.
    getThemedPosition(at, bitmapId, scaleIndex, x, y, theme);
    CCoord frameHeight = int(bitmap->getHeight() / kGlyphs);
    auto* cell = new CMovieBitmap(CRect(at.x, at.y, at.x + bitmap->getWidth(), at.y + frameHeight), this, 0, kGlyphs, frameHeight, bitmap);
    cell->setMouseEnabled(false);
    addView(cell);
    return cell;
}

CSymbolDisplay* Section::addSymbolDisplay(int32_t glyphBitmapId, int32_t cellCount, CCoord x, CCoord y, int32_t tag) {
    auto* display = new CSymbolDisplay(this, glyphBitmapId, cellCount, x, y, scale);
    // The section owns its displays: one replaced under the same tag is deleted (its cells stay).
    if (CSymbolDisplay* old = lookup(symbolDisplays, tag); old && old != display) delete old;
    symbolDisplays[tag] = display;
    return display;
}

// The view is not entered in a map. When its field moves, the caller needs the returned pointer
// and can get the new place from highlightRect.
CView* Section::addHighlightView(const CRect& rect, int32_t parameterIndex, int32_t kind, bool source) {
    const CRect r = highlightRect(rect, parameterIndex, kind, source);
    CView* view = source ? static_cast<CView*>(new HighlightSrcView(r, parameterIndex, kind))
                         : static_cast<CView*>(new HighlightTrgView(r, parameterIndex, kind));
    addView(view);
    return view;
}

// The field (100, 55, 150, 75) grows to (94, 50, 156, 80) for a target; a source lies one unit
// higher. At factor 1.5 the target becomes (141, 75, 234, 120), and the shift by 3 and 1 moves it
// to (144, 76, 237, 121).
CRect Section::highlightRect(const CRect& rect, int32_t parameterIndex, int32_t kind, bool source) const {
    CRect r(rect.left - 6, rect.top - 5, rect.right + 6, rect.bottom + 5);
    if (source) {
        r.top -= 1;
        r.bottom -= 1;
    }
    r = CRect(r.left * scale, r.top * scale, r.right * scale, r.bottom * scale);
    auto shift = [&r](CCoord dx, CCoord dy) { r.left += dx; r.right += dx; r.top += dy; r.bottom += dy; };
    // The corrections are in pixels and come after the scaling. Factor 1.5 falls into the first
    // range and 2 into the second; factor 1 gets no correction. The shifts add up: kind 2 at 1.5
    // ends at 2 right and 2 down, and the first field of a matrix page goes one further right.
    if (scale > 1.f && scale < 1.9f) {
        shift(3, 1);
        if (kind == 2) shift(-1, 1);
        // The first field of each matrix page.
        if (parameterIndex == P::slot1_Src1 || parameterIndex == P::slot4_Src1 || parameterIndex == P::slot7_Src1 ||
            parameterIndex == P::slot10_Src1 || parameterIndex == P::slot13_Src1)
            shift(1, 0);
    } else if (scale > 1.9f && scale < 3.f) {
        shift(6, 5);
    }
    return r;
}

// The value is the flat position, after translation by the map if there is one, times kMenuStep.
// With no menu or no chosen item the position is 0, which the map may still translate.
float Section::menuIndexToValue(COptionMenu* menu, const ValueMap* positionMap) const {
    int32_t position = 0;
    int32_t index = -1;
    COptionMenu* chosen = menu ? menu->getLastItemMenu(index) : nullptr;
    if (menu && chosen && menu->getNbEntries() > 0) {
        position = flatPosition(menu, chosen, index);
        // A choice that is not found counts as one past the last entry: with 5 selectable entries,
        // numbered 0 to 4, it gives 5.
        if (position < 0) position = selectableCount(menu);
    }
    if (positionMap) {
        // A position that the map does not list is kept as it is.
        if (auto it = positionMap->find(position); it != positionMap->end()) position = it->second;
    }
    return float(position) * kMenuStep;
}

float Section::menuValueOfTag(int32_t tag) const { return menuIndexToValue(getOptionMenu(tag), nullptr); }

void Section::invertValueMap(const ValueMap& source, ValueMap& destination) {
    // An entry 2 to 7 becomes 7 to 2. Insert never overwrites, so if two keys share a value the
    // first one met wins, and entries already in the destination stay.
    for (const auto& [key, value] : source) destination.insert({value, key});
}

void Section::showOptionOnDisplay(int32_t menuTag, int32_t knobTag, int32_t displayTag, float value, int32_t parameterIndex,
                                  int32_t entryCount, const ValueMap* indexMap, bool fullRedraw) {
    // The product is truncated, so 0.0125 gives 12 and a value of 1 gives 999. The map, if given,
    // then translates the index; an index it does not list is used unchanged.
    int32_t index = int32_t(value * 999.99f);
    if (indexMap) {
        if (auto it = indexMap->find(index); it != indexMap->end()) index = it->second;
    }
    COptionMenu* menu = getOptionMenu(menuTag);
    CSymbolDisplay* display = getSymbolDisplay(displayTag);
    char text[kTextBuffer] = {};
    // A negative knob tag selects the form without a knob. In both forms a missing control ends
    // the call before anything is changed or redrawn.
    if (knobTag < 0) {
        if (!menu || !display) return;
        if (parameterIndex >= 0) getParameterText(parameterIndex, value, text, int32_t(sizeof text), indexMap);
        // Without a parameter the menu gets the text buffer, and what it leaves there is shown.
        // With one, the text is already set by getParameterText, so null is passed to keep it.
        menu->setCurrent(index, false, parameterIndex < 0 ? text : nullptr);
        if (menu->getMenuStyle() & kCutAtDashStyle) {
            // Shortens the shown text only: "Saw - soft" appears as "Saw", while the menu entry
            // keeps its full title.
            if (char* dash = std::strstr(text, " - ")) *dash = 0;
        }
        display->setText(text, 0);
    } else {
        CKnob* knob = getKnob(knobTag);
        if (!menu || !display || !knob) return;
        int32_t n = 0;
        // Counts top-level entries only; an entry that opens a submenu counts as one here, unlike
        // in selectableCount.
        for (int32_t i = 0; i < menu->getNbEntries(); ++i) n += menu->getEntry(i)->isSeparator() ? 0 : 1;
        int32_t count = entryCount == -1 ? n : entryCount;
        // An empty menu or a count of 0 leaves the knob alone, which also avoids a division by
        // zero; the display is then set to an empty text.
        if (count >= 1) {
            // Spreads the entries over the knob's range: the value 0.006 with 12 entries gives 6 /
            // 12 = 0.5.
            knob->setValue(value * 1000.f / float(count));
            if (parameterIndex >= 0) {
                getParameterText(parameterIndex, value, text, int32_t(sizeof text), nullptr);
            } else if (!(entryCount != -1 && index >= n)) {
                // Reached only if the index lies within the menu or the count came from the menu.
                // With 5 entries, an entryCount of 8 and index 6, the menu keeps its current entry
                // and the display goes blank.
                menu->setCurrent(index, false, text);
            }
        }
        display->setText(text, 0);
    }
    if (fullRedraw) {
        display->invalidate();
    } else {
        // The lighter form marks just the glyph cells, without invalidating the display as a
        // whole.
        for (int32_t i = 0; i < display->getCellCount(); ++i) display->getCell(i)->setDirty(true);
    }
}

void Section::showOptionOnDisplayDefault(int32_t menuTag, int32_t knobTag, int32_t displayTag, float value, int32_t entryCount) {
    showOptionOnDisplay(menuTag, knobTag, displayTag, value, -1, entryCount, nullptr, true);
}

std::string Section::checkMenuEntry(COptionMenu* menu, int32_t index) {
    if (!menu) return {};
    // Exactly one entry can end up checked. An index that matches none clears all the marks, and
    // the title returned is then empty.
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) menu->getEntry(i)->setChecked(i == index);
    CMenuItem* entry = menu->getEntry(index);
    return entry ? entry->getTitle() : std::string();
}

// The rectangle is in scale 1 units and is scaled to pixels before the copy. The caller receives a
// new bitmap and has to release it; null means no bitmap, an area of less than one pixel or no
// frame.
CBitmap* Section::cropBitmap(CBitmap* bitmap, const CRect& rect) {
    CRect r = scaled(rect);
    // Our drawing contexts need no window, so any frame (an offscreen one too) will do.
    if (!bitmap || r.getWidth() < 1 || r.getHeight() < 1 || !getFrame()) return nullptr;
    auto* result = new CBitmap(r.getWidth(), r.getHeight());
    cairo_t* cr = cairo_create(result->getSurface());
    {
        // The inner block ends the context's life before the cairo_t it draws on is destroyed.
        CDrawContext context(cr);
        context.drawBitmap(bitmap, CRect(0, 0, r.getWidth(), r.getHeight()), r.getTopLeft(), 1.f);
    }
    cairo_destroy(cr);
    // Completes pending drawing, so that the pixels are in the surface before someone reads them
    // directly.
    cairo_surface_flush(result->getSurface());
    return result;
}

// The getters return the control registered last under a tag, or null. Each kind has its own map,
// so a knob, a menu and a display may share one tag. Callers must test for null, because an add
// method registers nothing when its bitmap is missing.
CSlider* Section::getSlider(int32_t tag) const { return lookup(sliders, tag); }
CHorizontalSwitch* Section::getHorizontalSwitch(int32_t tag) const { return lookup(horizontalSwitches, tag); }
CVerticalSwitch* Section::getVerticalSwitch(int32_t tag) const { return lookup(verticalSwitches, tag); }
CKnob* Section::getKnob(int32_t tag) const { return lookup(knobs, tag); }
COnOffButton* Section::getOnOffButton(int32_t tag) const { return lookup(onOffButtons, tag); }
CKickButton* Section::getKickButton(int32_t tag) const { return lookup(kickButtons, tag); }
CRockerSwitch* Section::getRockerSwitch(int32_t tag) const { return lookup(rockerSwitches, tag); }
COptionMenu* Section::getOptionMenu(int32_t tag) const { return lookup(optionMenus, tag); }
CSymbolDisplay* Section::getSymbolDisplay(int32_t tag) const { return lookup(symbolDisplays, tag); }
CWaveDisplay* Section::getWaveDisplay(int32_t tag) const { return lookup(waveDisplays, tag); }
// The tag here is the key given to addMovieBitmap; glyph cells are not registered and cannot be
// found this way.
CMovieBitmap* Section::getMovieBitmap(int32_t tag) const { return lookup(movieBitmaps, tag); }
CXypad* Section::getXyPad(int32_t tag) const { return lookup(xyPads, tag); }
CTextButton* Section::getTextButton(int32_t tag) const { return lookup(textButtons, tag); }
