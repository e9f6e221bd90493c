#pragma once
// The editor object the host creates each time the editor opens. The editor itself is built by the
// editor subsystem; until it is linked in, the creation procedure answers that no editor exists.
class Zelvo_GUI {
public:
    // [GUI thread] A new editor object, or null when the plug-in has no editor.
    static void* create();
};
