// Names of presets, banks and hosts become file names through one sanitiser: whatever the name holds,
// the file stays in its folder, is not hidden and has a name the file systems accept.
#include <gtest/gtest.h>

#include <string>

#include "storage/FileNameSanitizer.h"

namespace {

TEST(FileNameSanitizer, HostileAndOrdinaryNames) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        // Ordinary names, including non-ASCII text and punctuation, stay as they are.
        {"Deep Bass", "Deep Bass"},
        {"5. Ärger über Öl", "5. Ärger über Öl"},
        {"Pad (soft) #2 & more!", "Pad (soft) #2 & more!"},
        {"音色 パッド", "音色 パッド"},
        {"Aux Pad", "Aux Pad"},
        {"Console", "Console"},
        {"x..y", "x..y"},
        // Separators and climbing out of the folder.
        {"../../etc/passwd", "_._.._etc_passwd"},
        {"a\\b/c", "a_b_c"},
        {"..", "_."},
        {".", "_"},
        {".hidden", "_hidden"},
        // Control characters, NUL and C1 controls.
        {"line\nbreak\r\ttab", "line_break__tab"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"del\x7f", "del_"},
        {"c1\xc2\x85", "c1_"},
        // Invalid UTF-8: each bad byte becomes '_', the valid text around it stays.
        {"bad\xff\xfe", "bad__"},
        {"cut\xc3", "cut_"},
        {"overlong\xc0\xaf", "overlong__"},
        {"surrogate\xed\xa0\x80", "surrogate___"},
        // Names reserved for devices elsewhere, in any case and before an extension.
        {"CON", "_CON"},
        {"aux", "_aux"},
        {"Nul.txt", "_Nul.txt"},
        {"com1", "_com1"},
        {"LPT9 ", "_LPT9 "},
        {"COM0", "COM0"},
        // Nothing left.
        {"", "_"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitizeFileName(c.name), c.expected) << c.name;
}

TEST(FileNameSanitizer, LongNamesAreCutAtACharacterBoundary) {
    const std::string ascii(300, 'a');
    EXPECT_EQ(sanitizeFileName(ascii), std::string(kMaxSanitizedFileNameBytes, 'a'));

    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "\xc3\xa4";  // 'ä', two bytes each
    wide = "x" + wide;                                  // odd offset: the limit falls inside a character
    const std::string cut = sanitizeFileName(wide);
    EXPECT_EQ(cut.size(), kMaxSanitizedFileNameBytes - 1);
    EXPECT_EQ(sanitizeFileName(cut), cut);  // still valid UTF-8, nothing more to replace
}

}  // namespace
