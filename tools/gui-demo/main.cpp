// zelvo-gui-demo: one of every control kind on the editor's images.
//   zelvo-gui-demo [--scale 1|1.5|2] [--theme 0..4] [--theme-file FILE] [--png FILE] [--seconds N]
// With --png the frame is drawn offscreen into FILE; otherwise it opens a window (closing it, or
// N seconds, ends the program).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gui/CFrame.h"
#include "platform/gui/LeakSuppressions.h"
#include "platform/gui/ResourceModule.h"
#include "tools/gui-demo/DemoPanel.h"
#include "tools/imagegen/LibraryImages.h"

// Returns 2 for wrong arguments and 1 when the images, the display or the output file fail.
int main(int argc, char** argv) {
    std::string png, themeFile = ZELVO_THEME_FILE_PATH;
    double scale = 1.0;
    int theme = 0;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument and moves i past it. At the end of the line it gives an
        // empty string, which leaves --png without effect and counts as 0 for the numbers.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--png") png = next();
        else if (a == "--scale") scale = std::atof(next().c_str());
        else if (a == "--theme") theme = std::atoi(next().c_str());
        else if (a == "--theme-file") themeFile = next();
        else if (a == "--seconds") seconds = std::atof(next().c_str());
        else {
            std::fprintf(stderr, "usage: %s [--scale 1|1.5|2] [--theme 0..4] [--theme-file FILE] [--png FILE] [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    // The limits lie midway between the three scales, so 1.6 picks 150 percent.
    int scaleIndex = scale >= 1.75 ? 3 : scale >= 1.25 ? 2 : 1;
    if (theme < 0 || theme > 4) {
        std::fprintf(stderr, "theme must be 0 to 4\n");
        return 2;
    }
    // Has to come before the panel, whose constructor loads the images.
    if (!LibraryImages::registerWithToolkit()) {
        std::fprintf(stderr, "the linked images are damaged\n");
        return 1;
    }
    // An unusable theme file is not fatal, as theme 0 needs none.
    if (theme > 0 && !ResourceModule::loadThemeFile(themeFile)) {
        std::fprintf(stderr, "theme file %s not usable; showing theme 0\n", themeFile.c_str());
        theme = 0;
    }
    // Index 1, 2, 3 gives 1, 1.5, 2; at 1.5 the frame is 1536 by 802.
    double s = 1.0 + 0.5 * (scaleIndex - 1);
    auto* frame = new CFrame(CRect(0, 0, int(1024 * s), int(535 * s)));
    auto* panel = new DemoPanel(frame, theme, scaleIndex);
    int rc = 0;
    if (!png.empty()) {
        if (!frame->renderToPng(png)) {
            std::fprintf(stderr, "cannot write %s\n", png.c_str());
            rc = 1;
        }
    } else if (!frame->open(0, "Zelvo-1.5 GUI demo")) {
        std::fprintf(stderr, "no X display (set DISPLAY, or use --png FILE)\n");
        rc = 1;
    } else {
        auto start = std::chrono::steady_clock::now();
        int step = 0;
        // The time limit is checked only between event rounds, and 0 means no limit.
        while (frame->runEventsOnce(30)) {
            panel->tick(++step);
            if (seconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) break;
        }
    }
    // The panel goes first, while the frame still holds the cells its displays were given.
    delete panel;
    frame->forget();
    return rc;
}
