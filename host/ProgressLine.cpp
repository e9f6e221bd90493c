#include "host/ProgressLine.h"

namespace {
constexpr double kQuietSeconds = 1.0;          // nothing shown before this
constexpr double kTerminalPeriod = 0.2;        // seconds between rewrites on a terminal
constexpr double kLogPeriod = 5.0;             // seconds between lines elsewhere
}  // namespace

void ProgressLine::update(double renderedSeconds, double expectedSeconds, double wallSeconds) {
    if (wallSeconds < kQuietSeconds) return;
    if (shown_ && wallSeconds - lastShownWall_ < (terminal_ ? kTerminalPeriod : kLogPeriod)) return;
    char text[160];
    if (expectedSeconds > 0.0)
        std::snprintf(text, sizeof text, "zelvo-host: rendering %.1f s of %.1f s (%.0f %%)", renderedSeconds,
                      expectedSeconds, 100.0 * renderedSeconds / expectedSeconds);
    else
        std::snprintf(text, sizeof text, "zelvo-host: rendering %.1f s, waiting for the sound to die away",
                      renderedSeconds);
    // "\033[K" clears what a longer previous text left on the line.
    if (terminal_) std::fprintf(out_, "\r%s\033[K", text);
    else std::fprintf(out_, "%s\n", text);
    std::fflush(out_);
    shown_ = true;
    lastShownWall_ = wallSeconds;
}

void ProgressLine::finish() {
    if (terminal_ && shown_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
    }
    shown_ = false;
}
