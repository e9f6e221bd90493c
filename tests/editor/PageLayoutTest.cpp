// Every page behind every selector, at every scale: the captions drawn on the panels keep clear of
// one another and of every control and display, nothing leaves its panel or the window, and every
// text fits the place it is drawn in. Set ZELVO_DUMP_PAGES to a folder to get each page as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "editor/BitmapIds.h"
#include "editor/EditorBase.h"
#include "editor/Section.h"
#include "editor/controls/CSymbolDisplay.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextLabel.h"
#include "platform/gui/ResourceModule.h"
#include "support/GuiTestUtil.h"
#include "tests/support/TempDir.h"
#include "tools/imagegen/LibraryImages.h"

#include "PageRig.h"

using namespace edtest;

namespace {

class PageLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LibraryImages::registerWithToolkit());
        ASSERT_TRUE(ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH));
    }
    zelvo::test::UserDataScope scope;
};

std::string str(const CRect& r) {
    return "(" + std::to_string(int(r.left)) + ", " + std::to_string(int(r.top)) + ")-(" + std::to_string(int(r.right)) + ", " +
           std::to_string(int(r.bottom)) + ")";
}

bool intersect(CRect a, const CRect& b) {
    a.bound(b);
    return !a.isEmpty();
}

bool inside(const CRect& inner, const CRect& outer) {
    CRect r = inner;
    r.bound(outer);
    return r == inner;
}

// A view a user sees, in frame coordinates.
struct Seen {
    CView* view;
    CRect rect;
    int32_t section;
    std::string what;
};

std::string describe(CView* v, const CRect& r) {
    auto* c = dynamic_cast<CControl*>(v);
    const std::string kind = v->isTypeOf("CKnob")          ? "knob"
                             : v->isTypeOf("COptionMenu")  ? "menu"
                             : v->isTypeOf("CSlider")      ? "slider"
                             : v->isTypeOf("CMovieBitmap") ? "picture"
                             : v->isTypeOf("CWaveDisplay") ? "wave display"
                             : c                           ? "control"
                                                           : "view";
    return kind + " tag " + std::to_string(c ? c->getTag() : -1) + " parameter " + std::to_string(c ? c->getParameterIndex() : -1) +
           " at " + str(r);
}

// Every visible view of a container (nested containers opened), the drag highlights left out:
// they show only while a modulation source is dragged.
void collect(CViewContainer* container, const CPoint& origin, int32_t section, std::vector<Seen>& out) {
    for (int32_t i = 0; i < container->getNbViews(); ++i) {
        CView* v = container->getView(i);
        if (!v->isVisible() || v->isTypeOf("HighlightView")) continue;
        CRect r = v->getViewSize();
        r.offset(origin.x, origin.y);
        if (CViewContainer* inner = v->asViewContainer()) {
            out.push_back({v, r, section, "container at " + str(r)});
            collect(inner, r.getTopLeft(), section, out);
        } else {
            out.push_back({v, r, section, describe(v, r)});
        }
    }
}

// The sections a user sees: synthesizer panels shown in the frame (the browser and the dialogs
// are closed here).
std::vector<Section*> shownPanels(OffscreenEditor& editor) {
    std::vector<Section*> out;
    for (int32_t id = 0; id < EditorBase::kSectionCount; ++id) {
        Section* s = editor.getSection(id);
        if (s && s->isVisible() && editor.frame->isChild(s) && id < 34) out.push_back(s);
    }
    return out;
}

// Every caption drawn, in frame coordinates, with the section it belongs to.
struct Caption {
    Section::CaptionMark mark;
    int32_t section;
};
std::vector<Caption> captionsOf(OffscreenEditor& editor) {
    std::vector<Caption> out;
    for (Section* s : shownPanels(editor)) {
        const CRect place = s->getViewSize();
        std::vector<Section::CaptionMark> marks;
        if (s->getBackground()) marks = s->planCaptions(true, place.getTopLeft(), nullptr);
        else {
            const std::vector<CRect> covered = editor.captionCover(s, editor.frame);
            marks = s->planCaptions(true, place.getTopLeft(), nullptr, &covered);
        }
        for (const auto& m : marks)
            if (!m.groove) out.push_back({m, s->getSectionId()});
    }
    return out;
}

CCoord textWidth(const std::string& text, CFontDesc* font) {
    return CDrawContext::measureString(font, text);
}

// Runs check on every page at every scale, with the page's name for messages.
template <class Check>
void everyPageAndScale(Check check, int32_t theme = 0) {
    for (int32_t scale : {1, 2, 3})
        for (const PageChoice& page : everyPage()) {
            PagedEditor built(scale, theme, page);
            const std::string where = std::string(page.name) + " at scale index " + std::to_string(scale);
            if (const char* dump = std::getenv("ZELVO_DUMP_PAGES"))
                built.editor->frame->renderToPng(std::string(dump) + "/" + page.name + "_s" + std::to_string(scale) + "_t" +
                                                 std::to_string(theme) + ".png");
            check(*built.editor, where);
        }
}

}  // namespace

