#pragma once
// Line ends of text files: the program writes some texts (tuning JSON, legacy settings) with CR LF.
#include <string>
#include <string_view>

namespace kit {

// [any thread] Every LF not already preceded by CR becomes CR LF.
std::string toCrLf(std::string_view text);

}  // namespace kit
