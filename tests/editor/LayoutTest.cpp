// The panel layout: every section's place and size at the three scales with and without the
// performance panel, who adds it to the frame, and the order of creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "FakeEffect.h"
#include "editor/PanelLayout.h"
#include "editor/Section.h"
#include "platform/gui/CFrame.h"

using namespace edtest;

namespace {

// The layout as the design gives it, at scale 1 before the offset: w = 0 means sized by the
// background bitmap, w = -1 the whole editor.
struct Figure { int id, bitmap, x, y, w, h; bool addedByFactory; };
const Figure kFigures[] = {
    {0, -1, 6, 6, 900, 38, true},       {1, -1, 17, 53, 226, 19, false},   {2, -1, 253, 47, 259, 65, false},
    {3, 2, 11, 72, 0, 0, false},        {4, 3, 11, 72, 0, 0, false},       {5, 4, 11, 72, 0, 0, false},
    {6, 5, 11, 72, 0, 0, false},        {7, 22, 517, 45, 0, 0, true},      {8, -1, 61, 500, 643, 22, true},
    {9, 6, 55, 300, 0, 0, false},       {10, 7, 55, 300, 0, 0, false},     {11, 10, 55, 300, 0, 0, false},
    {12, 11, 55, 300, 0, 0, false},     {13, 15, 55, 300, 0, 0, false},    {14, 8, 382, 300, 0, 0, false},
    {15, 9, 382, 300, 0, 0, false},     {16, 12, 382, 300, 0, 0, false},   {17, 13, 382, 300, 0, 0, false},
    {18, 29, 382, 300, 0, 0, false},    {19, 14, 382, 300, 0, 0, false},   {20, 23, 54, 302, 0, 0, false},
    {21, 24, 54, 302, 0, 0, false},     {22, 25, 54, 302, 0, 0, false},    {23, 26, 54, 302, 0, 0, false},
    {24, 27, 54, 302, 0, 0, false},     {25, -1, 719, 45, 173, 38, true},  {26, 16, 709, 80, 0, 0, false},
    {27, 17, 709, 80, 0, 0, false},     {28, 18, 709, 80, 0, 0, false},    {29, 19, 709, 80, 0, 0, false},
    {30, 20, 709, 80, 0, 0, false},     {31, 21, 709, 300, 0, 0, true},    {32, -1, 6, 303, 55, 227, true},
    {33, -1, 0, 0, 118, 535, true},     {34, 900, 6, 45, 900, 484, true},  {35, -1, 0, 0, -1, -1, true},
    {36, -1, 0, 0, -1, -1, true},       {37, -1, 0, 0, -1, -1, true},      {38, -1, 0, 0, -1, -1, true},
    {39, -1, 0, 0, -1, -1, true},
};
const int kFirstParameters[40] = {0,   0,   21,  25,  44,  63,  82,  101, 0,   113, 129, 177, 193, 442, 145, 161, 209, 225, 546, 650,
                                  288, 318, 348, 378, 408, 706, 241, 250, 258, 267, 279, 7,   2,   714, -1,  -1,  -1,  -1,  -1,  -1};

// Pixel size of a background at a scale: its own size (id-dependent here) times the scale,
// halves rounded up as the image generator does.
int px(int v, double s) { return int(v * s + 0.5); }

struct Build {
    FakeEffect effect;
    CFrame* frame = new CFrame(CRect(0, 0, 2048, 1070));
    Section* table[40] = {};
    std::vector<CView*> kept;  // created but not added by their factory: the test's reference

    Build(double s, bool perf) {
        effect.scale = float(s);
        for (const Figure& f : kFigures)
            if (f.bitmap >= 0) effect.giveBitmap(f.bitmap, new CBitmap(px(100 + f.bitmap, s), px(50 + f.bitmap, s)));
        effect.giveBitmap(1, new CBitmap(px(912, s), px(535, s)));
        effect.giveBitmap(28, new CBitmap(px(1024, s), px(535, s)));
        for (int32_t id : PanelLayout::creationOrder()) {
            Section* sec = PanelLayout::create(id, table, &effect, frame, s, perf, &make);
            if (sec && !frame->isChild(sec)) kept.push_back(sec);
        }
    }
    ~Build() {
        for (CView* v : kept) v->forget();
        frame->forget();
    }
    static Section* make(EffectBase* e, int32_t id, int32_t first, const CRect& r, CFrame* f, CBitmap* bg) {
        return new Section(e, id, first, r, f, bg);
    }
};

}  // namespace

