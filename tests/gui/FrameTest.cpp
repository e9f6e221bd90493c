#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "support/GuiTestUtil.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/CSplitView.h"
#include "platform/gui/CVSTGUITimer.h"
#include "platform/gui/IMouseObserver.h"

using namespace guitest;

namespace {
// Counts its draws, to tell a skipped frame redraw from a real one.
struct CountingView : CView {
    using CView::CView;
    int draws = 0;
    void draw(CDrawContext* c) override { ++draws; CView::draw(c); }
};
}

TEST(Frame, DrawIsSkippedWhileAnotherThreadHoldsTheLockAndReentersOnTheHolder) {
    auto* frame = new CFrame(CRect(0, 0, 40, 30));
    auto* v = new CountingView(CRect(0, 0, 40, 30));
    frame->addView(v);
    CBitmap target(40, 30);
    cairo_t* cr = cairo_create(target.getSurface());
    auto* context = new CDrawContext(cr);
    CDrawContext& ctx = *context;

    std::atomic<bool> held{false}, release{false};
    std::thread rebuild([&] {
        frame->getLock()->lock();
        held = true;
        while (!release) std::this_thread::yield();
        frame->getLock()->unlock();
    });
    while (!held) std::this_thread::yield();
    EXPECT_FALSE(frame->drawFrame(&ctx, CRect(0, 0, 40, 30)));
    EXPECT_EQ(v->draws, 0);
    release = true;
    rebuild.join();

    // The rebuilding thread itself draws through its own lock.
    frame->getLock()->lock();
    EXPECT_TRUE(frame->drawFrame(&ctx, CRect(0, 0, 40, 30)));
    frame->getLock()->unlock();
    EXPECT_EQ(v->draws, 1);

    EXPECT_FALSE(frame->drawFrame(&ctx, CRect(5, 5, 5, 20))) << "no width";
    EXPECT_FALSE(frame->drawFrame(nullptr, CRect(0, 0, 40, 30)));
    delete context;
    cairo_destroy(cr);
    frame->forget();
}

TEST(Frame, DirtyViewsAreCollectedAtIdle) {
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    auto* c = new CViewContainer(CRect(10, 10, 60, 60));
    auto* v = new CView(CRect(5, 5, 15, 15));
    c->addView(v);
    frame->addView(c);
    frame->takeInvalidRegion();
    v->setDirty(true);
    frame->idle();
    CRect r = frame->takeInvalidRegion();
    EXPECT_EQ(r, CRect(15, 15, 25, 25)) << "the child's rectangle in frame coordinates";
    EXPECT_FALSE(v->isDirty());
    frame->forget();
}

namespace {
struct Observer : IMouseObserver {
    bool takeDown = false;
    std::vector<std::string> log;
    void onMouseEntered(CView* v, CFrame*) override { log.push_back("enter"); }
    void onMouseExited(CView* v, CFrame*) override { log.push_back("exit"); }
    CMouseEventResult onMouseDown(CFrame*, const CPoint&, const CButtonState&) override {
        log.push_back("down");
        return takeDown ? kMouseEventHandled : kMouseEventNotHandled;
    }
};
}

TEST(Frame, MouseObserversSeeEventsFirstAndCanTakeThem) {
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    Recorder rec;
    auto* knob = new CKnob(CRect(10, 10, 40, 40), &rec, 1);
    knob->setValue(0.3f);
    frame->addView(knob);
    Observer obs;
    frame->registerMouseObserver(&obs);
    CPoint p(20, 20);
    frame->onMouseMoved(p, CButtonState());
    EXPECT_EQ(obs.log, (std::vector<std::string>{"enter"}));
    obs.takeDown = true;
    frame->onMouseDown(p, CButtonState(kLButton | kDoubleClick));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.3f) << "the observer took the press";
    obs.takeDown = false;
    frame->onMouseDown(p, CButtonState(kLButton | kDoubleClick));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f) << "now the knob reset itself";
    CPoint out(90, 90);
    frame->onMouseMoved(out, CButtonState());
    EXPECT_EQ(obs.log.back(), "exit");
    frame->unregisterMouseObserver(&obs);
    EXPECT_EQ(frame->getMouseObserverCount(), 0u);
    frame->forget();
}

