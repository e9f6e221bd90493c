#pragma once
// Hostile JSON for the readers' tests.
#include <cstddef>
#include <string>

namespace zelvo::test {

// A JSON object nested `levels` deep, arrays and objects alternating: {"a":[{"a":[...]}]}.
std::string deeplyNestedJson(size_t levels);

}  // namespace zelvo::test
