// The leak checker of sanitizer builds ignores the font libraries' caches in this test program.
#include "platform/gui/LeakSuppressions.h"
