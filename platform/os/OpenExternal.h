#pragma once
// Handing things to other programs: opening a folder or web page with the desktop's default
// application, and running a helper program. Programs are started by exec with an argument list,
// never through a shell, so no text is ever interpreted as a command.
#include <string>
#include <vector>

namespace os {

// [any thread] Opens a folder, file or URL with `xdg-open` and returns once it has started, without
// waiting for it to end. False when it could not be started (not installed, not executable, no
// process to be had): errorText (when given) says why, "cannot start xdg-open: CAUSE"; it is emptied
// otherwise. An empty target or one starting with '-' (it would read as an option) is refused.
bool openExternal(const std::string& target, std::string* errorText = nullptr);

// [any thread] Runs args[0] (looked up on PATH) with the arguments and waits for it: its exit
// code, -1 when it could not be started or was killed. Its standard output goes to *output when one
// is given. A program that shows the user something (a chooser, a question) is a wait for the user:
// once endUserWaits() is called (UserWaits.h) it is ended (SIGTERM, SIGKILL a second later) and the
// answer is -1, with nothing to say. A program that could not be started (not installed, not
// executable, its interpreter missing; no process or pipe to be had: the user's limit of processes)
// answers -1 too, and *failure (when given) says why: "cannot start PROGRAM: CAUSE"; so does one killed
// by a signal: "PROGRAM was ended by signal N (NAME)". It is emptied otherwise.
int runProgram(const std::vector<std::string>& args, std::string* output = nullptr, std::string* failure = nullptr);

}  // namespace os
