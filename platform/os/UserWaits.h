#pragma once
// Waits for the user inside the GUI thread (a pop-up menu's tracking, a file chooser or question box
// the desktop shows) hold the thread until the user answers. A program that must end now (a host
// told to stop by a signal) cannot wait for that: it ends them all here, and each ends as a
// dismissal would (a menu as by Escape, a chooser as by Cancel, a question as by No).
namespace os {

// [any thread, also a signal handler] Ends every wait for the user that runs now or starts later.
void endUserWaits();
// [any thread] True once endUserWaits was called (and resumeUserWaits not since).
bool userWaitsEnded();
// [any thread] Lets waits run again; for tests that end waits and go on.
void resumeUserWaits();

// How often a wait for the user looks whether it was ended, in milliseconds.
constexpr int kUserWaitCheckMs = 100;

}  // namespace os
