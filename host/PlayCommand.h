#pragma once
// zelvo-host play: the plug-in as a live instrument, a JACK client with a stereo output and a MIDI
// input, the editor open beside it.
class PluginLibrary;

// The usage text of the play command.
extern const char* const kPlayHelp;

// [main thread] Runs `play` with the options from argv[i] on; the exit status.
int commandPlay(PluginLibrary& library, int argc, char** argv, int i);
