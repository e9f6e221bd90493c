#pragma once
// The number forms the program's files use. Every one is independent of the process's locale: a
// host that sets a comma-decimal LC_NUMERIC must not change what is written to or read from files.
#include <cstdint>
#include <string>
#include <string_view>

// [any thread] General notation with at most six significant digits and no trailing zeros, as a default
// output stream writes it: 50.0 -> "50", 0.1 -> "0.1", 33.333333 -> "33.3333", 1234567.0 -> "1.23457e+06".
std::string doubleToText(double value);

// [any thread] The number at the start of a NUL-terminated text exactly as strtod/strtof read it in
// the "C" locale ('.' decimal point): leading white space, a sign, decimal or hexadecimal forms,
// "inf" and "nan"; 0 when there is none. end, when given, receives the first unread character
// (text itself when nothing was read).
double textToDouble(const char* text, char** end = nullptr);
float textToFloat(const char* text, char** end = nullptr);

// [any thread] The decimal integer at the start of the text (leading white space and one sign allowed,
// reading stops at the first other character); 0 for an empty text or one that does not start with a
// number; saturates at the 64-bit limits.
int64_t textToInt64(std::string_view text);
