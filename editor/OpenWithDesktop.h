#pragma once
// Opening a folder or a web page with the desktop's default application from the editor, where a
// failure must reach the user: without the opener (a minimal system has no xdg-open) or without a
// process to start it in, nothing would open and nothing would say why.
#include <string>

class EventBus;

// [GUI thread] Opens target; when the opener cannot start, the editor's box says so with the cause:
// "<what> cannot be opened: cannot start xdg-open: CAUSE." (what: "The folder", "The page"). False
// then. Without a bus the failure is only answered.
bool openWithDesktop(EventBus* bus, const std::string& target, const std::string& what);

// [any thread] The box's text of an opener that cannot start: "<what> cannot be opened: CAUSE.".
std::string cannotBeOpenedText(const std::string& what, const std::string& cause);
