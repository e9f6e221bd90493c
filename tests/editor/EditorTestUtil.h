#pragma once
// The editor tests' name for the shared GUI test helpers (tests/support/GuiTestUtil.h).
#include "support/GuiTestUtil.h"

namespace edtest {
using namespace guitest;
}  // namespace edtest
