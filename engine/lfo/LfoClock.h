#pragma once

// The wall clock behind the LFOs' random restart: seconds since the process started, counted in
// whole milliseconds, as float. [any thread]
float lfoWallClockSeconds();
