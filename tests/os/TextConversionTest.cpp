/*
 * Pins down the conversion between UTF-8 and UTF-16 in both directions, above all for malformed
 * input. Decoding runs from a table of named byte strings; encoding has tests of its own, and a
 * round trip joins the two. Bad input gives U+FFFD and never fails the call.
 */
#include "platform/os/TextConversion.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string units;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, GivesTheExpectedUnits) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(utf8ToWString(c.bytes), c.units) << c.name;
    // The C string ends at its first NUL anyway; only the std::string call above shows that the
    // conversion itself stops there.
    EXPECT_EQ(utf8ToWString(c.bytes.c_str()), c.units) << c.name;
}

// One U+FFFD stands for the longest valid start of a sequence, or else for a single byte: E2 82
// before x gives one, while ED A0 80 gives three because A0 may not follow ED.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(
        DecodeCase{"ascii", "\x41", u"\x0041"},
        DecodeCase{"three bytes", "\xE2\x82\xAC", u"\x20AC"},
        DecodeCase{"four bytes", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        DecodeCase{"two bytes", "\xC3\xA9t\xC3\xA9", u"\x00E9t\x00E9"},
        DecodeCase{"largest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        DecodeCase{"stops at NUL", std::string("ab\0cd", 5), u"ab"},
        DecodeCase{"stray continuation", "\x41\x80\x42", u"\x0041\xFFFD\x0042"},
        DecodeCase{"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        // Overlong forms of '/', '.', '\\' and NUL must never decode to those characters.
        DecodeCase{"overlong slash", "\xC0\xAF", u"\xFFFD\xFFFD"},
        DecodeCase{"overlong dot 3 bytes", "\xE0\x80\xAE", u"\xFFFD\xFFFD\xFFFD"},
        DecodeCase{"overlong backslash 4 bytes", "\xF0\x80\x81\x9C", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        DecodeCase{"overlong NUL", "a\xC0\x80z", u"a\xFFFD\xFFFDz"},
        DecodeCase{"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        DecodeCase{"truncated sequence then ascii", "\xE2\x82x", u"\xFFFDx"},
        DecodeCase{"truncated at end", "x\xF0\x9F\x98", u"x\xFFFD"},
        DecodeCase{"invalid lead bytes", "\xFE\xFF", u"\xFFFD\xFFFD"}),
    [](const auto& info) {
        std::string n = info.param.name;
        // Test names allow no spaces or signs, so "above U+10FFFF" becomes above_U_10FFFF. Case
        // names must still differ after this.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(Utf16Encode, WritesStandardUtf8AndPairs) {
    EXPECT_EQ(wstringToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(wstringToUtf8(u"A\x00E9\x20AC"), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(wstringToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

TEST(Utf16Encode, UnpairedSurrogatesBecomeReplacement) {
    // A lone high surrogate before another character, at the end, and a lone low surrogate.
    EXPECT_EQ(wstringToUtf8(u"\xD83D" u"A"), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(wstringToUtf8(u"A\xD83D"), "A\xEF\xBF\xBD");
    // A lone low surrogate must not become a low code point such as '/' (0x2F).
    EXPECT_EQ(wstringToUtf8(u"\xDC2F"), "\xEF\xBF\xBD");
}

TEST(Utf16Encode, RoundTripsEveryPlane) {
    // Characters of one to four bytes, then the largest code point and U+FFFD itself, which must
    // pass as an ordinary character.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBD";
    EXPECT_EQ(wstringToUtf8(utf8ToWString(text)), text);
}

}  // namespace