TEST(Frame, KeysGoToTheFocusViewThenItsParentsAndTabMovesFocus) {
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    auto* a = new CKnob(CRect(0, 0, 20, 20), nullptr, 1);
    auto* b = new CKnob(CRect(30, 0, 50, 20), nullptr, 2);
    frame->addView(a);
    frame->addView(b);
    VstKeyCode tab{0, VKEY_TAB, 0};
    EXPECT_EQ(frame->onKeyDown(tab), 1);
    EXPECT_EQ(frame->getFocusView(), a);
    EXPECT_EQ(frame->onKeyDown(tab), 1);
    EXPECT_EQ(frame->getFocusView(), b);
    VstKeyCode up{0, VKEY_UP, 0};
    float before = b->getValue();
    EXPECT_EQ(frame->onKeyDown(up), 1);
    EXPECT_GT(b->getValue(), before);
    VstKeyCode x{'x', 0, 0};
    EXPECT_EQ(frame->onKeyDown(x), -1) << "nobody took it";
    frame->forget();
}

// Children side by side from the left edge; a pane taken out lives on, and the frame forgets the
// focus of a view inside it.
TEST(SplitView, LaysChildrenSideBySideAndAPaneTakenOutLosesTheFocus) {
    auto* frame = new CFrame(CRect(0, 0, 300, 100));
    auto* split = new CSplitView(CRect(10, 10, 210, 90), 0);
    frame->addView(split);
    auto* first = new CKnob(CRect(6, 2, 206, 80), nullptr, 1);
    split->addView(first);
    EXPECT_EQ(first->getViewSize(), CRect(0, 2, 200, 80)) << "from the left edge, its height kept";
    auto* pane = new CViewContainer(CRect(0, 0, 60, 80));
    auto* box = new CViewContainer(CRect(0, 0, 60, 40));  // the focused view is two levels down
    auto* inner = new CKnob(CRect(5, 5, 25, 25), nullptr, 2);
    box->addView(inner);
    pane->addView(box);
    split->addView(pane);
    split->changeViewWidth(first, -62);
    EXPECT_EQ(first->getViewSize().right, 138);
    EXPECT_EQ(pane->getViewSize(), CRect(138, 0, 198, 80));
    split->setViewSize(CRect(10, 10, 230, 90));
    EXPECT_EQ(first->getViewSize().right, 158) << "the first view takes a change of the split view's width";
    EXPECT_EQ(pane->getViewSize().left, 158);

    frame->setFocusView(inner);
    ASSERT_EQ(frame->getFocusView(), inner);
    EXPECT_TRUE(split->removeView(pane, false));
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(pane->getParentView(), nullptr);
    EXPECT_EQ(pane->getNbViews(), 1) << "taken out, not destroyed";
    pane->forget();
    frame->forget();
}

TEST(Frame, ModalViewTakesEveryClick) {
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    Recorder below, inside;
    auto* k = new CKnob(CRect(0, 0, 100, 100), &below, 1);
    frame->addView(k);
    auto* dialog = new CViewContainer(CRect(20, 20, 80, 80));
    auto* k2 = new CKnob(CRect(10, 10, 30, 30), &inside, 2);
    dialog->addView(k2);
    frame->setModalView(dialog);
    CPoint outside(5, 5), onK2(35, 35);
    frame->onMouseDown(outside, CButtonState(kLButton | kDoubleClick));
    frame->onMouseDown(onK2, CButtonState(kLButton | kDoubleClick));
    EXPECT_EQ(below.count("change"), 0);
    EXPECT_EQ(inside.count("change"), 1);
    frame->setModalView(nullptr);
    EXPECT_EQ(frame->getNbViews(), 1);
    frame->forget();
}

TEST(Timer, FiresOnTheTestClockAndStops) {
    int64_t now = 1000;
    CVSTGUITimer::setTestClock(&now);
    int fired = 0;
    auto* t = new CVSTGUITimer([&](CVSTGUITimer* self) { if (++fired == 2) self->stop(); }, 50);
    now += 49;
    EXPECT_EQ(CVSTGUITimer::fireDue(), 0);
    now += 1;
    EXPECT_EQ(CVSTGUITimer::fireDue(), 1);
    now += 50;
    CVSTGUITimer::fireDue();
    now += 50;
    CVSTGUITimer::fireDue();
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(t->isRunning());
    t->forget();
    CVSTGUITimer::setTestClock(nullptr);
}

