/*
 * Holds one maker for the whole process, null until setMaker stores one.
 */
#include "editor/QuickSavePanel.h"

#include <atomic>

namespace {
std::atomic<QuickSavePanel::Maker> maker{nullptr};
}

void QuickSavePanel::setMaker(Maker m) { maker.store(m); }

QuickSavePanel::Maker QuickSavePanel::getMaker() { return maker.load(); }
