// The modulation page selector: its strip at three scales, the halves' and the matrix page's
// sections shown and hidden, the matrix view's strip, and copy and paste between panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "OscPanelRig.h"
#include "core/UIMessages.h"
#include "editor/PanelLayout.h"
#include "editor/panels/ModLSelector.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSwitchBase.h"
#include "core/ParameterIndexes.h"

using namespace edtest;

namespace {

using M = ModLSelector;

// Builds one selector with its sixteen sections for a single test. `effect` is declared before
// `rig` because the rig is constructed from it, and the four choice fields must stay in place
// while the selector is attached, since it reads and writes them through their addresses.
struct SelectorRig {
    FakeEffect effect;
    PanelRig rig;
    M* selector;
    // Indexed by section id, so the entries outside 9 to 24 stay null.
    std::array<Section*, PanelLayout::kSectionCount> table{};
    // The editor's remembered choices.
    int32_t left = 0, right = 0, matrixPage = 0;
    uint8_t matrixShown = 0;

    // The rig gets the unscaled size together with the scale, while the selector gets a rectangle
    // already multiplied by it. With `attach` false the sections stay outside the frame and the
    // caller has to release them.
    explicit SelectorRig(float scale = 1.f, bool attach = true) : rig(effect, scale, CRect(0, 0, 643, 230)) {
        rig.loadImages({102, 103, 106, 402, 403, 408});
        selector = new M(&effect, CRect(0, 0, 643 * scale, 22 * scale), rig.frame, nullptr);
        rig.frame->addView(selector);
        // Stand-ins for the modulation sections 9 to 24.
        for (int32_t id = 9; id <= 24; ++id) table[size_t(id)] = new Section(&effect, id, 0, CRect(0, 30, 100, 130), rig.frame, nullptr);
        if (attach) selector->attach(table.data(), &left, &right, &matrixShown, &matrixPage);
    }
    // Walks the ids upwards, so a test can compare the result directly with an ascending list.
    std::vector<int32_t> visible() const {
        std::vector<int32_t> v;
        for (int32_t id = 9; id <= 24; ++id)
            if (table[size_t(id)]->isVisible()) v.push_back(id);
        return v;
    }
    // Moves the button to 1 and back to 0, a whole click. One press has to act once: the paste
    // test counts exactly 16 writes after it.
    void press(int32_t tag) {
        CKickButton* b = selector->getKickButton(tag);
        PanelRig::move(b, 1.f);
        PanelRig::move(b, 0.f);
    }
    // Turns a page index into the switch's 0 to 1 value: page 3 of 5 is 3 / 4 = 0.75. `count` must
    // be at least 2 and match the positions of that switch.
    void page(int32_t tag, int32_t index, int32_t count) { PanelRig::move(selector->getHorizontalSwitch(tag), float(index) / float(count - 1)); }
    std::vector<int32_t> stripShown() const {
        std::vector<int32_t> v;
        for (int32_t tag : {0, 3, 7})
            if (selector->getHorizontalSwitch(tag)->isVisible()) v.push_back(tag);
        for (int32_t tag : {1, 2, 4, 5})
            if (selector->getKickButton(tag)->isVisible()) v.push_back(tag);
        if (selector->getOnOffButton(M::kMatrixButton)->isVisible()) v.push_back(6);
        // The tags were collected by control kind, so they need sorting before a comparison.
        std::sort(v.begin(), v.end());
        return v;
    }
};

}  // namespace

TEST(ModLSelector, StripControlsSitAtTheirPlacesAtEveryScale) {
    struct Place { int32_t tag; double x, y; };
    // Positions at scale 1. Tags 0 and 7 share a corner because the strip shows 0 beside the
    // halves and 7 in the matrix view.
    const Place places[] = {{0, 0, 0}, {1, 181, 1}, {2, 224, 1}, {3, 327, 0}, {4, 542, 1}, {5, 585, 1}, {6, 276, 0}, {7, 0, 0}};
    for (float scale : {1.f, 1.5f, 2.f}) {
        SelectorRig r(scale, false);
        for (const Place& p : places) {
            // The getters return different control types; the casts give the conditional one
            // common pointer type.
            const CView* v = p.tag == 0 || p.tag == 3 || p.tag == 7 ? static_cast<CView*>(r.selector->getHorizontalSwitch(p.tag))
                             : p.tag == 6                           ? static_cast<CView*>(r.selector->getOnOffButton(p.tag))
                                                                    : r.selector->getKickButton(p.tag);
            // Scaled corners are cut to whole pixels: 181 at scale 1.5 is 271.5 and must land on
            // 271.
            EXPECT_EQ(corner(v), CPoint(int(p.x * scale), int(p.y * scale))) << p.tag << " at " << scale;
        }
        EXPECT_EQ(r.selector->getHorizontalSwitch(0)->getPositions(), 5);
        EXPECT_EQ(r.selector->getHorizontalSwitch(3)->getPositions(), 6);
        EXPECT_EQ(r.selector->getHorizontalSwitch(7)->getPositions(), 5);
        EXPECT_EQ(r.stripShown(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6})) << "the matrix switch starts hidden";
        EXPECT_EQ(r.selector->getClipboardKind(), M::kEmpty);
        // Nothing attached: the stand-ins were never given to the frame.
        for (int32_t id = 9; id <= 24; ++id) r.table[size_t(id)]->forget();
    }
}

