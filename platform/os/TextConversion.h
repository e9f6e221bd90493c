#pragma once
// Conversion between UTF-8, the program's text form everywhere inside, and UTF-16, the form of the
// system calls and legacy files that take wide text. Both stop at the first NUL.
//
// Decoding is strict: every ill-formed sequence (stray or missing continuation bytes, overlong forms,
// encoded surrogates, values above U+10FFFF) and every unpaired surrogate becomes U+FFFD, one per
// maximal ill-formed subpart. So malformed input can never turn into a path character such as
// '/', '\\', '.' or a NUL by accident.
#include <string>

// [any thread]
std::u16string utf8ToWString(const std::string& text);
std::u16string utf8ToWString(const char* text);

// [any thread]
std::string wstringToUtf8(const char16_t* text);
std::string wstringToUtf8(const std::u16string& text);
