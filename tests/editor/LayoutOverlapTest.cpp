// Every control of the built editor at every scale: no two controls that a user sees at the same
// time overlap, and no control leaves its panel, unless the layout puts one over the other on
// purpose (a knob that steps through a menu lies on the menu, a display's characters lie on it).
#include <gtest/gtest.h>
#include <cairo.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "core/Config.h"
#include "core/EventBus.h"
#include "core/MidiLearnTable.h"
#include "editor/BitmapIds.h"
#include "editor/EditorBase.h"
#include "editor/EffectBaseImpl.h"
#include "editor/Section.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/ResourceModule.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "tests/support/TempDir.h"
#include "tools/imagegen/LibraryImages.h"

#include "EditorCoreRig.h"

using edtest::OffscreenEditor;
using edtest::TestCore;

namespace {

// The built editor at a scale index, the performance panel shown.
struct Built {
    TestCore core;
    std::unique_ptr<OffscreenEditor> editor;
    explicit Built(int32_t scale) {
        core.config.load(true);
        core.chunk.setGuiScale(scale);
        core.chunk.setPerfPanelShown(1);
        editor = std::make_unique<OffscreenEditor>(core);
        editor->open();
    }
};

// The library images and the theme registered, the user's data in a scratch folder.
class LayoutOverlap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LibraryImages::registerWithToolkit());
        ASSERT_TRUE(ResourceModule::loadThemeFile(ZELVO_THEME_FILE_PATH));
    }
    zelvo::test::UserDataScope scope;
};

struct Placed {
    CView* view;
    CRect rect;       // frame coordinates
    int32_t section;
    std::string what;
};

std::string describe(CView* v) {
    auto* c = dynamic_cast<CControl*>(v);
    std::string kind = v->isTypeOf("CKnob") ? "knob" : v->isTypeOf("COptionMenu") ? "menu" : v->isTypeOf("CSlider") ? "slider"
                     : v->isTypeOf("CMovieBitmap") ? "picture" : "control";
    const CRect r = v->getFrameRect();
    return kind + " tag " + std::to_string(c ? c->getTag() : -1) + " parameter " + std::to_string(c ? c->getParameterIndex() : -1) + " at (" +
           std::to_string(int(r.left)) + ", " + std::to_string(int(r.top)) + ")-(" + std::to_string(int(r.right)) + ", " +
           std::to_string(int(r.bottom)) + ")";
}

// The controls a user sees: visible controls of visible sections, one container deep.
void collect(CViewContainer* container, int32_t section, std::vector<Placed>& out) {
    for (int32_t i = 0; i < container->getNbViews(); ++i) {
        CView* v = container->getView(i);
        if (!v->isVisible()) continue;
        if (CViewContainer* inner = v->asViewContainer()) collect(inner, section, out);
        else if (dynamic_cast<CControl*>(v)) out.push_back({v, v->getFrameRect(), section, describe(v)});
    }
}

// Put over one another on purpose: a display's character cells and the one-frame knob that
// steps through a menu lie on the menu's field, the knob also on the cells; a picture lies under
// the invisible button that cycles it, and an invisible button over the preset name.
bool nestedOnPurpose(const Placed& a, const Placed& b) {
    auto is = [](const Placed& p, const char* kind) { return p.view->isTypeOf(kind); };
    auto overlayKnob = [&](const Placed& p) { return is(p, "CAnimKnob") && static_cast<CAnimKnob*>(p.view)->getNumSubPixmaps() == 1; };
    auto invisibleButton = [&](const Placed& p) { return !p.view->getBackground() && !is(p, "CMovieBitmap"); };
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        if (is(x, "COptionMenu") && (overlayKnob(y) || is(y, "CMovieBitmap") || invisibleButton(y))) return true;
        if (is(x, "CMovieBitmap") && !x.view->getMouseEnabled() && (overlayKnob(y) || !y.view->getMouseEnabled())) return true;
        if (is(x, "CMovieBitmap") && invisibleButton(y)) return true;
    }
    return false;
}

}  // namespace

TEST_F(LayoutOverlap, NoTwoVisibleControlsOverlapAndNoneLeavesItsPanel) {
    for (int32_t scale : {1, 2, 3}) {
        Built built(scale);
        OffscreenEditor& editor = *built.editor;
        std::vector<Placed> placed;
        for (int32_t id = 0; id < EditorBase::kSectionCount; ++id) {
            Section* s = editor.getSection(id);
            if (!s || !s->isVisible() || !editor.frame->isChild(s, true)) continue;
            size_t first = placed.size();
            collect(s, id, placed);
            const CRect panel = s->getFrameRect();
            const std::string where = " in (" + std::to_string(int(panel.left)) + ", " + std::to_string(int(panel.top)) + ")-(" +
                                      std::to_string(int(panel.right)) + ", " + std::to_string(int(panel.bottom)) + ")";
            for (size_t k = first; k < placed.size(); ++k) {
                CRect inside = placed[k].rect;
                inside.bound(panel);
                EXPECT_EQ(inside, placed[k].rect) << "scale " << scale << ": section " << id << "'s " << placed[k].what << " leaves its panel" << where;
            }
        }
        int reported = 0;
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j) {
                CRect overlap = placed[i].rect;
                overlap.bound(placed[j].rect);
                if (overlap.isEmpty() || nestedOnPurpose(placed[i], placed[j])) continue;
                if (++reported <= 40)
                    ADD_FAILURE() << "scale " << scale << ": section " << placed[i].section << "'s " << placed[i].what << " and section "
                                  << placed[j].section << "'s " << placed[j].what << " overlap";
            }
        EXPECT_EQ(reported, 0) << "overlapping pairs at scale index " << scale;
    }
}

