#include "formats/aax/Zelvo_GUI.h"

void* Zelvo_GUI::create() { return nullptr; }