TEST(OffscreenFrame, RendersAtItsPixelSizeAndShowsTheFrameOfTheValue) {
    auto* frame = new CFrame(CRect(0, 0, 60, 20));
    CBitmap* s = strip(10, 10, {CColor{255, 0, 0, 255}, CColor{0, 255, 0, 255}, CColor{0, 0, 255, 255}});
    auto* m = new CMovieBitmap(CRect(5, 5, 15, 15), nullptr, 0, 3, 10, s);
    frame->addView(m);
    m->setValue(0.5f);
    EXPECT_TRUE(near(pixelAt(frame, 10, 10), CColor{0, 255, 0, 255}));
    m->setValue(1.0f);
    EXPECT_TRUE(near(pixelAt(frame, 10, 10), CColor{0, 0, 255, 255}));
    m->setValue(7.0f);
    EXPECT_TRUE(near(pixelAt(frame, 10, 10), CColor{0, 0, 255, 255})) << "values past the range stay on the last frame";
    CBitmap* all = frame->renderToBitmap();
    EXPECT_EQ(all->getWidth(), 60);
    EXPECT_EQ(all->getHeight(), 20);
    all->forget();
    s->forget();
    frame->forget();
}

#include "platform/gui/Animator.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/CTextLabel.h"

TEST(Animator, FadesToTheTargetAndEndsOnce) {
    auto* v = new CView(CRect(0, 0, 10, 10));
    int done = 0;
    Animator::instance().addAlphaAnimation(v, 0.f, 100, [&](CView*) { ++done; });
    Animator::instance().tick(50);
    EXPECT_NEAR(v->getAlphaValue(), 0.5f, 1e-6);
    Animator::instance().tick(60);
    EXPECT_FLOAT_EQ(v->getAlphaValue(), 0.f);
    Animator::instance().tick(60);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Animator::instance().running(), 0u);
    v->forget();
}

// An animation lasts no longer than its view's place in the frame: a frame that goes (an editor closed
// by its host) ends the animations of its views and of the views inside them, which are then freed;
// taking a view out of its parent ends its own. Nothing of them steps afterwards.
TEST(Animator, AViewLeavingItsFrameEndsItsAnimations) {
    struct Counted : CViewContainer {
        int* alive;
        Counted(int* a) : CViewContainer(CRect(0, 0, 40, 40)), alive(a) { ++*alive; }
        ~Counted() override { --*alive; }
    };
    int alive = 0, steps = 0;
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    auto* section = new Counted(&alive);
    auto* inner = new Counted(&alive);
    auto* moved = new Counted(&alive);
    section->addView(inner);
    frame->addView(section);
    frame->addView(moved);
    const auto step = [&](CView*, float) { ++steps; };
    Animator::instance().addAnimation(section, "dots", 100000, step);
    Animator::instance().addAnimation(inner, "dots", 100000, step);
    Animator::instance().addAnimation(moved, "dots", 100000, step);
    Animator::instance().tick(16);
    EXPECT_EQ(steps, 3);

    moved->remember();
    frame->removeView(moved, true);
    EXPECT_EQ(Animator::instance().running(), 2u) << "the view taken out still animates";
    frame->forget();
    EXPECT_EQ(Animator::instance().running(), 0u) << "an animation of the closed frame goes on";
    EXPECT_EQ(alive, 1) << "a view of the closed frame lives on";
    Animator::instance().tick(16);
    EXPECT_EQ(steps, 3);
    moved->forget();
    EXPECT_EQ(alive, 0);
}

// A step may end its own animation or another one, or start one, as a box does that closes when its
// work ends: the tick runs every other animation once and frees each ended one after its steps.
TEST(Animator, AStepMayEndAndStartAnimations) {
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    auto* a = new CView(CRect(0, 0, 10, 10));
    auto* b = new CView(CRect(10, 0, 20, 10));
    auto* c = new CView(CRect(20, 0, 30, 10));
    frame->addView(a);
    frame->addView(b);
    frame->addView(c);
    int aSteps = 0, bSteps = 0, cSteps = 0, cDone = 0;
    Animator& animator = Animator::instance();
    animator.addAnimation(a, "run", 1000, [&](CView*, float) {
        ++aSteps;
        animator.removeAnimations(a);                                                  // its own
        frame->removeView(b, true);                                                    // another, with its view
        animator.addAnimation(c, "fade", 32, [&](CView*, float) { ++cSteps; }, [&](CView*) { ++cDone; });
        animator.addAnimation(a, "run", 1000, [&](CView*, float) { ++aSteps; });        // its own again
    });
    animator.addAnimation(b, "run", 1000, [&](CView*, float) { ++bSteps; });
    animator.tick(16);
    EXPECT_EQ(aSteps, 1);
    EXPECT_EQ(bSteps, 0) << "a view taken out in the same tick stepped";
    EXPECT_EQ(cSteps, 0);
    EXPECT_EQ(animator.running(), 2u);
    animator.tick(16);
    animator.tick(16);
    EXPECT_EQ(aSteps, 3);
    EXPECT_EQ(cSteps, 2);
    EXPECT_EQ(cDone, 1);
    EXPECT_EQ(animator.running(), 1u);
    frame->forget();
    EXPECT_EQ(animator.running(), 0u);
}

