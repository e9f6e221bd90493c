/*
 * Builds the text in one loop, without recursion, however deep.
 */
#include "support/NestedJson.h"

namespace zelvo::test {

std::string deeplyNestedJson(size_t levels) {
    std::string open, close;
    for (size_t i = 0; i < levels; ++i) {
        open += i % 2 ? "[" : "{\"a\":";
        close += i % 2 ? ']' : '}';
    }
    // Closers were gathered outermost first, hence the reversal: 2 levels give {"a":[]}.
    return open + std::string(close.rbegin(), close.rend());
}

}  // namespace zelvo::test
