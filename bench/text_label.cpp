// Drawing the message of DELETE's box when no trash took many presets: the names, the cause and what
// became of them in the box's wrapping label, at 100 % and 200 %. The label finds how many lines of the
// list fit by laying the text out a few times; each layout costs as much as the text is long. And the box
// as DELETE fills it now: its text names as many presets as the label shows whole, then how many more.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CTextLabel.h"
#include "library/BrowserActions.h"

namespace {

std::string deleteBoxText(int names) {
    std::string text = "Failed to delete " + std::to_string(names) + " presets: ";
    for (int i = 0; i < names; ++i) text += std::string(i ? ", '" : "'") + "Preset number " + std::to_string(i) + " of the bank'";
    return text + "\nCannot move to the trash: Read-only file system\nThey were not deleted.";
}

// range(0): the names; range(1): the scale in percent. The label is the box's message area (390 x 120
// at 100 %) in the box's font (12 pixels at 100 %).
void BM_DeleteBoxOfManyNames(benchmark::State& state) {
    const double scale = double(state.range(1)) / 100.0;
    const CRect area(0, 0, 390 * scale, 120 * scale);
    auto* frame = new CFrame(area);
    auto* font = new CFontDesc("Arial", 12 * scale);
    auto* label = new CTextLabel(area, deleteBoxText(int(state.range(0))), nullptr, kNoFrame | kNoAntialiasText | kWordWrapStyle);
    label->setFont(font);
    font->forget();
    frame->addView(label);
    const uint64_t layouts = CTextLabel::wrapLayouts();
    for (auto _ : state) {
        label->invalid();
        CBitmap* picture = frame->renderToBitmap();
        benchmark::DoNotOptimize(picture);
        picture->forget();
    }
    state.counters["layouts_per_draw"] = double(CTextLabel::wrapLayouts() - layouts) / double(state.iterations());
    frame->forget();
}

// range(0): the names; range(1): the scale in percent. From the presets no trash took to the box drawn:
// the text made for the label, set, and drawn.
void BM_DeleteBoxNamingWhatItShows(benchmark::State& state) {
    const double scale = double(state.range(1)) / 100.0;
    const CRect area(0, 0, 390 * scale, 120 * scale);
    auto* frame = new CFrame(area);
    auto* font = new CFontDesc("Arial", 12 * scale);
    auto* label = new CTextLabel(area, "", nullptr, kNoFrame | kNoAntialiasText | kWordWrapStyle);
    label->setFont(font);
    font->forget();
    frame->addView(label);
    std::vector<std::string> names;
    for (int64_t i = 0; i < state.range(0); ++i) names.push_back("Preset number " + std::to_string(i) + " of the bank");
    const uint64_t layouts = CTextLabel::wrapLayouts();
    for (auto _ : state) {
        label->setText(keptPresetsText(names, "Cannot move to the trash: Read-only file system",
                                       [&](const std::string& text) { return label->fitsWhole(text); }));
        label->invalid();
        CBitmap* picture = frame->renderToBitmap();
        benchmark::DoNotOptimize(picture);
        picture->forget();
        label->setText("");
    }
    state.counters["layouts_per_draw"] = double(CTextLabel::wrapLayouts() - layouts) / double(state.iterations());
    frame->forget();
}

}  // namespace

BENCHMARK(BM_DeleteBoxNamingWhatItShows)
    ->ArgsProduct({{10000}, {100, 150, 200}})
    ->ArgNames({"names", "scale"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DeleteBoxOfManyNames)
    ->ArgsProduct({{100, 1000, 2000, 10000}, {100, 150, 200}})
    ->ArgNames({"names", "scale"})
    ->Unit(benchmark::kMillisecond);
