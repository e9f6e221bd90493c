#pragma once
// The number forms the program's files use.
#include <cstdint>
#include <string>
#include <string_view>

// [any thread] General notation with at most six significant digits and no trailing zeros, as a default
// output stream writes it: 50.0 -> "50", 0.1 -> "0.1", 33.333333 -> "33.3333", 1234567.0 -> "1.23457e+06".
std::string doubleToText(double value);

// [any thread] The decimal integer at the start of the text (leading white space and one sign allowed,
// reading stops at the first other character); 0 for an empty text or one that does not start with a
// number; saturates at the 64-bit limits.
int64_t textToInt64(std::string_view text);
