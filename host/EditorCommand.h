#pragma once
// zelvo-host editor: opens the plug-in's editor through its GUI creation procedure, in a real
// window or drawn offscreen to a PNG file.
#include <string>

class AaxEditor;
class PluginLibrary;

// [GUI thread] The line that says the editor's window went away with its X display (a logout ends the
// session's X server), which the user did not close; empty while the window has its display.
std::string lostDisplayLine(const AaxEditor& editor);

// Parses argv[i..argc) and runs the command; returns the process exit code.
int commandEditor(PluginLibrary& lib, int argc, char** argv, int i);
