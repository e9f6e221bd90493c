// The one bound of the suite's waits for an event (a window mapped, a line said, a program ended, a
// reply come). It only turns a hang into a failure: a loaded machine never comes near it, and every
// wait ends as soon as what it waits for has happened. A wait that checks that something does NOT
// happen, or a program's own time limit, is not such a wait and keeps its own length.
#pragma once

#include <chrono>

namespace zelvo::test {

inline constexpr int kHangSeconds = 300;
inline constexpr std::chrono::seconds kHangBound{kHangSeconds};

}  // namespace zelvo::test
