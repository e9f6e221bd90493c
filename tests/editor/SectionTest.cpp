// The section framework: binding in both directions, the control factories (kind, bitmap, frames,
// place, tag, parameter index, default), menu values and the option display.
#include <gtest/gtest.h>
#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

#include "EditorTestUtil.h"
#include "platform/gui/CFontDesc.h"
#include "FakeEffect.h"
#include "core/ParameterIndexes.h"
#include "editor/Section.h"
#include "editor/controls/CSymbolDisplay.h"
#include "editor/controls/CWaveDisplay.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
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
#include "editor/BitmapIds.h"
#include "platform/gui/CDrawContext.h"
#include "tools/imagegen/LibraryImages.h"

using namespace edtest;

namespace {

// Exercises a section in an offscreen frame, with a FakeEffect in place of the synthesizer that
// supplies scale, theme, bitmaps and positions and records the parameters set. Edits run from a
// control through valueChanged to the fake; parameter changes run back through parameterChanged to
// the controls, without an echo. Most tests build a Rig, which must set scale, theme and bitmaps
// before it makes the panel, then call the factories and compare rectangles, tags and defaults
// with worked numbers. Menu choices travel as position times kStep, which is 1/999.
constexpr float kStep = Section::kMenuStep;
// Default column: -2 the bank's default of the volume; kNone: the factory sets none.
constexpr float kNone = -3.f;

// A panel as the synthesizer panels bind theirs: tag -> parameter offset from its own table.
struct TestPanel : Section {
    struct Row { int32_t tag; int32_t offset; };
    // With the rig's first parameter of 100, tag 11 edits parameter 103 and tag 12 parameter 105.
    // Offsets 1, 2 and 4 belong to no row, which lets a test send a change that must be ignored.
    static constexpr Row kRows[] = {{10, 0}, {11, 3}, {12, 5}};
    using Section::Section;
    using Section::optionMenus;

    // Looks the control's tag up in kRows and sends its value to the parameter at that offset,
    // then asks for the status text of the same parameter. A tag without a row sends nothing.
    void valueChanged(CDrawContext*, CControl* control) override {
        for (const Row& r : kRows) {
            if (r.tag != control->getTag()) continue;
            // A menu's parameter value is the position of the chosen entry counted through the
            // submenus, so it comes from menuValueOfTag() and not from the control's own value.
            float v = control->isTypeOf("COptionMenu") ? menuValueOfTag(r.tag) : control->getValue();
            setParameter(getFirstParameter() + r.offset, v);
            showParameterStatus(getFirstParameter() + r.offset);
        }
    }
    // The reverse lookup: the absolute index less the first parameter gives the offset, and the
    // offset gives the tag. setValue() does not call valueChanged(), which keeps a parameter
    // change from being sent back as a new edit.
    void parameterChanged(int32_t index, float value) override {
        for (const Row& r : kRows) {
            if (index - getFirstParameter() != r.offset) continue;
            // The getters answer null when no control of that kind has the tag, so both kinds can
            // be tried for one row.
            if (CKnob* k = getKnob(r.tag)) k->setValue(value);
            if (COnOffButton* b = getOnOffButton(r.tag)) b->setValue(value);
        }
    }
};

// An offscreen frame holding one panel at (0, 0), with the fake's bitmaps.
struct Rig {
    FakeEffect effect;
    // Owned by the rig through its first reference. Adding the panel hands it to the frame, so the
    // destructor releases the frame alone.
    CFrame* frame = new CFrame(CRect(0, 0, 800, 600));
    TestPanel* panel = nullptr;

