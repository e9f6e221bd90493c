/*
 * Checks that EffectBaseDelegate hands calls to the effect it wraps and brings the answers back
 * unaltered. FakeEffect stands behind it, logging operations as text and keeping posted messages
 * in two lists, so a test calls the delegate and then reads the fake.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeEffect.h"
#include "core/UIMessages.h"
#include "editor/EffectBaseDelegate.h"
#include "editor/UndoItemBase.h"
#include "platform/gui/GuiTypes.h"

using edtest::FakeEffect;

TEST(EffectBase, SendNotePostsANoteMessageAndEveryThemeIsAvailable) {
    FakeEffect e;
    e.sendNote(60, 100);
    e.sendNote(60, 0);
    ASSERT_EQ(e.toPlugin.size(), 2u);
    // The note number travels as the message index and the velocity as its value.
    EXPECT_EQ(e.toPlugin[0].type, 252);
    EXPECT_EQ(e.toPlugin[0].index, 60);
    EXPECT_DOUBLE_EQ(e.toPlugin[0].value, 100.0);
    EXPECT_DOUBLE_EQ(e.toPlugin[1].value, 0.0) << "velocity 0 is the note off";
    for (int t = 0; t <= 4; ++t) EXPECT_TRUE(e.isThemeAvailable(t)) << t;
}

TEST(EffectBaseDelegate, PassesEveryOperationOnUnchanged) {
    FakeEffect e;
    EffectBaseDelegate d(&e);
    EXPECT_EQ(d.getEffect(), &e);
    EXPECT_EQ(d.getSection(5), e.getSection(5));
    d.setParameter(12, 0.25f);
    d.showParameterStatus(7);
    d.addParameterUndo(3);
    d.undo();
    d.redo();
    d.getBitmap(905);
    d.setReferenceNote(69);
    d.setA4FrequencyIndex(4);
    d.requestHistoryRefresh();
    // Comparing the whole log catches a lost, doubled or reordered call as well as a changed
    // argument.
    EXPECT_EQ(e.calls, (std::vector<std::string>{"setParameter 12 0.250000", "showParameterStatus 7", "addParameterUndo 3", "undo", "redo",
                                                 "getBitmap 905", "setReferenceNote 69", "setA4 4", "history"}));
    // The fake's answers differ from plain defaults such as false, 1 and 0, so a delegate that
    // answered by itself would show.
    EXPECT_TRUE(d.isBlockSizeTooLarge());
    EXPECT_FLOAT_EQ(d.getScaleFactor(), 1.5f);
    EXPECT_EQ(d.getThemeId(), 3);
    EXPECT_FLOAT_EQ(d.getParameter(250), 0.25f);
    CPoint p;
    CPoint& r = d.getThemedPosition(p, 601, 2, 100, 50, 3);
    EXPECT_EQ(&r, &p) << "the caller's point is filled and returned";
    // The fake shifts this position by -12 on both axes: 100 becomes 88 and 50 becomes 38.
    EXPECT_EQ(p, CPoint(88, 38));
    char buf[8];
    d.getParameterText(1, 0.f, buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "t");
    // The note goes through the wrapped effect's queue, once.
    d.sendNote(64, 90);
    ASSERT_EQ(e.toPlugin.size(), 1u);
    EXPECT_EQ(e.toPlugin[0].index, 64);
    d.sendToEditor(ToUIMessage{49, 9, 0.5f});
    ASSERT_EQ(e.toEditor.size(), 1u);
    EXPECT_EQ(e.toEditor[0].index, 9);
}
