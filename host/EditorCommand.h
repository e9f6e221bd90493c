#pragma once
// zelvo-host editor: opens the plug-in's editor through its GUI creation procedure, in a real
// window or drawn offscreen to a PNG file.
class PluginLibrary;

// Parses argv[i..argc) and runs the command; returns the process exit code.
int commandEditor(PluginLibrary& lib, int argc, char** argv, int i);
