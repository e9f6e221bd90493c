/*
 * Constructs a frame without opening it and checks its width.
 */
#include <gtest/gtest.h>
#include "platform/gui/CFrame.h"
TEST(GuiSmoke, FrameConstructs) { CFrame f(CRect(0, 0, 10, 10)); EXPECT_EQ(f.getWidth(), 10); }
