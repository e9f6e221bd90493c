#pragma once
// The progress of a long render on stderr. Nothing is shown for a render that finishes within about
// a second. On a terminal one line is rewritten in place; elsewhere (a log file) a line is added
// every few seconds. The caller passes the wall time, so the decisions are the same for any clock.
#include <cstdio>

class ProgressLine {
public:
    ProgressLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    // renderedSeconds of audio so far, of expectedSeconds (0: not known), wallSeconds since the start.
    void update(double renderedSeconds, double expectedSeconds, double wallSeconds);
    // Clears the line on a terminal, so the summary follows on a clean line.
    void finish();

private:
    std::FILE* out_;
    bool terminal_;
    double lastShownWall_ = -1.0;
    bool shown_ = false;
};
