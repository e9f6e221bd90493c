#pragma once

#include <cstdint>

// The (module, slot) pairs a parameter's value is handed to, in order.
struct ParameterRoute {
    static constexpr int kMaxEntries = 16;
    int32_t module[kMaxEntries] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t slot[kMaxEntries] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t count = 0;
};
