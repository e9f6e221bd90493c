/*
 * One pass looks back one input byte, so "a\r\nb\n" becomes "a\r\nb\r\n" and a lone CR stays.
 */
#include "platform/kit/LineEnds.h"

namespace kit {

std::string toCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace kit