    explicit Rig(float scale = 1.5f, int32_t theme = 3) {
        // Scale and theme must be set before the panel is made, because Section reads them in its
        // constructor.
        effect.scale = scale;
        effect.theme = theme;
        // Images as the editor's cache would hold them at this scale: width x (frames x frame height).
        give(301, 30, 30, 63);    // knob
        give(105, 60, 20, 3);     // horizontal switch
        give(106, 20, 16, 5);     // vertical switch
        give(401, 24, 12, 3);     // rocker
        give(402, 24, 12, 2);     // on/off and kick
        give(901, 40, 14, 4);     // kick with hover
        give(501, 10, 18, 1);     // slider handle
        give(601, 8, 8, 2);       // movie bitmap
        give(201, 7, 11, 94);     // glyphs
        give(701, 90, 20, 1);     // menu field
        give(2, 300, 200, 1);     // panel background
        // Section id 7, first parameter 100. Bitmap 2 has to be given before this line, since it
        // is looked up here as the panel's background.
        panel = new TestPanel(&effect, 7, 100, CRect(0, 0, 700, 500), frame, effect.getBitmap(2));
        frame->addView(panel);
    }
    ~Rig() {
        // The handler is static and would otherwise carry over into the next test. The frame is
        // released while effect, a member, is still alive, so the panel can reach it to the end.
        COptionMenu::setPopupHandler(nullptr);
        frame->forget();
    }
    // Frames share one grey because most tests look at sizes and identity, not pixels. The strip's
    // height is frames times frameHeight, so bitmap 301 is 30 wide and 63 * 30 = 1890 high.
    void give(int32_t id, int w, int frameHeight, int frames) {
        effect.giveBitmap(id, strip(w, frameHeight, std::vector<CColor>(size_t(frames), CColor{90, 90, 90, 255})));
    }
    // at() throws for an id that was not given, so a wrong id in a table fails loudly instead of
    // comparing with null.
    CBitmap* bitmap(int32_t id) { return effect.bitmaps.at(id); }
    // The pop-up "chooses" entry index of the (sub)menu picked by the caller.
    void choose(COptionMenu* menu, std::function<COptionMenu*(COptionMenu*)> which, int32_t index) {
        // The handler stands in for the user: it gets the menu that pops up, names the menu that
        // holds the choice and the index within it, and returns true for "chosen". It captures by
        // value because it stays installed after choose() returns, until the next call or the
        // rig's destructor.
        COptionMenu::setPopupHandler([which, index](COptionMenu* m, COptionMenu*& chosen, int32_t& i) {
            chosen = which(m);
            i = index;
            return true;
        });
        menu->popup();
    }
};

COptionMenu* top(COptionMenu* m) { return m; }
// The entry is a raw index in which separators count: in "a b - #S c d @e " the submenu S is entry
// 3.
std::function<COptionMenu*(COptionMenu*)> sub(int32_t entry) {
    return [entry](COptionMenu* m) { return m->getEntry(entry)->getSubmenu(); };
}

// Turns the cells back into text. The glyph bitmap starts at the space, so frame 0 is character 32
// and frame 48 is 'P' (80). Unused cells show spaces, which are stripped so that a test can
// compare with the bare title.
std::string shown(const CSymbolDisplay* d) {
    std::string s;
    for (int i = 0; i < d->getCellCount(); ++i) s += char(32 + d->getCell(i)->getFrameIndex());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

TEST(Section, ConstructionReadsScaleThemeAndFrameAndMakesTheContainerTransparent) {
    FakeEffect effect;
    effect.scale = 2.f;
    effect.theme = 4;
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    auto* s = new Section(&effect, 12, 193, CRect(10, 10, 50, 50), frame, nullptr);
    EXPECT_EQ(s->getSectionId(), 12);
    EXPECT_EQ(s->getFirstParameter(), 193);
    EXPECT_FLOAT_EQ(s->getSectionScale(), 2.f);
    EXPECT_EQ(s->getSectionTheme(), 4);
    // Factor 2 is index 3, as 1.5 is index 2 in the factory test below.
    EXPECT_EQ(s->getScaleIndex(), 3) << "without a chunk the scale index follows from the factor";
    EXPECT_TRUE(s->getTransparency());
    EXPECT_EQ(s->getFrame(), frame) << "before it is attached: the frame given";
    EXPECT_EQ(s->getEffect(), &effect);
    auto* other = new CFrame(CRect(0, 0, 100, 100));
    // The section now belongs to this frame, so releasing the frame below releases it too and it
    // gets no forget() of its own.
    other->addView(s);
    EXPECT_EQ(s->getFrame(), other) << "attached: the frame it is in";
    other->forget();
    frame->forget();
}

TEST(Section, ControlEditsBecomeParameterValuesAndParameterChangesReachTheControls) {
    Rig rig;
    TestPanel& p = *rig.panel;
    const int32_t first = p.getFirstParameter();
    CKnob* knob = p.addKnob(301, 63, 100, 40, 11, first + 3, 0.25f);
    ASSERT_NE(knob, nullptr);
    // Moves the knob away from its default so that the double click has something to reset. This
    // call must not report, or the count of one edit below would be two.
    knob->setValue(0.8f);

    // A double click on the knob resets it to its default: one edit of parameter first + 3.
    CRect r = knob->getFrameRect();
    CPoint at(r.left + 2, r.top + 2);
    rig.frame->onMouseDown(at, CButtonState(kLButton | kDoubleClick));
    rig.frame->onMouseUp(at, CButtonState(kLButton));
    ASSERT_EQ(rig.effect.setParameters.size(), 1u);
    EXPECT_EQ(rig.effect.setParameters[0].first, first + 3);
    EXPECT_FLOAT_EQ(rig.effect.setParameters[0].second, 0.25f);
    EXPECT_EQ(rig.effect.statusShown, std::vector<int32_t>{first + 3});

    // The other way: the parameter's value shows on the control without reporting back.
    p.parameterChanged(first + 3, 0.6f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);
    // Offset 4 has no row in kRows, so the knob keeps 0.6.
    p.parameterChanged(first + 4, 0.1f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f) << "another parameter leaves it alone";
    EXPECT_EQ(rig.effect.setParameters.size(), 1u);

    // A menu entry chosen: its position / 999 goes to parameter first + 5.
    COptionMenu* menu = p.addOptionMenuFromSpec(701, "Saw Square - #More Noise Sine @", 10, 10, 12);
    // The raw entries are Saw 0, Square 1, separator 2 and submenu More 3, so sub(3) with index 1
    // picks Sine. Counting selectable entries gives Saw 0, Square 1, Noise 2, Sine 3, which is the
    // 3 * kStep expected below.
    rig.choose(menu, sub(3), 1);
    ASSERT_EQ(rig.effect.setParameters.size(), 2u);
    EXPECT_EQ(rig.effect.setParameters[1].first, first + 5);
    EXPECT_FLOAT_EQ(rig.effect.setParameters[1].second, 3 * kStep) << "Sine is the fourth selectable entry";
}

TEST(Section, FactoriesMakeTheRightControlAtTheThemedScaledPlace) {
    struct Call { int32_t id, scaleIndex, theme; double x, y; };
    // One row per factory call, with the rectangle worked out for scale 1.5. A default of -2 is
    // replaced by the bank's default for the volume, and kNone skips the check.
    struct Case {
        const char* name;
        std::function<CView*(Section&)> make;
        const char* type;
        int32_t bitmapId;      // -1: none expected
        CRect rect;            // at scale 1.5, themed position = (int(x s) - 8, int(y s) - 8)
        int32_t tag;
        int32_t parameterIndex;
        float defaultValue;
        std::function<void(CView*)> more;
    };
    auto control = [](CView* v) { return dynamic_cast<CControl*>(v); };
    // The knob at (100, 40) scales to (150, 60), the themed rule takes 8 off both, and the 30 x 30
    // frame gives (142, 52, 172, 82). Frame sizes are not scaled, as the images already are;
    // lengths passed in are, so the slider's 100 becomes 150 and it ends at 7 + 150 = 157. The
    // simple menu, text button and wave display take a whole rectangle that is scaled but not
    // themed: (10, 20, 50, 30) becomes (15, 30, 75, 45).
    const Case cases[] = {
        {"knob", [](Section& s) { return s.addKnob(301, 63, 100, 40, 11, P::flt1_cut, 0.25f); }, "CAnimKnob", 301,
         CRect(142, 52, 172, 82), 11, P::flt1_cut, 0.25f,
         [](CView* v) {
             auto* k = dynamic_cast<CAnimKnob*>(v);
             EXPECT_EQ(k->getNumSubPixmaps(), 63);
             EXPECT_DOUBLE_EQ(k->getHeightOfOneImage(), 30);
             EXPECT_TRUE(k->isLinearDrag());
             EXPECT_FLOAT_EQ(k->getZoomFactor(), 50.f);
         }},
        {"horizontal switch", [](Section& s) { return s.addSwitch(105, 3, 20, 10, true, 4); }, "CHorizontalSwitch", 105,
         CRect(22, 7, 82, 27), 4, -1, 0.f, [](CView* v) { EXPECT_EQ(dynamic_cast<CSwitchBase*>(v)->getPositions(), 3); }},
        {"vertical switch", [](Section& s) { return s.addSwitch(106, 5, 20, 10, false, 5); }, "CVerticalSwitch", 106,
         CRect(22, 7, 42, 23), 5, -1, 0.f, [](CView* v) { EXPECT_EQ(dynamic_cast<CSwitchBase*>(v)->getPositions(), 5); }},
        {"rocker", [](Section& s) { return s.addRockerSwitch(401, 10, 10, 6, P::volume, true); }, "CRockerSwitch", 401, CRect(7, 7, 31, 19), 6,
         P::volume, -2.f, [](CView* v) { EXPECT_TRUE(dynamic_cast<CRockerSwitch*>(v)->isWheelOff()); }},
        {"on/off from the bitmap", [](Section& s) { return s.addOnOffButton(402, 10, 20, 7, CPoint(), -1, -1, P::volume); }, "COnOffButton",
         402, CRect(7, 22, 31, 34), 7, P::volume, -2.f, nullptr},
        {"on/off sized", [](Section& s) { return s.addOnOffButton(402, 10, 20, 8, CPoint(), 30, 20, -1); }, "COnOffButton", 402,
         CRect(7, 22, 52, 37), 8, -1, kNone, nullptr},
        {"kick", [](Section& s) { return s.addKickButton(402, 10, 20, 9); }, "CKickButton", 402, CRect(7, 22, 31, 34), 9, -1, kNone,
         [](CView* v) { EXPECT_DOUBLE_EQ(dynamic_cast<CKickButton*>(v)->getHeightOfOneImage(), 12); }},
        {"kick with hover", [](Section& s) { return s.addKickButtonExt(901, 10, 20, 13); }, "CKickButton", 901, CRect(7, 22, 47, 36), 13,
         -1, kNone, [](CView* v) { EXPECT_DOUBLE_EQ(dynamic_cast<CKickButton*>(v)->getHeightOfOneImage(), 14); }},
        {"kick with hover, sized", [](Section& s) { return s.addKickButtonExt(901, 10, 20, 14, CPoint(), 60); }, "CKickButton", 901,
         CRect(7, 22, 97, 36), 14, -1, kNone, nullptr},
        {"horizontal slider", [](Section& s) { return s.addSlider(501, 10, 20, 100, true, 15, P::volume); }, "CSlider", -1,
         CRect(7, 22, 157, 40), 15, P::volume, -2.f, [](CView* v) {
             EXPECT_TRUE(v->getTransparency());
             // The slider's bitmap is its handle, not its background, which is why the row expects
             // no background bitmap.
             EXPECT_NE(dynamic_cast<CSlider*>(v)->getHandle(), nullptr);
         }},
        {"vertical slider", [](Section& s) { return s.addSlider(501, 10, 20, 100, false, 16, -1); }, "CSlider", -1,
         CRect(7, 22, 17, 172), 16, -1, 0.5f, nullptr},
        {"movie bitmap", [](Section& s) { return s.addMovieBitmap(601, 2, 10, 20, 3); }, "CMovieBitmap", 601, CRect(7, 22, 15, 30), 0, -1,
         0.5f,
         [](CView* v) {
             EXPECT_EQ(dynamic_cast<CMovieBitmap*>(v)->getNumSubPixmaps(), 2);
             EXPECT_FALSE(v->getMouseEnabled());
         }},
        {"glyph cell, coordinates already scaled", [](Section& s) { return s.addGlyphCell(201, 30, 40); }, "CMovieBitmap", 201,
         CRect(22, 32, 29, 43), 0, -1, 0.5f, [](CView* v) { EXPECT_EQ(dynamic_cast<CMovieBitmap*>(v)->getNumSubPixmaps(), 94); }},
        {"menu from a specification", [](Section& s) { return s.addOptionMenuFromSpec(701, "a b ", 10, 20, 17, 0, true); }, "COptionMenu",
         701, CRect(7, 22, 97, 42), 17, -1, 0.5f,
         [](CView* v) { EXPECT_EQ(dynamic_cast<COptionMenu*>(v)->getMenuStyle(), 5120) << "check marks add 1024"; }},
        {"simple menu", [](Section& s) { return s.addOptionMenu(CRect(10, 20, 50, 30), "a b ", 18); }, "COptionMenu", -1,
         CRect(15, 30, 75, 45), 18, -1, 0.5f, [](CView* v) { EXPECT_EQ(dynamic_cast<COptionMenu*>(v)->getMenuStyle(), 4096); }},
        {"invisible kick", [](Section& s) { return s.addInvisibleKickButton(10, 30, 19, P::volume); }, "CKickButton", -1, CRect(15, 22, 60, 75), 19,
         -1, -2.f, [](CView* v) { EXPECT_TRUE(v->getTransparency()); }},
        {"text button", [](Section& s) { return s.addTextButton(CRect(10, 10, 70, 30), "OK"); }, "CTextButton", -1, CRect(15, 15, 105, 45),
         25, -1, kNone, nullptr},
        {"wave display", [](Section& s) { return s.addWaveDisplay(CRect(10, 10, 110, 50), 20, 2); }, "CView", 2, CRect(15, 15, 165, 75), -1,
         -1, 0.f, nullptr},
    };
    Bank bank;
    for (const Case& c : cases) {
        // A fresh rig per row, so the recorded calls and the panel's children come from one
        // factory alone.
        Rig rig;
        rig.effect.bank = &bank;
        std::vector<Call> calls;
        // The shift of 8 makes a themed position differ from a merely scaled one, so a factory
        // that skips or wrongly adds the theme step gives a wrong rectangle.
        rig.effect.themedRule = [&calls](int32_t id, int32_t si, double x, double y, int32_t th) {
            calls.push_back({id, si, th, x, y});
            return CPoint(x - 8, y - 8);
        };
        CView* v = c.make(*rig.panel);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_TRUE(v->isTypeOf(c.type)) << c.name;
        EXPECT_TRUE(rig.panel->isChild(v)) << c.name;
        EXPECT_EQ(v->getViewSize(), c.rect) << c.name << ": " << v->getViewSize().left << "," << v->getViewSize().top << ","
                                            << v->getViewSize().right << "," << v->getViewSize().bottom;
        // Bitmap 2 is left out because the wave display's row names it without a background
        // comparison here.
        if (c.bitmapId >= 0 && c.bitmapId != 2) {
            EXPECT_EQ(v->getBackground(), rig.bitmap(c.bitmapId)) << c.name;
        }
        // For factories that ask for no themed position the list is empty and the loop checks
        // nothing.
        for (const Call& call : calls) {
            EXPECT_EQ(call.scaleIndex, 2) << c.name;
            EXPECT_EQ(call.theme, 3) << c.name;
        }
        // The wave display's row has tag -1 and skips this block, which is about controls.
        if (CControl* ctl = control(v); ctl && c.tag >= 0) {
            EXPECT_EQ(ctl->getTag(), c.tag) << c.name;
            EXPECT_EQ(ctl->getListener(), static_cast<IControlListener*>(rig.panel)) << c.name;
            EXPECT_EQ(ctl->getParameterIndex(), c.parameterIndex) << c.name;
            // The table cannot hold the bank's default as a constant, so -2 is resolved here. The
            // invisible kick uses it too, although its parameter index stays -1.
            float expectDefault = c.defaultValue == -2.f ? bank.getDefaultValue(P::volume) : c.defaultValue;
            if (c.defaultValue != kNone) {
                EXPECT_FLOAT_EQ(ctl->getDefaultValue(), expectDefault) << c.name;
            }
        }
        if (c.more) c.more(v);
    }
}

TEST(Section, FactoriesRegisterEachControlUnderItsTagInTheMapOfItsKind) {
    Rig rig;
    TestPanel& p = *rig.panel;
    CView* knob = p.addKnob(301, 63, 0, 0, 1, -1);
    CView* hs = p.addSwitch(105, 3, 0, 0, true, 2);
    CView* vs = p.addSwitch(106, 5, 0, 0, false, 2);
    CView* kick = p.addKickButtonExt(901, 0, 0, 3);
    CView* onoff = p.addOnOffButton(402, 0, 0, 4);
    CView* rocker = p.addRockerSwitch(401, 0, 0, 5, -1, false);
    // A bitmap id of -1 makes a menu without a picture, which is not the same as an id that cannot
    // be found: that makes no control.
    CView* menu = p.addOptionMenuFromSpec(-1, "x ", 0, 0, 6);
    CView* wave = p.addWaveDisplay(CRect(0, 0, 10, 10), 7, 2);
    CView* movie = p.addMovieBitmap(601, 2, 0, 0, 8);
    CView* slider = p.addSlider(501, 0, 0, 50, true, 9, -1);
    CSymbolDisplay* display = p.addSymbolDisplay(201, 4, 0, 0, 10);
    EXPECT_EQ(p.getKnob(1), knob);
    EXPECT_EQ(p.getHorizontalSwitch(2), hs);
    EXPECT_EQ(p.getVerticalSwitch(2), vs) << "one map per kind: the same tag in two maps";
    EXPECT_EQ(p.getKickButton(3), kick);
    EXPECT_EQ(p.getOnOffButton(4), onoff);
    EXPECT_EQ(p.getRockerSwitch(5), rocker);
    EXPECT_EQ(p.getOptionMenu(6), menu);
    EXPECT_EQ(p.getWaveDisplay(7), wave);
    EXPECT_EQ(p.getMovieBitmap(8), movie);
    EXPECT_EQ(p.getSlider(9), slider);
    EXPECT_EQ(p.getSymbolDisplay(10), display);
    EXPECT_EQ(display->getCellCount(), 4);
    // Null for an unknown tag is what lets TestPanel::parameterChanged try the knob and the button
    // for each row.
    EXPECT_EQ(p.getKnob(99), nullptr);
    // A movie bitmap with a negative key is made but not registered.
    EXPECT_NE(p.addMovieBitmap(601, 2, 0, 0, -1), nullptr);
    // A second control under a tag replaces the map's entry; the first stays in the container.
    CView* knob2 = p.addKnob(301, 63, 50, 0, 1, -1);
    EXPECT_EQ(p.getKnob(1), knob2);
    // The replaced knob remains a child and keeps its place on screen; the tag just no longer
    // leads to it.
    EXPECT_TRUE(p.isChild(knob));
    // A second display under a tag replaces (and deletes) the first.
    p.addSymbolDisplay(201, 2, 0, 20, 10);
    EXPECT_EQ(p.getSymbolDisplay(10)->getCellCount(), 2);
    // A missing bitmap makes nothing.
    EXPECT_EQ(p.addKnob(999, 10, 0, 0, 20, -1), nullptr);
    // A failed factory must leave the map without an entry for the tag.
    EXPECT_EQ(p.getKnob(20), nullptr);
}

TEST(Section, KnobPlacedAt100By40AtScale15LandsAtTheThemedPositionOf150By60) {
    Rig rig;
    // The rule passes positions through unchanged, so the scaling shows alone: 100 * 1.5 = 150 and
    // 40 * 1.5 = 60, with the image's own 30 x 30 pixels added.
    rig.effect.themedRule = [](int32_t, int32_t, double x, double y, int32_t) { return CPoint(x, y); };
    CKnob* k = rig.panel->addKnob(301, 63, 100, 40, 1, -1);
    EXPECT_EQ(k->getViewSize(), CRect(150, 60, 180, 90));
    EXPECT_FLOAT_EQ(k->getDefaultValue(), 0.5f) << "no default, no parameter: the toolkit's";
}

TEST(Section, ThemedPositionsUseTheChunksScaleIndexAndTheSectionsTheme) {
    FakeEffect effect;
    Chunk chunk;
    // Index 3 belongs to factor 2, while the factor set below is 1.5, whose own index is 2.
    chunk.setGuiScale(3);  // differs from the factor on purpose: the chunk's index is the one passed
    effect.chunk = &chunk;
    effect.scale = 1.5f;
    effect.theme = 4;
    effect.giveBitmap(602, strip(8, 8, {CColor{1, 2, 3, 255}, CColor{1, 2, 3, 255}, CColor{1, 2, 3, 255}}));
    std::vector<int32_t> seen;
    effect.themedRule = [&seen](int32_t id, int32_t si, double x, double y, int32_t th) {
        seen.insert(seen.end(), {id, si, th, int32_t(x), int32_t(y)});
        return CPoint(x - 12, y - 12);
    };
    auto* s = new Section(&effect, 33, 714, CRect(0, 0, 100, 100), nullptr, nullptr);
    CMovieBitmap* light = s->addMovieBitmap(602, 3, 11, 21, 0);
    // 11 * 1.5 = 16.5 and 21 * 1.5 = 31.5 are cut to 16 and 31. The rectangle below confirms that
    // the cut happens in the section and not just in this record: 16 - 12 = 4 and 31 - 12 = 19.
    EXPECT_EQ(seen, (std::vector<int32_t>{602, 3, 4, 16, 31}));
    EXPECT_EQ(light->getViewSize(), CRect(4, 19, 12, 27));
    // Never added to a frame, so the test holds the reference and has to release it.
    s->forget();
}

TEST(Section, TextEditIsStyledButNotAdded) {
    Rig rig;
    CTextEdit* edit = rig.panel->addTextEdit(10, 20, 100, 16, 33, true);
    // The factory hands the field over unattached; the caller decides when to show it by adding it
    // to a container, as happens further down.
    EXPECT_FALSE(rig.panel->isChild(edit));
    // Scaled but not themed: 10 * 1.5 = 15, 20 * 1.5 = 30, 100 * 1.5 = 150 wide and 16 * 1.5 = 24
    // high.
    EXPECT_EQ(edit->getViewSize(), CRect(15, 30, 165, 54));
    EXPECT_EQ(edit->getTag(), 33);
    EXPECT_TRUE(edit->getStyle() & kDoubleClickStyle);
    EXPECT_EQ(edit->getFontColor(), (CColor{39, 194, 245, 255}));
    EXPECT_EQ(edit->getBackColor(), (CColor{38, 45, 50, 255}));
    EXPECT_DOUBLE_EQ(edit->getFont()->getSize(), 9) << "the same size at every scale";
    EXPECT_EQ(edit->getFont()->getName(), "Arial");
    // Double-click style: a single click does not start editing, a double click does.
    rig.panel->addView(edit);
    // A point inside the field's rectangle (15, 30, 165, 54).
    CPoint at(20, 35);
    edit->onMouseDown(at, CButtonState(kLButton));
    EXPECT_FALSE(edit->isEditingText());
    edit->onMouseDown(at, CButtonState(kLButton | kDoubleClick));
    // Either sign of editing counts: the field has the focus or says that it is being edited.
    EXPECT_TRUE(rig.frame->getFocusView() == edit || edit->isEditingText());
}

TEST(Section, HighlightRectangleGrowsScalesAndIsCorrectedPerScale) {
    struct Case { float scale; int32_t parameter; int32_t kind; bool source; CRect expect; };
    const CRect r(100, 50, 130, 80);
    // At scale 1 the rectangle grows by 6 left and right and 5 above and below; a source lies 1
    // higher. At 1.5 the grown (94, 45, 136, 85) scales to (141, 67.5, 204, 127.5), and the first
    // expected result lies 3 right and 1 down of that. Parameter 318 moves it 1 further right,
    // kind 2 makes the shift 2 and 2. At scale 2 the shift is 6 and 5.
    const Case cases[] = {
        {1.f, 319, 1, false, CRect(94, 45, 136, 85)},
        {1.f, 319, 1, true, CRect(94, 44, 136, 84)},
        {1.5f, 319, 1, false, CRect(144, 68.5, 207, 128.5)},
        {1.5f, 318, 1, false, CRect(145, 68.5, 208, 128.5)},
        {1.5f, 319, 2, false, CRect(143, 69.5, 206, 129.5)},
        {2.f, 319, 1, false, CRect(194, 95, 278, 175)},
    };
    for (const Case& c : cases) {
        Rig rig(c.scale);
        EXPECT_EQ(rig.panel->highlightRect(r, c.parameter, c.kind, c.source), c.expect) << c.scale << " " << c.parameter;
    }
}

TEST(Section, MenuIndexToValueCountsSelectableEntriesThroughSubmenus) {
    Rig rig;
    // a, b, separator, submenu {c, d}, e
    COptionMenu* m = rig.panel->addOptionMenuFromSpec(-1, "a b - #S c d @e ", 0, 0, 1);
    EXPECT_FLOAT_EQ(rig.panel->menuIndexToValue(m), 0.f) << "no choice reported yet";
    struct Case { std::function<COptionMenu*(COptionMenu*)> which; int32_t index; int position; };
    // The selectable entries are a 0, b 1, c 2, d 3, e 4. Separator and submenu title take raw
    // indexes but no position, so b is followed by c at 2. For e both counts happen to be 4, as
    // two skipped entries balance the two inside the submenu.
    const Case cases[] = {{top, 0, 0}, {top, 1, 1}, {sub(3), 0, 2}, {sub(3), 1, 3}, {top, 4, 4}};
    for (const Case& c : cases) {
        rig.choose(m, c.which, c.index);
        EXPECT_FLOAT_EQ(rig.panel->menuIndexToValue(m), float(c.position) * kStep) << c.position;
        EXPECT_FLOAT_EQ(rig.panel->menuValueOfTag(1), float(c.position) * kStep);
    }
    EXPECT_FLOAT_EQ(3 * kStep, 3 * 0.001001001f);
    // A map replaces the position by its value.
    ValueMap positions{{4, 30}};
    // The last choice of the loop was e at position 4, which the map turns into 30.
    EXPECT_FLOAT_EQ(rig.panel->menuIndexToValue(m, &positions), 30 * kStep);
    // The chosen entry is gone: the count of selectable entries.
    m->removeEntry(4);
    // With e removed, a, b, c and d remain, so the result is 4 * kStep, one past the last valid
    // position 3.
    EXPECT_FLOAT_EQ(rig.panel->menuIndexToValue(m), 4 * kStep);
    EXPECT_FLOAT_EQ(rig.panel->menuValueOfTag(77), 0.f) << "no menu under the tag";
}

TEST(Section, InvertValueMapSwapsKeysAndValues) {
    // 16 and 17 occur both as key and as value, so the swap needs a separate destination: done in
    // place, one pair could overwrite another.
    ValueMap src{{30, 16}, {16, 17}, {17, 18}}, dst;
    Section::invertValueMap(src, dst);
    EXPECT_EQ(dst, (ValueMap{{16, 30}, {17, 16}, {18, 17}}));
}

TEST(Section, ShowOptionOnDisplayWithoutAKnobSelectsTheEntryAndShowsItsTitle) {
    Rig rig;
    TestPanel& p = *rig.panel;
    COptionMenu* m = p.addOptionMenuFromSpec(-1, "Sine Saw - #More Noise Pulse @", 0, 0, 1);
    CSymbolDisplay* d = p.addSymbolDisplay(201, 8, 0, 0, 2);
    struct Case { float value; const char* text; };
    const Case cases[] = {
        {0.f, "Sine"},
        {1 * kStep, "Saw"},
        {3 * kStep, "Pulse"},  // through the submenu
        {1.f, ""},             // index 999: past the end of a menu with a submenu, no entry, no title
    };
    for (const Case& c : cases) {
        // Menu tag 1, no knob, display tag 2 and no parameter index, so the text has to come from
        // the menu's own entry.
        p.showOptionOnDisplayDefault(1, -1, 2, c.value, -1);
        EXPECT_EQ(shown(d), c.text) << c.value;
    }
    // With a parameter index the text is the parameter's; the menu still follows.
    rig.effect.textRule = [](int32_t i, float v, const std::map<int, int>*) { return "P" + std::to_string(i) + ":" + std::to_string(int(v * 999.99f)); };
    // The rule's text replaces the title "Saw". It multiplies by 999.99 so that 1 * kStep lands
    // just above 1 and is cut to 1, not to 0.
    p.showOptionOnDisplay(1, -1, 2, 1 * kStep, 42, -1, nullptr, false);
    EXPECT_EQ(shown(d), "P42:1");
    EXPECT_EQ(m->getCurrentIndex(), 1);
    // An index map turns the stored value into the entry's position.
    ValueMap valueToPosition{{30, 0}};
    // The value stands for 30, which the map turns into position 0, so "Sine" is shown.
    p.showOptionOnDisplay(1, -1, 2, 30 * kStep, -1, -1, &valueToPosition, true);
    EXPECT_EQ(shown(d), "Sine");
}

TEST(Section, ShowOptionOnDisplayCutsTitlesBeforeADashWhenTheMenuAsksForIt) {
    Rig rig;
    TestPanel& p = *rig.panel;
    // Built by hand because the style needs the extra flag 0x40000, which asks for the cut.
    auto* m = new COptionMenu(CRect(0, 0, 10, 10), &p, 1, nullptr, nullptr, 4096 | 0x40000);
    m->addEntry("LP4 - Ladder");
    p.addView(m);
    // The factories register a menu themselves; here it must be put in the map by hand, or
    // showOptionOnDisplayDefault() would not find it under tag 1. TestPanel makes the map public
    // for this.
    p.optionMenus[1] = m;
    // Twelve cells hold the whole of "LP4 - Ladder", so a missing cut would show and not be hidden
    // by the display's width.
    CSymbolDisplay* d = p.addSymbolDisplay(201, 12, 0, 0, 2);
    p.showOptionOnDisplayDefault(1, -1, 2, 0.f, -1);
    EXPECT_EQ(shown(d), "LP4");
}

TEST(Section, ShowOptionOnDisplayWithAKnobSetsTheKnobFromTheEntryCount) {
    Rig rig;
    TestPanel& p = *rig.panel;
    p.addOptionMenuFromSpec(-1, "One Two - Three Four ", 0, 0, 1);
    CKnob* knob = p.addKnob(301, 1, 0, 0, 3, -1);
    CSymbolDisplay* d = p.addSymbolDisplay(201, 8, 0, 0, 2);
    p.showOptionOnDisplay(1, 3, 2, 2 * kStep, -1, -1, nullptr, true);
    // Index 2 of 4 entries gives 2 * kStep * 1000 / 4, about 0.5005. The separator is left out of
    // both the count and the index, so index 2 is "Three".
    EXPECT_FLOAT_EQ(knob->getValue(), 2 * kStep * 1000.f / 4.f) << "four entries that are not separators";
    EXPECT_EQ(shown(d), "Three");
    p.showOptionOnDisplay(1, 3, 2, 1 * kStep, -1, 8, nullptr, true);
    // The given count of 8 replaces the menu's own 4 in the division, giving about 0.125, but the
    // title is still looked up in the menu.
    EXPECT_FLOAT_EQ(knob->getValue(), 1 * kStep * 1000.f / 8.f) << "an entry count given";
    EXPECT_EQ(shown(d), "Two");
    p.showOptionOnDisplay(1, 3, 2, 5 * kStep, -1, 8, nullptr, true);
    // Index 5 is below the count of 8 but beyond the menu's four titles, so the display is cleared
    // and does not keep "Two".
    EXPECT_EQ(shown(d), "") << "index past the menu's entries with a count given: empty";
    p.showOptionOnDisplay(1, 3, 2, 1 * kStep, -1, 0, nullptr, true);
    EXPECT_EQ(shown(d), "") << "no entries counted: empty";
}

TEST(Section, CheckMenuEntryChecksOneAndAnswersItsTitle) {
    Rig rig;
    COptionMenu* m = rig.panel->addOptionMenuFromSpec(-1, "a b c ", 0, 0, 1);
    EXPECT_EQ(rig.panel->checkMenuEntry(m, 1), "b");
    EXPECT_FALSE(m->getEntry(0)->isChecked());
    EXPECT_TRUE(m->getEntry(1)->isChecked());
    EXPECT_FALSE(m->getEntry(2)->isChecked());
    // An index past the end gives an empty title and still clears the earlier check mark, as the
    // next line shows.
    EXPECT_EQ(rig.panel->checkMenuEntry(m, 7), "");
    EXPECT_FALSE(m->getEntry(1)->isChecked());
}

TEST(Section, CropBitmapCopiesTheScaledPartOfABitmap) {
    Rig rig(2.f);
    // Frames of 10 pixels: red, green, blue.
    CBitmap* src = strip(20, 10, {CColor{255, 0, 0, 255}, CColor{0, 255, 0, 255}, CColor{0, 0, 255, 255}});
    // Covers exactly the second frame, so the copy must be green throughout; a crop that forgot
    // the scale would be 5 x 5.
    CBitmap* part = rig.panel->cropBitmap(src, CRect(0, 5, 5, 10));  // scaled: (0, 10) to (10, 20)
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getWidth(), 10);
    EXPECT_EQ(part->getHeight(), 10);
    EXPECT_TRUE(near(part->getPixel(5, 5), CColor{0, 255, 0, 255}));
    // The caller gets the one reference and has to release it.
    EXPECT_EQ(part->getNbReference(), 1);
    part->forget();
    // 0.2 * 2 = 0.4 pixels wide, too little for a bitmap, so null is the answer and there is
    // nothing to release.
    EXPECT_EQ(rig.panel->cropBitmap(src, CRect(0, 0, 0.2, 5)), nullptr) << "under one pixel wide";
    src->forget();
}

// Panels on the same pack picture share its captioned copy only when their captions are the same;
// each shows what drawing its own captions onto the picture gives.
TEST(Section, CaptionedPicturesAreSharedOnlyBetweenPanelsWithTheSameCaptions) {
    ASSERT_TRUE(LibraryImages::registerWithToolkit());
    // Scale index 2 matches the rig's default factor of 1.5, so the captions are drawn at the
    // picture's own scale.
    CBitmap* picture = new CBitmap(CResourceDescription(0, BitmapIds::resourceId(18, 0, 2)));
    // A precondition of the test: without a shared picture there would be no common captioned copy
    // to compare.
    ASSERT_TRUE(picture->isShared());
    // A copy drawn at run time: never shared, so always captioned afresh.
    auto* copy = new CBitmap(picture->getWidth(), picture->getHeight());
    cairo_t* cr = cairo_create(copy->getSurface());
    {
        // The inner block ends the drawing context before the cairo context under it is destroyed.
        CDrawContext context(cr);
        context.drawBitmap(picture, CRect(0, 0, picture->getWidth(), picture->getHeight()));
    }
    cairo_destroy(cr);
    // Puts a knob at knobX on the given background, lets the panel draw its captions and returns
    // the resulting background. The caller owns one reference to it.
    auto captioned = [](CBitmap* background, CCoord knobX) {
        Rig rig;
        rig.panel->setBackground(background);
        rig.panel->addKnob(301, 63, knobX, 40, 11, P::flt1_cut, 0.f);
        EXPECT_EQ(rig.panel->labelControls(), std::vector<int32_t>{P::flt1_cut});
        CBitmap* b = rig.panel->getBackground();
        // The rig releases its panel when the lambda returns, so the bitmap needs a reference of
        // its own to survive.
        b->remember();
        return b;
    };
    CBitmap* left = captioned(picture, 20);
    CBitmap* leftAgain = captioned(picture, 20);
    CBitmap* right = captioned(picture, 60);
    // Surfaces are compared, not bitmap objects, because two bitmaps may stand on one surface.
    EXPECT_EQ(left->getSurface(), leftAgain->getSurface());
    EXPECT_NE(left->getSurface(), right->getSurface());
    for (auto [shared, x] : {std::pair{left, 20.0}, std::pair{right, 60.0}}) {
        // Captions drawn afresh onto the unshared copy serve as the reference: the shared result
        // must match them pixel for pixel, with a tolerance of 0.
        CBitmap* fresh = captioned(copy, x);
        EXPECT_NE(fresh->getSurface(), shared->getSurface());
        EXPECT_EQ(mismatch(shared, fresh, 0), 0.0) << "knob at " << x;
        fresh->forget();
    }
    EXPECT_GT(mismatch(left, right, 24), 0.0) << "the captions moved with the knob";
    // Two references come from new and three from captioned(); the ones made in the loop were
    // released there.
    for (CBitmap* b : {left, leftAgain, right, copy, picture}) b->forget();
}

TEST(Section, BaseBindingOperationsDoNothing) {
    FakeEffect effect;
    effect.scale = 1.f;
    // Frame and background may both be null for a section that is not drawn.
    auto* s = new Section(&effect, 0, 0, CRect(0, 0, 10, 10), nullptr, nullptr);
    s->parameterChanged(3, 0.5f);
    s->refreshGraphics();
    EXPECT_EQ(s->reservedHook(), 0);
    // The base class leaves binding to its subclasses, so a parameter change must not send a value
    // to the effect.
    EXPECT_TRUE(effect.setParameters.empty());
    s->forget();
}