TEST(FileSelector, TestsReplaceTheDialog) {
    CNewFileSelector::setRunner([](const CNewFileSelector& s) {
        EXPECT_EQ(s.getStyle(), CNewFileSelector::kSelectSaveFile);
        EXPECT_EQ(s.getDefaultSaveName(), "bank.zvk");
        return std::vector<std::string>{"/tmp/out/bank.zvk"};
    });
    CNewFileSelector* sel = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    sel->setDefaultSaveName("bank.zvk");
    ASSERT_TRUE(sel->runModal());
    EXPECT_STREQ(sel->getSelectedFile(0), "/tmp/out/bank.zvk");
    EXPECT_EQ(sel->getSelectedFile(1), nullptr);
    sel->forget();
    CNewFileSelector::setRunner([](const CNewFileSelector&) { return std::vector<std::string>{}; });
    CNewFileSelector* cancelled = CNewFileSelector::create(nullptr);
    EXPECT_FALSE(cancelled->runModal());
    cancelled->forget();
    CNewFileSelector::setRunner(nullptr);
}

TEST(TextLabel, HiddenTextKeepsBackgroundAndFrame) {
    auto* frame = new CFrame(CRect(0, 0, 80, 20));
    auto* l = new CTextLabel(CRect(0, 0, 80, 20), "MMMMMMMM");
    l->setBackColor(CColor{0, 0, 0, 255});
    l->setFontColor(CColor{255, 255, 255, 255});
    l->setStyle(kNoFrame);
    frame->addView(l);
    auto brightest = [&] {
        CBitmap* b = frame->renderToBitmap();
        int best = 0;
        for (int x = 0; x < 80; ++x)
            for (int y = 0; y < 20; ++y) best = std::max<int>(best, b->getPixel(x, y).red);
        b->forget();
        return best;
    };
    EXPECT_GT(brightest(), 200);
    l->setTextVisible(false);
    EXPECT_LT(brightest(), 10);
    frame->forget();
}

// A wrapping label too short for its paragraphs keeps each on lines of its own, as a box that names many
// presets, gives the cause and then says what became of them: the long list is cut (its last line shown
// ending in the ellipsis), the sentences after it are still read, each on its line.
TEST(TextLabel, ParagraphsTooTallForTheLabelKeepTheirLines) {
    CFontDesc font("Arial", 12);
    constexpr CCoord kWidth = 200;
    struct Band {
        int top, bottom, right;
    };
    // The lines of ink the label shows: their rows and where their ink ends on the right.
    auto bands = [&](CCoord height, const std::string& text) {
        auto* frame = new CFrame(CRect(0, 0, kWidth, height));
        auto* l = new CTextLabel(CRect(0, 0, kWidth, height), text, nullptr, kNoFrame | kWordWrapStyle);
        l->setHoriAlign(kLeftText);
        l->setBackColor(CColor{0, 0, 0, 255});
        l->setFontColor(CColor{255, 255, 255, 255});
        l->setFont(&font);
        frame->addView(l);
        CBitmap* b = frame->renderToBitmap();
        std::vector<Band> found;
        bool inBand = false;
        for (int y = 0; y < int(height); ++y) {
            int right = -1;
            for (int x = 0; x < int(kWidth); ++x)
                if (b->getPixel(x, y).red > 60) right = x;
            if (right >= 0 && !inBand) found.push_back({y, y, right});
            if (right >= 0) {
                found.back().bottom = y;
                found.back().right = std::max(found.back().right, right);
            }
            inBand = right >= 0;
        }
        b->forget();
        frame->forget();
        return found;
    };
    // Words without descenders, so that the lines' ink never touches.
    const std::vector<Band> two = bands(200, "Bravo\nCharlie");
    ASSERT_EQ(two.size(), 2u);
    const int pitch = two[1].top - two[0].top;
    ASSERT_GT(pitch, 5);
    std::string names;
    for (const char* name : {"Bravo", "Charlie", "Delta", "Echo", "Hotel", "Kilo", "Lima", "Mike", "Oscar", "Romeo",
                             "Sierra", "Tango", "Victor", "Zulu", "Alfa", "India", "Nectar", "Umbrella"})
        names += std::string(names.empty() ? "" : ", ") + "'" + name + "'";
    ASSERT_GT(bands(400, names).size(), 3u) << "the list is too short to be cut";
    const std::vector<Band> shown = bands(CCoord(pitch * 4.5), "Failed to delete 18 presets: " + names + "\nThe disk is locked.\nAll were kept.");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_GT(shown[0].right, kWidth * 0.7) << "the list's first line";
    // The cause and the last sentence on lines of their own, ending well before the label's right side.
    EXPECT_LT(shown[2].right, kWidth * 0.7) << "the cause runs on";
    EXPECT_LT(shown[3].right, kWidth * 0.6) << "the last sentence runs on";
}