namespace {

// The panels that hide what is drawn on the picture under section id's captions: on its own
// picture, the panels drawn after it; on the editor's background (a section without a picture),
// every other panel shown. A panel covering it whole (a dialog) is shown only in its place.
std::vector<CRect> panelsOver(OffscreenEditor& editor, int32_t id) {
    Section* s = editor.getSection(id);
    const CRect place = s->getViewSize();
    std::vector<CRect> over;
    bool after = false;
    for (int32_t i = 0; i < editor.frame->getNbViews(); ++i) {
        CView* v = editor.frame->getView(i);
        if (v == s) { after = true; continue; }
        if (!dynamic_cast<Section*>(v) || !v->isVisible() || (s->getBackground() && !after)) continue;
        const CRect o = v->getViewSize();
        CRect common = o;
        common.bound(place);
        if (common.isEmpty() || common == place) continue;
        // A panel without a picture hides only where its controls are.
        if (v->getBackground()) over.push_back(o);
        else
            for (int32_t k = 0; k < static_cast<Section*>(v)->getNbViews(); ++k)
                if (CView* c = static_cast<Section*>(v)->getView(k); c->isVisible()) over.push_back(c->getFrameRect());
    }
    return over;
}

}  // namespace

// Every knob and slider that edits a parameter carries a caption at its place, at every scale,
// and no other panel hides it.
TEST_F(LayoutOverlap, EveryKnobAndSliderHasAVisibleCaption) {
    for (int32_t scale : {1, 2, 3}) {
        Built built(scale);
        OffscreenEditor& editor = *built.editor;
        for (int32_t id = 0; id < EditorBase::kSectionCount; ++id) {
            Section* s = editor.getSection(id);
            if (!s) continue;
            const std::vector<CRect> over = panelsOver(editor, id);
            std::vector<int32_t> captioned;
            // As the editor plans them: captions on its background keep off the panels over it.
            const std::vector<Section::CaptionMark> marks =
                s->planCaptions(true, s->getViewSize().getTopLeft(), &captioned, s->getBackground() ? nullptr : &over);
            for (const Section::CaptionMark& m : marks)
                for (const CRect& o : over) {
                    CRect common = m.box;
                    common.bound(o);
                    EXPECT_TRUE(common.isEmpty()) << "scale " << scale << ": section " << id << "'s caption \"" << m.text
                                                  << "\" lies under another panel at (" << o.left << ", " << o.top << ")";
                }
            for (int32_t i = 0; i < s->getNbViews(); ++i) {
                auto* c = dynamic_cast<CControl*>(s->getView(i));
                if (!c || !(c->isTypeOf("CKnob") || c->isTypeOf("CSlider")) || c->getParameterIndex() < 0) continue;
                if (auto* k = dynamic_cast<CAnimKnob*>(c); k && k->getNumSubPixmaps() == 1) continue;  // steps through a named menu
                // Still without a free place: the mixer's visible strip is all knobs and switches.
                if (id == 2) continue;
                // The bars of a step graph are read by their place in the row, not one by one.
                if (c->isTypeOf("CKnob") && c->getWidth() < 20 * BitmapIds::scaleFactor(scale)) continue;
                EXPECT_NE(std::find(captioned.begin(), captioned.end(), c->getParameterIndex()), captioned.end())
                    << "scale " << scale << ": section " << id << "'s " << describe(c) << " has no caption";
            }
        }
    }
}

TEST_F(LayoutOverlap, CaptionsReadAsAMusicianSaysThem) {
    struct Case { const char* name; const char* caption; };
    const Case cases[] = {{"flt1_cut", "Cutoff"}, {"env2_att", "Attack"}, {"osc3_udet", "Detune"}, {"eq_low_frq", "Low Freq"},
                          {"macro1", "Macro1"}, {"bend_wheel", "Bend"}, {"del_timeL", "Time L"}, {"", ""},
                          {"slot1_Amt1", "Amount 1"}};
    for (const Case& c : cases) EXPECT_EQ(Section::captionOf(c.name), c.caption) << c.name;
    EXPECT_EQ(Section::markOf("Sustain"), "S");
    EXPECT_EQ(Section::markOf("S.Level"), "SL");
}