TEST_F(PageLayout, NoCaptionTouchesAnotherCaptionAControlOrADisplay) {
    everyPageAndScale([](OffscreenEditor& editor, const std::string& where) {
        const std::vector<Caption> captions = captionsOf(editor);
        std::vector<Seen> seen;
        for (Section* s : shownPanels(editor)) collect(s, s->getViewSize().getTopLeft(), s->getSectionId(), seen);
        int reported = 0;
        for (size_t i = 0; i < captions.size(); ++i) {
            const Caption& a = captions[i];
            for (size_t j = i + 1; j < captions.size(); ++j)
                if (intersect(a.mark.box, captions[j].mark.box) && ++reported <= 20)
                    ADD_FAILURE() << where << ": caption \"" << a.mark.text << "\" " << str(a.mark.box) << " and \"" << captions[j].mark.text
                                  << "\" " << str(captions[j].mark.box) << " overlap";
            for (const Seen& v : seen)
                if (!v.view->asViewContainer() && intersect(a.mark.box, v.rect) && ++reported <= 20)
                    ADD_FAILURE() << where << ": caption \"" << a.mark.text << "\" " << str(a.mark.box) << " of section " << a.section
                                  << " lies on section " << v.section << "'s " << v.what;
        }
        EXPECT_EQ(reported, 0) << where;
    });
}

namespace {

// Put over one another on purpose: a display's character cells and the one-frame knob that
// steps through a menu lie on the menu's field, the knob also on the cells; a picture lies under
// the invisible button that cycles it, and an invisible button over the preset name.
bool nestedOnPurpose(const Seen& a, const Seen& b) {
    auto is = [](const Seen& p, const char* kind) { return p.view->isTypeOf(kind); };
    auto overlayKnob = [&](const Seen& p) { return is(p, "CAnimKnob") && static_cast<CAnimKnob*>(p.view)->getNumSubPixmaps() == 1; };
    auto invisibleButton = [&](const Seen& p) { return !p.view->getBackground() && !is(p, "CMovieBitmap"); };
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        if (is(x, "COptionMenu") && (overlayKnob(y) || is(y, "CMovieBitmap") || invisibleButton(y))) return true;
        if (is(x, "CMovieBitmap") && !x.view->getMouseEnabled() && (overlayKnob(y) || !y.view->getMouseEnabled())) return true;
        if (is(x, "CMovieBitmap") && invisibleButton(y)) return true;
        // A step of a step modulator: its frame light (a picture that takes no clicks), its two
        // bars and the one-frame drag area over them make one cell.
        if (x.section == y.section && overlayKnob(x) && x.view->getViewSize().getWidth() < 20 * 2 && is(y, "CKnob")) return true;
        if (x.section == y.section && is(x, "CMovieBitmap") && !x.view->getMouseEnabled() && is(y, "CKnob")) return true;
    }
    return false;
}

}  // namespace

// What the layout test checks on the default pages, on every page: no two controls a user sees
// at once overlap, unless one lies on the other on purpose.
TEST_F(PageLayout, NoTwoVisibleControlsOverlap) {
    everyPageAndScale([](OffscreenEditor& editor, const std::string& where) {
        std::vector<Seen> seen;
        for (Section* s : shownPanels(editor)) collect(s, s->getViewSize().getTopLeft(), s->getSectionId(), seen);
        std::vector<Seen> controls;
        for (const Seen& v : seen)
            if (dynamic_cast<CControl*>(v.view)) controls.push_back(v);
        int reported = 0;
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                if (intersect(controls[i].rect, controls[j].rect) && !nestedOnPurpose(controls[i], controls[j]) && ++reported <= 20)
                    ADD_FAILURE() << where << ": section " << controls[i].section << "'s " << controls[i].what << " and section "
                                  << controls[j].section << "'s " << controls[j].what << " overlap";
        EXPECT_EQ(reported, 0) << where;
    });
}