// Ids 9 to 13 belong to the left switch, 14 to 19 to the right one and 20 to 24 to the matrix
// pages, so the visible id is the first of its group plus the page: 9 + 3 = 12, 14 + 5 = 19.
TEST(ModLSelector, SwitchesShowOnePanelPerHalfOrOneMatrixPage) {
    SelectorRig r;
    EXPECT_EQ(r.visible(), (std::vector<int32_t>{9, 14}));
    r.page(M::kLeftSwitch, 3, 5);
    r.page(M::kRightSwitch, 5, 6);
    EXPECT_EQ(r.visible(), (std::vector<int32_t>{12, 19})) << "LFO 2 and the arpeggiator";
    // The selector stores the new page through the pointer it was given in attach.
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.right, 5);
    // Both halves disappear, and as the matrix page is still 0, section 20 takes their place.
    PanelRig::move(r.selector->getOnOffButton(M::kMatrixButton), 1.f);
    EXPECT_EQ(r.visible(), (std::vector<int32_t>{20}));
    EXPECT_EQ(r.stripShown(), (std::vector<int32_t>{6, 7}));
    r.page(M::kMatrixSwitch, 2, 5);
    EXPECT_EQ(r.visible(), (std::vector<int32_t>{22}));
    // A repeated on changes nothing.
    r.table[22]->setVisible(false);
    // Section 22 was hidden by hand just before, so it would reappear here if the selector applied
    // the page again.
    PanelRig::move(r.selector->getOnOffButton(M::kMatrixButton), 1.f);
    EXPECT_EQ(r.visible(), (std::vector<int32_t>{}));
    r.table[22]->setVisible(true);
    // Off brings back the remembered half pages 3 and 5, and the matrix page keeps its 2 while it
    // is hidden.
    PanelRig::move(r.selector->getOnOffButton(M::kMatrixButton), 0.f);
    EXPECT_EQ(r.visible(), (std::vector<int32_t>{12, 19}));
    EXPECT_EQ(r.stripShown(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(r.matrixShown, 0);
    EXPECT_EQ(r.matrixPage, 2);
}

TEST(ModLSelector, ARebuildRestoresTheMatrixPage) {
    FakeEffect effect;
    PanelRig rig(effect, 1.5f, CRect(0, 0, 643, 230));
    rig.loadImages({102, 103, 106, 402, 403, 408});
    // 643 x 22 at scale 1.5 is 964.5 x 33, with the width rounded up.
    auto* s = new M(&effect, CRect(0, 0, 965, 33), rig.frame, nullptr);
    rig.frame->addView(s);
    std::array<Section*, PanelLayout::kSectionCount> table{};
    for (int32_t id = 9; id <= 24; ++id) table[size_t(id)] = new Section(&effect, id, 0, CRect(0, 40, 100, 140), rig.frame, nullptr);
    // Filled in before attach, which takes its starting state from them. Matrix page 3 means
    // section 20 + 3 = 23, and the switches go to 3 / 4 = 0.75, 1 / 4 = 0.25 and 4 / 5 = 0.8.
    int32_t left = 1, right = 4, page = 3;
    uint8_t shown = 1;
    s->attach(table.data(), &left, &right, &shown, &page);
    for (int32_t id = 9; id <= 24; ++id) {
        // Hidden sections have to be in the frame as well, not just the one on show.
        EXPECT_TRUE(rig.frame->isChild(table[size_t(id)])) << id;
        EXPECT_EQ(table[size_t(id)]->isVisible(), id == 23) << id;
    }
    EXPECT_FLOAT_EQ(s->getOnOffButton(M::kMatrixButton)->getValue(), 1.f);
    EXPECT_FLOAT_EQ(s->getHorizontalSwitch(M::kMatrixSwitch)->getValue(), 0.75f);
    EXPECT_FLOAT_EQ(s->getHorizontalSwitch(M::kLeftSwitch)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(s->getHorizontalSwitch(M::kRightSwitch)->getValue(), 0.8f);
    EXPECT_TRUE(s->getHorizontalSwitch(M::kMatrixSwitch)->isVisible());
    EXPECT_FALSE(s->getHorizontalSwitch(M::kLeftSwitch)->isVisible());
    EXPECT_FALSE(s->getKickButton(M::kPasteRight)->isVisible());
    EXPECT_TRUE(rig.png("panel_modpage_selector_150.png"));
}

TEST(ModLSelector, CopiesAndPastesBetweenPanelsOfOneKind) {
    SelectorRig r;
    // Values repeat only every 97 parameters, so a pasted value tells its source from a
    // neighbouring block. Filling the array directly keeps the log in `setParameters` empty.
    for (int32_t i = 0; i < 720; ++i) r.effect.parameters[i] = float(i % 97) / 100.f;
    // Empty clipboard: nothing written.
    r.press(M::kPasteLeft);
    EXPECT_TRUE(r.effect.setParameters.empty());
    // Envelope 2 (left page 1) into envelope 4 (right page 1).
    r.page(M::kLeftSwitch, 1, 5);
    r.press(M::kCopyLeft);
    EXPECT_EQ(r.selector->getClipboardKind(), M::kEnvelope);
    r.page(M::kRightSwitch, 1, 6);
    r.press(M::kPasteRight);
    ASSERT_EQ(r.effect.setParameters.size(), 16u);
    ASSERT_EQ(r.effect.toEditor.size(), 16u);
    for (int32_t i = 0; i < 16; ++i) {
        // Parameters are copied in order: envelope 2 starts at 129 and 129 % 97 = 32, so 0.32 goes
        // to env4_att. Each write is also reported to the editor.
        EXPECT_EQ(r.effect.setParameters[size_t(i)].first, P::env4_att + i);
        EXPECT_FLOAT_EQ(r.effect.setParameters[size_t(i)].second, float((129 + i) % 97) / 100.f);
        EXPECT_EQ(r.effect.toEditor[size_t(i)].type, ToUIType::ParameterChanged);
        EXPECT_EQ(r.effect.toEditor[size_t(i)].index, P::env4_att + i);
    }
    // An envelope clipboard does not paste into an LFO.
    r.page(M::kRightSwitch, 2, 6);
    r.press(M::kPasteRight);
    EXPECT_EQ(r.effect.setParameters.size(), 16u);

    // `from` and `to` are the first parameters of the source and target blocks, and `size` is
    // their length.
    struct Case { int32_t copyTag, copyPage, copyCount, pasteTag, pastePage, pasteCount, from, to, size, kind; };
    const Case cases[] = {
        {M::kCopyLeft, 2, 5, M::kPasteRight, 3, 6, 177, 225, 16, M::kLfo},              // LFO 1 -> LFO 4
        {M::kCopyRight, 2, 6, M::kPasteLeft, 3, 5, 209, 193, 16, M::kLfo},              // LFO 3 -> LFO 2
        {M::kCopyLeft, 4, 5, M::kPasteRight, 4, 6, 442, 546, 104, M::kStepModulator},   // step 1 -> step 2
        {M::kCopyRight, 5, 6, M::kPasteRight, 5, 6, 650, 650, 56, M::kArpeggiator},     // arpeggiator onto itself
        {M::kCopyLeft, 0, 5, M::kPasteRight, 0, 6, 113, 145, 16, M::kEnvelope},         // envelope 1 -> envelope 3
    };
    for (const Case& c : cases) {
        r.effect.setParameters.clear();
        // Copy takes the panel its half is showing, so that half's switch has to be turned first.
        r.page(c.copyTag == M::kCopyLeft ? M::kLeftSwitch : M::kRightSwitch, c.copyPage, c.copyCount);
        r.press(c.copyTag);
        EXPECT_EQ(r.selector->getClipboardKind(), c.kind);
        r.page(c.pasteTag == M::kPasteLeft ? M::kLeftSwitch : M::kRightSwitch, c.pastePage, c.pasteCount);
        r.press(c.pasteTag);
        ASSERT_EQ(r.effect.setParameters.size(), size_t(c.size)) << c.from;
        EXPECT_EQ(r.effect.setParameters.front().first, c.to);
        EXPECT_EQ(r.effect.setParameters.back().first, c.to + c.size - 1);
        // For step 1 to step 2 the last source is 442 + 103 = 545, and 545 % 97 = 60, so 0.60 must
        // arrive at 649.
        EXPECT_FLOAT_EQ(r.effect.setParameters.back().second, float((c.from + c.size - 1) % 97) / 100.f);
    }
    // The arpeggiator clipboard pastes nowhere else.
    r.page(M::kRightSwitch, 5, 6);
    r.press(M::kCopyRight);
    // Cleared after the copy, so that the log covers the paste alone.
    r.effect.setParameters.clear();
    r.page(M::kLeftSwitch, 4, 5);
    r.press(M::kPasteLeft);
    EXPECT_TRUE(r.effect.setParameters.empty());
}