TEST(PanelLayout, EverySectionSitsAtItsPlaceAtEveryScaleWithAndWithoutThePerformancePanel) {
    for (double s : {1.0, 1.5, 2.0}) {
        for (bool perf : {true, false}) {
            Build b(s, perf);
            for (const Figure& f : kFigures) {
                Section* sec = b.table[f.id];
                std::string where = "section " + std::to_string(f.id) + " at " + std::to_string(s) + (perf ? " with" : " without");
                if (f.id == 33 && !perf) {
                    EXPECT_EQ(sec, nullptr) << where;
                    continue;
                }
                ASSERT_NE(sec, nullptr) << where;
                EXPECT_EQ(sec->getSectionId(), f.id) << where;
                EXPECT_EQ(sec->getFirstParameter(), kFirstParameters[f.id]) << where;
                CRect expect;
                if (f.w == -1) {
                    int w = perf ? 1024 : 912;
                    int W = int(px(w, s) / s), H = int(px(535, s) / s);
                    expect = CRect(0, 0, int(W * s), int(H * s));
                } else {
                    int o = perf && f.id != 33 ? 112 : 0;
                    double left = int((o + f.x) * s), top = int(f.y * s);
                    double w = f.w ? int(f.w * s) : px(100 + f.bitmap, s);
                    double h = f.w ? int(f.h * s) : px(50 + f.bitmap, s);
                    expect = CRect(left, top, left + w, top + h);
                }
                EXPECT_EQ(sec->getViewSize(), expect) << where;
                if (f.bitmap >= 0) EXPECT_EQ(sec->getBackground(), b.effect.bitmaps.at(f.bitmap)) << where;
                else EXPECT_EQ(sec->getBackground(), nullptr) << where;
                EXPECT_EQ(b.frame->isChild(sec), f.addedByFactory) << where;
            }
        }
    }
}

TEST(PanelLayout, FiguresOfTheDesign) {
    struct Case { double s; bool perf; int id; CRect expect; };
    const Case cases[] = {
        {1.5, true, 7, CRect(943, 67, 943 + px(122, 1.5), 67 + px(72, 1.5))},   // filter: int((112 + 517) x 1.5), int(45 x 1.5)
        {1.0, false, 34, CRect(6, 45, 906, 529)},                               // the browser
        {1.0, true, 33, CRect(0, 0, 118, 535)},                                 // the performance panel at the left edge...
        {1.0, true, 0, CRect(118, 6, 1018, 44)},                                // ...and x = 6 begins at its right edge
        {1.0, true, 32, CRect(118, 303, 173, 530)},
        {2.0, true, 33, CRect(0, 0, 236, 1070)},
        {2.0, true, 36, CRect(0, 0, 2048, 1070)},                               // a dialog covers the whole editor
        {1.5, false, 36, CRect(0, 0, 1368, 802)},                               // 1368 x 802.5 truncated through scale 1
        {1.0, false, 39, CRect(0, 0, 912, 535)},
    };
    for (const Case& c : cases) {
        Build b(c.s, c.perf);
        ASSERT_NE(b.table[c.id], nullptr) << c.id;
        EXPECT_EQ(b.table[c.id]->getViewSize(), c.expect) << c.id << " at " << c.s;
    }
}

TEST(PanelLayout, CreationOrderCoversEverySectionAndPutsTheDialogsOnTop) {
    const auto& order = PanelLayout::creationOrder();
    std::set<int32_t> ids(order.begin(), order.end());
    EXPECT_EQ(ids.size(), 40u);
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), 39);
    Build b(1.0, true);
    // The frame draws its children in the order they were added: the dialogs come last.
    std::vector<int32_t> children;
    for (int32_t i = 0; i < b.frame->getNbViews(); ++i) children.push_back(dynamic_cast<Section*>(b.frame->getView(i))->getSectionId());
    EXPECT_EQ(children, (std::vector<int32_t>{7, 31, 8, 25, 0, 32, 33, 34, 37, 38, 35, 36, 39}));
    Build hidden(1.0, false);
    EXPECT_EQ(hidden.frame->getNbViews(), 12) << "no performance panel";
}

TEST(PanelLayout, TableRowsAndFailures) {
    EXPECT_STREQ(PanelLayout::place(7).className, "FltGUI");
    EXPECT_STREQ(PanelLayout::place(34).className, "PresetManager");
    EXPECT_EQ(PanelLayout::place(13).firstParameter, 442);
    // A maker that fails stores null and adds nothing.
    FakeEffect effect;
    effect.scale = 1.f;
    auto* frame = new CFrame(CRect(0, 0, 100, 100));
    Section* table[40];
    std::fill(std::begin(table), std::end(table), reinterpret_cast<Section*>(0x1));
    auto failing = [](EffectBase*, int32_t, int32_t, const CRect&, CFrame*, CBitmap*) -> Section* { return nullptr; };
    EXPECT_EQ(PanelLayout::create(0, table, &effect, frame, 1.0, true, failing), nullptr);
    EXPECT_EQ(table[0], nullptr);
    EXPECT_EQ(frame->getNbViews(), 0);
    // The performance panel while hidden: not made, stored as null.
    EXPECT_EQ(PanelLayout::create(33, table, &effect, frame, 1.0, false, &Build::make), nullptr);
    EXPECT_EQ(table[33], nullptr);
    frame->forget();
}