// A wrapping label shows only the lines that fit whole: a label one and a half lines high shows
// its first line and nothing of the second, however much text follows.
TEST(TextLabel, WrappedTextShowsWholeLinesOnly) {
    CFontDesc font("Arial", 12);
    auto inkRows = [&](CCoord height, const std::string& text) {
        auto* frame = new CFrame(CRect(0, 0, 120, height));
        auto* l = new CTextLabel(CRect(0, 0, 120, height), text, nullptr, kNoFrame | kWordWrapStyle);
        l->setHoriAlign(kLeftText);
        l->setBackColor(CColor{0, 0, 0, 255});
        l->setFontColor(CColor{255, 255, 255, 255});
        l->setFont(&font);
        frame->addView(l);
        CBitmap* b = frame->renderToBitmap();
        std::vector<bool> rows(size_t(height), false);
        for (int y = 0; y < int(height); ++y)
            for (int x = 0; x < 120; ++x) rows[size_t(y)] = rows[size_t(y)] || b->getPixel(x, y).red > 60;
        b->forget();
        frame->forget();
        return rows;
    };
    // One long paragraph, and short ones (a paragraph keeps a line of its own otherwise).
    const std::string texts[] = {"Macro 1 opens the filter. Macro 2 adds drive. Macro 3 slows the sweep. Macro 4 widens it.",
                                 "Macro 1 opens\nMacro 2 drives\nMacro 3 slows"};
    // Where one line's ink ends, from a label tall enough for all of it.
    const std::vector<bool> tall = inkRows(200, "Macro 1 opens");
    int lineBottom = 0;
    for (int y = 0; y < 200; ++y)
        if (tall[size_t(y)]) lineBottom = y + 1;
    ASSERT_GT(lineBottom, 5);
    const CCoord height = std::ceil(lineBottom * 1.6);
    for (const std::string& text : texts) {
        const std::vector<bool> shown = inkRows(height, text);
        EXPECT_TRUE(std::find(shown.begin(), shown.begin() + lineBottom, true) != shown.begin() + lineBottom) << text;
        for (int y = lineBottom + 1; y < int(height); ++y) EXPECT_FALSE(shown[size_t(y)]) << "row " << y << " holds part of a cut line: " << text;
    }
}

#include "platform/gui/CFontDesc.h"

TEST(Fonts, ArialIsServedByItsMetricTwin) {
    CFontDesc arial("Arial", 12), liberation("Liberation Sans", 12);
    EXPECT_EQ(arial.resolvedFamily(), "Liberation Sans");
    CBitmap scratch(10, 10);
    cairo_t* cr = cairo_create(scratch.getSurface());
    {
        CDrawContext ctx(cr);
        ctx.setFont(&arial);
        CCoord a = ctx.getStringWidth("Workspace is locked");
        ctx.setFont(&liberation);
        EXPECT_EQ(a, ctx.getStringWidth("Workspace is locked"));
        EXPECT_GT(a, 50);
    }
    cairo_destroy(cr);
}

#include "platform/gui/CVuMeter.h"