TEST_F(PageLayout, NothingLeavesItsPanelOrTheWindow) {
    everyPageAndScale([](OffscreenEditor& editor, const std::string& where) {
        const CRect window = editor.frame->getViewSize();
        int reported = 0;
        for (Section* s : shownPanels(editor)) {
            const CRect panel = s->getViewSize();
            if (!inside(panel, window) && ++reported <= 20) ADD_FAILURE() << where << ": section " << s->getSectionId() << " leaves the window";
            std::vector<Seen> seen;
            collect(s, panel.getTopLeft(), s->getSectionId(), seen);
            for (const Seen& v : seen)
                if (!inside(v.rect, panel) && ++reported <= 20)
                    ADD_FAILURE() << where << ": section " << v.section << "'s " << v.what << " leaves its panel " << str(panel);
        }
        for (const Caption& c : captionsOf(editor))
            if (!inside(c.mark.box, editor.getSection(c.section)->getViewSize()) && ++reported <= 20)
                ADD_FAILURE() << where << ": caption \"" << c.mark.text << "\" leaves section " << c.section;
        EXPECT_EQ(reported, 0) << where;
    });
}

TEST_F(PageLayout, EveryTextFitsItsFrame) {
    everyPageAndScale([](OffscreenEditor& editor, const std::string& where) {
        int reported = 0;
        // Captions: the whole text within its box (the box clips it).
        for (const Caption& c : captionsOf(editor)) {
            CFontDesc font("Arial", c.mark.fontSize);
            if (textWidth(c.mark.text, &font) > c.mark.box.getWidth() && ++reported <= 20)
                ADD_FAILURE() << where << ": caption \"" << c.mark.text << "\" is wider than its box " << str(c.mark.box);
        }
        for (Section* s : shownPanels(editor)) {
            std::vector<Seen> seen;
            collect(s, s->getViewSize().getTopLeft(), s->getSectionId(), seen);
            // Labels, buttons and menus that draw their own text, on one line.
            for (const Seen& v : seen) {
                auto* label = dynamic_cast<CTextLabel*>(v.view);
                if (!label || !label->isTextVisible() || label->getText().empty() || (label->getStyle() & (kNoTextStyle | kNoDrawStyle | kWordWrapStyle)))
                    continue;
                CFontDesc fallback("Arial", 12);
                if (textWidth(label->getText(), label->getFont() ? label->getFont() : &fallback) > v.rect.getWidth() && ++reported <= 20)
                    ADD_FAILURE() << where << ": \"" << label->getText() << "\" is wider than section " << v.section << "'s " << v.what;
            }
            // Character displays: a display on a field (a menu, the knob that steps it) lies
            // wholly on it; one on no field is framed by its own dark cells.
            for (int32_t tag = 0; tag < 128; ++tag) {
                CSymbolDisplay* d = s->getSymbolDisplay(tag);
                if (!d || d->getCellCount() < 1 || !d->getCell(0)->isVisible()) continue;
                CRect cells = d->getCell(0)->getViewSize();
                for (int32_t i = 1; i < d->getCellCount(); ++i) cells.unite(d->getCell(i)->getViewSize());
                bool touched = false, framed = false;
                for (int32_t i = 0; i < s->getNbViews() && !framed; ++i) {
                    CView* v = s->getView(i);
                    if (!v->isVisible() || !(v->isTypeOf("COptionMenu") || v->isTypeOf("CKnob")) || !intersect(cells, v->getViewSize())) continue;
                    touched = true;
                    framed = inside(cells, v->getViewSize());
                }
                if (touched && !framed && ++reported <= 20)
                    ADD_FAILURE() << where << ": section " << s->getSectionId() << "'s display " << tag << " (\"" << d->getText() << "\") at "
                                  << str(cells) << " lies partly outside its field";
            }
        }
        EXPECT_EQ(reported, 0) << where;
    });
}

// The pages whose layout was mended, whole, against golden images at 100 %: the arpeggiator and
// step modulator, both LFO pages in the light theme, and a matrix page; the mixer strip shows on
// each. Set ZELVO_REGENERATE_GOLDEN=1 to rewrite them after an intended change, and look at them.
TEST_F(PageLayout, MendedPagesMatchTheirGoldenImages) {
    struct Case { size_t page; int32_t theme; };
    for (const Case c : {Case{5, 0}, Case{2, 3}, Case{6, 0}}) {
        const PageChoice& page = everyPage()[c.page];
        PagedEditor built(1, c.theme, page, true, true);
        const std::string golden = std::string(ZELVO_TEST_DATA) + "/gui/page_" + page.name + "_t" + std::to_string(c.theme) + ".png";
        if (guitest::regenerateGolden()) {
            EXPECT_TRUE(built.editor->frame->renderToPng(golden));
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing; run with ZELVO_REGENERATE_GOLDEN=1";
        CBitmap* want = CBitmap::fromPngFile(golden);
        ASSERT_NE(want, nullptr);
        CBitmap* got = built.editor->frame->renderToBitmap();
        // Font rasterising may differ by a few levels between machines; a moved control or caption does not.
        EXPECT_LT(guitest::mismatch(got, want, 24), 0.003) << golden;
        got->forget();
        want->forget();
    }
}