TEST(VuMeter, LightsTheShareOfLedsTheLevelReachesAndFallsByTheStep) {
    auto* frame = new CFrame(CRect(0, 0, 10, 40));
    // One bitmap of two frames: off (red) above on (green).
    CBitmap* leds = strip(10, 40, {CColor{255, 0, 0, 255}, CColor{0, 255, 0, 255}});
    auto* vu = new CVuMeter(CRect(0, 0, 10, 40), leds, leds, 4);
    vu->setDecreaseStepValue(0.25f);
    frame->addView(vu);
    vu->setValue(0.5f);
    EXPECT_TRUE(near(pixelAt(frame, 5, 35), CColor{0, 255, 0, 255})) << "bottom half lit";
    EXPECT_TRUE(near(pixelAt(frame, 5, 5), CColor{255, 0, 0, 255})) << "top half off";
    vu->setValue(0.f);
    EXPECT_FLOAT_EQ(vu->getValue(), 0.25f) << "falls by one step per update";
    vu->setValue(0.f);
    EXPECT_FLOAT_EQ(vu->getValue(), 0.f);
    EXPECT_TRUE(near(pixelAt(frame, 5, 35), CColor{255, 0, 0, 255}));
    leds->forget();
    frame->forget();
}

#include <pango/pangocairo.h>

namespace {
// The label's own layout and its search for the lines a paragraph may keep.
struct LimitProbe : CTextLabel {
    using CTextLabel::CTextLabel;
    using CTextLabel::paragraphLineLimit;
    using CTextLabel::wrappedLayout;
};
}  // namespace

// The most lines each paragraph keeps is found by halving: that finds what a scan from the most lines
// down finds only while fewer lines never make the text taller. Both, for every height of the label,
// over texts of long and short paragraphs, words wider than the label, and glyphs from other fonts
// (taller lines), in the box's font at 100 % and 200 %. (Checked once on 14,400 random texts and sizes.)
TEST(TextLabel, HalvingFindsTheLinesTheScanFromTheTopFinds) {
    std::string names;
    for (int i = 0; i < 24; ++i) names += std::string(i ? ", '" : "'") + "Preset " + std::to_string(i) + "'";
    const std::string texts[] = {
        "Failed to delete 24 presets: " + names + "\nCannot move to the trash: Read-only file system\nThey were not deleted.",
        "Wörter 漢字の名前 🎹 und Namen, " + names + "\r\nOne\nSupercalifragilisticexpialidociousAndThenSome " + names + "\n\nend",
        "a\nb\nc\n" + names + "\n" + names.substr(0, 60) + "\nΩ — x",
    };
    CBitmap scratch(10, 10);
    cairo_t* cr = cairo_create(scratch.getSurface());
    int cut = 0;
    for (double size : {12.0, 24.0})
        for (CCoord width : {120.0, 390.0})
            for (const std::string& text : texts) {
                CFontDesc font("Arial", size);
                LimitProbe label(CRect(0, 0, width, 10), text, nullptr, kWordWrapStyle);
                label.setFont(&font);
                PangoLayout* layout = label.wrappedLayout(cr, text, width);
                const int allLines = pango_layout_get_line_count(layout);
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
                std::vector<int> heights(size_t(allLines), 0);
                for (int lines = 1; lines < allLines; ++lines) {
                    int w = 0;
                    pango_layout_set_height(layout, -lines);
                    pango_layout_get_pixel_size(layout, &w, &heights[size_t(lines)]);
                    EXPECT_GE(heights[size_t(lines)], heights[size_t(lines) - 1]) << lines << " lines, width " << width << ", " << text;
                }
                // The answer changes only where a height of the text meets the label's: each side of each.
                std::vector<CCoord> labelHeights{1};
                for (int lines = 1; lines < allLines; ++lines)
                    for (int off : {-1, 0, 1}) labelHeights.push_back(heights[size_t(lines)] + off);
                for (CCoord height : labelHeights) {
                    int scanned = 0;
                    for (int lines = allLines - 1; lines >= 1 && !scanned; --lines)
                        if (heights[size_t(lines)] <= height) scanned = lines;
                    EXPECT_EQ(LimitProbe::paragraphLineLimit(layout, allLines - 1, height), scanned)
                        << "height " << height << ", width " << width << ", " << text;
                    cut += scanned > 0;
                }
                g_object_unref(layout);
            }
    cairo_destroy(cr);
    EXPECT_GT(cut, 50) << "too few texts were cut to show anything";
}
