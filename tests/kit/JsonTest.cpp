/*
 * Pins down how JSON text is parsed, addressed by path, changed and written, and how numbers turn
 * into text and back. Much of it compares two routes to the same result: kit::parseJson against
 * nlohmann's ordered parser, parseJsonSkipping against a full parse with the member set to null
 * afterwards, and JsonObjectBuilder against the container's operator[]. These comparisons go
 * through dump(), because the text shows member order as well as values. The random tests use
 * fixed seeds, so a failure repeats from run to run with the same standard library.
 */
#include "platform/kit/Json.h"
#include "platform/kit/NumberText.h"
#include "support/NestedJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iterator>
#include <random>
#include <string>

namespace {

using kit::JsonDocument;

TEST(JsonDocument, KeepsMemberOrderAndWritesPrettyOrCompact) {
    JsonDocument d;
    d.updateInt("zeta", 1);
    d.updateString("alpha", "a");
    d.updateBool("mid", true);
    d.updateString("nested.name", "n");
    d.updateNumber("nested.weight", "37.5");
    d.updateInt("zeta", 2);  // replaced in place, not moved
    // The argument asks for compact text: true gives a single line, false gives line breaks and
    // two-space indentation.
    EXPECT_EQ(d.emit(true), R"({"zeta":2,"alpha":"a","mid":true,"nested":{"name":"n","weight":37.5}})");
    EXPECT_EQ(d.emit(false),
              "{\n  \"zeta\": 2,\n  \"alpha\": \"a\",\n  \"mid\": true,\n  \"nested\": {\n    \"name\": \"n\",\n"
              "    \"weight\": 37.5\n  }\n}");
}

TEST(JsonDocument, ReadsByDottedPathWithKitRules) {
    JsonDocument d;
    ASSERT_TRUE(d.load(R"({"a":{"b":{"c":"deep"},"n":12,"f":-3.9,"s":" 42x","t":true,"z":null,
                          "arr":[1,{"x":"y"}]},"x.y":{"q":5}})"));
    EXPECT_EQ(d.stringOf("a.b.c").value(), "deep");
    EXPECT_EQ(d.stringOf("a.n").value(), "12");
    // An object read as a string comes back as its compact JSON text, not as a missing value.
    EXPECT_EQ(d.stringOf("a.b").value(), R"({"c":"deep"})");
    EXPECT_EQ(d.stringOf("a.t").value(), "true");
    // Null and missing both read as no value; hasMember() further down still reports the null
    // member as present.
    EXPECT_FALSE(d.stringOf("a.z").has_value());
    EXPECT_FALSE(d.stringOf("a.missing").has_value());
    EXPECT_EQ(d.intOf("a.n"), 12);
    // A fraction is cut toward zero, -3.9 to -3, and a string gives its leading integer after
    // blanks, " 42x" to 42. A missing member gives 0, so a result of 0 does not prove that the
    // member exists.
    EXPECT_EQ(d.intOf("a.f"), -3);
    EXPECT_EQ(d.intOf("a.s"), 42);
    EXPECT_EQ(d.intOf("a.missing"), 0);
    EXPECT_TRUE(d.boolOf("a.t"));
    // A number is not taken for a truth value: 12 reads as false.
    EXPECT_FALSE(d.boolOf("a.n"));
    EXPECT_TRUE(d.isNullOf("a.z"));
    EXPECT_TRUE(d.hasMember("a.z"));
    EXPECT_EQ(d.stringOf("a.arr[1].x").value(), "y");
    // An index written as [i] stands for the number given to setI(), so with 0 the next path means
    // arr[0], which holds 1.
    d.setI(0);
    EXPECT_EQ(d.intOf("a.arr[i]"), 1);
    // Quotes make the dot part of the name: this path has two steps, x.y and then q.
    EXPECT_EQ(d.intOf("\"x.y\".q"), 5);
    // Malformed paths find nothing: empty steps, an index that is open or not a number, and a
    // quote that is never closed.
    for (const char* bad : {"", ".", "a.", "a..b", "a[", "a[x]", "\"open"}) EXPECT_FALSE(d.hasMember(bad)) << bad;
}

TEST(JsonDocument, RejectsInvalidOrNonObjectTextAndKeepsContent) {
    JsonDocument d;
    d.updateInt("keep", 1);
    // The array and the bare string are valid JSON but are refused too, because a document has to
    // be an object at the top.
    for (const char* bad : {"{", "[1,2]", "\"text\"", "{\"a\":1,}", ""}) {
        EXPECT_FALSE(d.load(bad)) << bad;
        EXPECT_FALSE(d.error().empty());
    }
    EXPECT_EQ(d.intOf("keep"), 1);
    EXPECT_TRUE(d.load("\xEF\xBB\xBF{\"bom\":1}")) << "a byte-order mark is skipped";
    EXPECT_EQ(d.intOf("bom"), 1);
}

TEST(ParseJson, NestingAndSizeLimits) {
    // The escaped quote in the middle does not end the string. A depth count that looked inside
    // strings, or that stopped the string at that quote, would refuse this valid text.
    const std::string bracketsInText = "{\"a\":\"" + std::string(500, '[') + "\\\"{{\"}";
    std::string overSizeLimit(kit::kJsonMaxBytes + 1, 'x');   // a JSON string one byte too long
    // Overwriting the first and last x with quotes keeps the length at kJsonMaxBytes + 1 and makes
    // the text valid JSON, so its size is the only reason left to refuse it.
    overSizeLimit.front() = overSizeLimit.back() = '"';
    struct Case {
        const char* what;
        std::string text;
        const char* error;   // nullptr: accepted
    } cases[] = {
        {"at the depth limit", zelvo::test::deeplyNestedJson(kit::kJsonMaxDepth), nullptr},
        {"one level deeper", zelvo::test::deeplyNestedJson(kit::kJsonMaxDepth + 1), "nested deeper than 128 levels"},
        {"200,000 levels", zelvo::test::deeplyNestedJson(200000), "nested deeper than 128 levels"},
        {"brackets inside a string", bracketsInText, nullptr},
        {"one byte over the size limit", std::move(overSizeLimit), "larger than 16 MB"},
        {"cut short", zelvo::test::deeplyNestedJson(20).substr(0, 57), "not valid JSON"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto parsed = kit::parseJson(c.text, &error);
        EXPECT_EQ(parsed.has_value(), c.error == nullptr) << c.what;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
        JsonDocument d;
        d.updateInt("kept", 1);
        // parseJson() takes other top-level values as well, load() only an object, hence the extra
        // look at the first character.
        EXPECT_EQ(d.load(c.text), c.error == nullptr && c.text[0] == '{') << c.what;
        if (c.error) {
            EXPECT_EQ(d.emit(true), R"({"kept":1})") << c.what;
        }
    }
}

// An object of count members "m0".."m{count-1}" with value i, followed by extra members.
std::string wideObject(int count, const std::string& extra) {
    // Each generated member ends with a comma, so with a count above zero the text is valid only
    // if extra supplies another member. wideObject(2, "\"x\":1") gives {"m0":0,"m1":1,"x":1},
    // while an empty extra leaves a trailing comma, which the refusal cases below make use of.
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + extra + "}";
}

TEST(ParseJson, BuildsTheSameValueAsTheLibrarysOwnParser) {
    // Repeated names keep their first place and take the last value, in small objects and in objects
    // large enough to be searched through the hash table; nested values replace one another whole.
    const std::string texts[] = {
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"x":1,"y":[1,2]},"b":0,"a":"now text","c":{"a":1,"a":{"deep":true}}})",
        R"([{"k":1,"k":2},{"k":3},[],{},"s",null,-0.0,1e300,18446744073709551615,-9223372036854775808])",
        wideObject(15, R"("m3":"again","new":1,"m0":null)"),   // the 16th member turns the table on
        wideObject(16, R"("m15":[1],"m0":{"a":1})"),
        wideObject(1000, R"("m999":"last","m0":"first","m500":{"m500":1,"m500":2},"tail":true)"),
        "{\"" + std::string(300, 'k') + "\":1,\"" + std::string(300, 'k') + "\":2}",
        R"("just a string")",
        "17",
    };
    for (const std::string& text : texts) {
        const auto parsed = kit::parseJson(text);
        ASSERT_TRUE(parsed) << text.substr(0, 80);
        // Comparing the dumped text also catches a repeated name that moved to a later place,
        // which an unordered comparison would miss.
        EXPECT_EQ(parsed->dump(), nlohmann::ordered_json::parse(text).dump()) << text.substr(0, 80);
    }
    // Texts that have to be refused: a repeated name with no value, a comma before the closing
    // brace, and an array left open.
    for (const std::string& text : {wideObject(40, "\"m1\":"), wideObject(40, "\"m1\":1,"), wideObject(40, "") + "x",
                                   std::string(R"({"a":1,"a"})"), std::string("[1,2")}) {
        EXPECT_FALSE(kit::parseJson(text)) << text.substr(text.size() - 20);
        // The false argument turns exceptions off; the library then reports a syntax error through
        // a discarded value.
        EXPECT_TRUE(nlohmann::ordered_json::parse(text, nullptr, false).is_discarded());
    }
}

// Skipping concerns names directly in the top-level object: the first case keeps {"skip":3} inside
// b and {"skip":4} inside c. The skipped member stays in its place as null, and a repeat of it
// folds into the first, so two of them leave one.
TEST(ParseJson, ASkippedTopLevelMemberIsCheckedAndReadsAsNull) {
    const struct {
        std::string text;
        const char* parsed;   // nullptr: refused
    } cases[] = {
        {R"({"a":1,"skip":{"x":[1,{"y":2}]},"b":[{"skip":3}],"c":{"skip":4}})",
         R"({"a":1,"skip":null,"b":[{"skip":3}],"c":{"skip":4}})"},
        {R"({"skip":[1,2],"a":true,"skip":"again"})", R"({"skip":null,"a":true})"},
        {R"({"skip":7,"after":{"deep":[[]]}})", R"({"skip":null,"after":{"deep":[[]]}})"},
        {R"([{"skip":1}])", R"([{"skip":1}])"},
        {R"({"skip":{"x":[1,}})", nullptr},
        {R"({"skip":{"x":1})", nullptr},
        {"{\"skip\":" + zelvo::test::deeplyNestedJson(kit::kJsonMaxDepth) + "}", nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto parsed = kit::parseJsonSkipping(c.text, "skip", &error);
        ASSERT_EQ(parsed.has_value(), c.parsed != nullptr) << c.text.substr(0, 60);
        if (parsed) {
            EXPECT_EQ(parsed->dump(), c.parsed);
        }
        // The full parser has to agree on validity: leaving a member out must not make damaged
        // text acceptable.
        EXPECT_EQ(kit::parseJson(c.text).has_value(), c.parsed != nullptr) << c.text.substr(0, 60);
    }
    std::string error;
    // The outer object adds one level to a value that is already at the limit, so the depth is
    // exceeded by one even though the excess lies wholly inside the skipped member.
    EXPECT_FALSE(kit::parseJsonSkipping("{\"skip\":" + zelvo::test::deeplyNestedJson(kit::kJsonMaxDepth) + "}", "skip", &error));
    EXPECT_NE(error.find("nested deeper than 128 levels"), std::string::npos) << error;
}

TEST(ParseJson, SkippingAcceptsAndBuildsExactlyWhatTheFullParseDoes) {
    // The full parse with the skipped member then set to null is the reference, for texts of the
    // plain form the program writes and for thousands of damaged copies of them.
    const auto reference = [](std::string_view text) -> std::optional<std::string> {
        auto parsed = kit::parseJson(text);
        if (!parsed) return std::nullopt;
        // Nulled only when present, since operator[] would add a missing member and make the two
        // results differ.
        if (parsed->is_object() && parsed->contains("p")) (*parsed)["p"] = nullptr;
        return parsed->dump();
    };
    // Both lambdas turn a refusal into an empty optional, so one comparison checks acceptance and,
    // for accepted text, the whole content.
    const auto skipping = [](std::string_view text) -> std::optional<std::string> {
        auto parsed = kit::parseJsonSkipping(text, "p");
        if (!parsed) return std::nullopt;
        return parsed->dump();
    };
    const std::string bases[] = {
        "{\n  \"author\": \"Ann \\\"Q\\\" \\\\ \xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80\",\n  \"notes\": \"a\\nb\\u00e9\\u0000\\/\",\n"
        "  \"p\": {\n    \"a\": 0.5,\n    \"b\": -1.25e-05,\n    \"c\": [1, {\"d\": \"x\"}, []],\n    \"e\": \"\\ud83d\\ude00\",\n"
        "    \"f\": 1e99,\n    \"g\": 123456789012345678901234,\n    \"h\": true,\n    \"i\": null,\n    \"j\": -0\n  },\n"
        "  \"tags\": [\"x\", 2, {\"k\": false}],\n  \"p\": {\"z\": 1E+2}\n}\n",
        R"({"p":[0.1,-2,3e-7],"q":{"p":{"x":1}}})",
        R"({"a":1,"p":"text","b":[{"p":null}]})",
        R"({"p":1e400})",
        R"({"p":0.0000000000000000000001e-99})",
        R"({"p":"\udc00"})",
        R"({"p":1,"p\u0000":2,"\u0070":3})",
        "{\"p\":" + zelvo::test::deeplyNestedJson(kit::kJsonMaxDepth - 1) + "}",
        "{\"p\":" + zelvo::test::deeplyNestedJson(kit::kJsonMaxDepth) + "}",
        "\xEF\xBB\xBF{\"p\":1}",
        "{\"p\":\"\x7f\"}",
    };
    for (const std::string& text : bases) EXPECT_EQ(skipping(text), reference(text)) << text.substr(0, 60);
    // UTF-8 at the edges of what RFC 3629 allows, inside the skipped member where the library never sees it.
    for (const char* utf8 : {"\xe0\xa0\x80", "\xed\x9f\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xc2\x80", "\xef\xbf\xbf",
                             "\xe0\x80\x80", "\xed\xa0\x80", "\xf0\x80\x80\x80", "\xf4\x90\x80\x80", "\xc0\x80", "\xc1\xbf",
                             "\xf5\x80\x80\x80", "\x80", "\xe2\x9c", "\xe2\x9c\x22"}) {
        // The sequence ends right before the closing quote. In the last one the third byte is
        // itself a quote, so a check that relied on the length announced by the first byte would
        // run past the end of the string.
        const std::string text = std::string("{\"p\":[\"") + utf8 + "\"]}";
        EXPECT_EQ(skipping(text), reference(text)) << text;
    }

    // The zero byte is added as a single character, because a string built from a plain literal
    // would stop there and lose the bytes after it.
    const std::string bytes = std::string("{}[],:\"\\-+.eE0159aunltrfxp \n\t") + '\0' +
                              "\x1f\x7f\x80\xbf\xc2\xe0\xed\xf0\xf4\xff";
    std::mt19937 rng(11);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = bases[round % 3];
        // Each copy gets one to three edits, and each edit overwrites, removes or inserts one byte
        // at a random position.
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
            const size_t at = rng() % text.size();
            const char b = bytes[rng() % bytes.size()];
            switch (rng() % 3) {
            case 0: text[at] = b; break;
            case 1: text.erase(at, 1); break;
            default: text.insert(at, 1, b); break;
            }
            // Keeps the length above zero, since the next edit takes a remainder by text.size().
            if (text.empty()) text = "{";
        }
        const auto want = reference(text);
        accepted += want.has_value();
        // Stops at the first mismatch, where the printed text is enough to reproduce it.
        ASSERT_EQ(skipping(text), want) << text;
    }
    // Without this floor the test could pass with both parsers refusing every copy, and no content
    // would ever be compared.
    EXPECT_GT(accepted, 1000) << "the damaged copies also include valid ones";
}

TEST(JsonDocument, FindsEveryMemberOfAWideObjectAndNoMissingOne) {
    JsonDocument d;
    ASSERT_TRUE(d.load(wideObject(2000, R"("m7":"seven","nested":{"m1":"inner"})")));
    // 2000 generated members plus nested make 2001; the repeated m7 replaces the earlier value and
    // adds nothing.
    EXPECT_EQ(d.value().size(), 2001u);
    EXPECT_EQ(d.intOf("m0"), 0);
    EXPECT_EQ(d.intOf("m1999"), 1999);
    EXPECT_EQ(d.stringOf("m7").value(), "seven");
    EXPECT_EQ(d.value().begin().key(), "m0");
    EXPECT_EQ(std::prev(d.value().end()).key(), "nested");
    EXPECT_EQ(d.stringOf("nested.m1").value(), "inner");
    // Near misses: one past the last number, a bare prefix, another letter case, a leading zero, a
    // name that exists only outside nested, and a step into a number.
    for (const char* missing : {"m2000", "m", "M1", "m01", "nested.m0", "m1.x"}) EXPECT_FALSE(d.hasMember(missing)) << missing;
}

TEST(JsonObjectBuilder, MatchesOperatorIndexWhileKeepingOrder) {
    // The same sequence of names, many repeated, through the builder and through the container's
    // own operator[]: the same members in the same order with the same values.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(0, 499);
    nlohmann::ordered_json viaBuilder = nlohmann::ordered_json::object();
    nlohmann::ordered_json viaIndex = nlohmann::ordered_json::object();
    // Added before the builder is made, so the builder also has to find members that the object
    // already held.
    viaBuilder["existing"] = viaIndex["existing"] = "before";
    kit::JsonObjectBuilder builder(viaBuilder);
    for (int step = 0; step < 3000; ++step) {
        // Step 0 is a multiple of both 100 and 7, so the builder's first task is to look up
        // "existing", which has to yield "before".
        const std::string name = step % 100 == 0 ? "existing" : "n" + std::to_string(pick(rng));
        if (step % 7 == 0) {
            // A lookup alone adds the member as null.
            EXPECT_EQ(builder[name], viaIndex[name]) << name;
        } else {
            builder[name] = step;
            viaIndex[name] = step;
        }
    }
    EXPECT_EQ(viaBuilder.dump(), viaIndex.dump());
    EXPECT_EQ(viaBuilder.begin().key(), "existing");
}

TEST(JsonDocument, UpdateCreatesObjectsButNotThroughScalars) {
    JsonDocument d;
    EXPECT_TRUE(d.updateString("a.b.c", "x"));
    EXPECT_FALSE(d.updateString("a.b.c.d", "y")) << "a.b.c is a string";
    // Writing to index 2 of a list that does not exist creates the array and fills places 0 and 1
    // with null.
    EXPECT_TRUE(d.updateInt("list[2]", 7));
    EXPECT_EQ(d.emit(true), R"({"a":{"b":{"c":"x"}},"list":[null,null,7]})");
}

TEST(JsonDocument, InvalidUtf8IsWrittenAsReplacementNotAFailure) {
    JsonDocument d;
    // The literal is split because a b directly after \xFF would be read as a further hex digit.
    d.updateString("s", "a\xFF" "b");
    // The library's dump() throws on invalid UTF-8 by default. Here the byte FF comes out as
    // U+FFFD, which is EF BF BD in UTF-8, and the text around it is kept.
    EXPECT_EQ(d.emit(true), "{\"s\":\"a\xEF\xBF\xBD" "b\"}");
}

TEST(NumberForm, NumbersKeepTheirDecimalText) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {{"50", "50"}, {"37.5", "37.5"}, {"-4", "-4"}, {"0", "0"}, {"1234567890123", "1234567890123"},
                 {"0.1", "0.1"}, {"12.3457", "12.3457"}, {"18446744073709551615", "18446744073709551615"}};
    // The last case is the largest unsigned 64-bit value: it does not fit a signed integer and
    // would lose digits as a double.
    for (const auto& c : cases) {
        JsonDocument d;
        ASSERT_TRUE(d.updateNumber("n", c.text)) << c.text;
        EXPECT_EQ(d.emit(true), std::string("{\"n\":") + c.written + "}") << c.text;
    }
    // The JSON grammar decides, not what C conversion functions would read: 01, +1, "1." and nan
    // are refused, and a refusal stores no member.
    for (const char* bad : {"", "abc", "1.", "01", "+1", "1e", "nan", "inf", "1 "}) {
        JsonDocument d;
        EXPECT_FALSE(d.updateNumber("n", bad)) << bad;
        EXPECT_FALSE(d.hasMember("n"));
    }
}

// The limit counts significant digits, not decimals: 33.333333 keeps two before the point and four
// after it. Trailing zeros are dropped, and 1234567, with seven digits before the point, switches
// to an exponent. Such text does not always read back as the same double.
TEST(NumberText, DoubleToTextHasSixSignificantDigits) {
    EXPECT_EQ(doubleToText(50.0), "50");
    EXPECT_EQ(doubleToText(0.1), "0.1");
    EXPECT_EQ(doubleToText(37.5), "37.5");
    EXPECT_EQ(doubleToText(33.333333), "33.3333");
    EXPECT_EQ(doubleToText(12.3456789), "12.3457");
    EXPECT_EQ(doubleToText(1234567.0), "1.23457e+06");
}

// Leading blanks are skipped and reading stops at the first character that is not a digit, so
// "1700000000|sig" gives the number before the bar. Text without a leading number gives 0, just as
// "0" would, and values out of range are held at the nearest 64-bit limit.
TEST(NumberText, TextToInt64ReadsTheLeadingInteger) {
    EXPECT_EQ(textToInt64(""), 0);
    EXPECT_EQ(textToInt64(" 1234567890"), 1234567890);
    EXPECT_EQ(textToInt64("1700000000|sig"), 1700000000);
    EXPECT_EQ(textToInt64("-17abc"), -17);
    EXPECT_EQ(textToInt64("abc"), 0);
    EXPECT_EQ(textToInt64("99999999999999999999"), INT64_MAX);
    EXPECT_EQ(textToInt64("-99999999999999999999"), INT64_MIN);
}

}  // namespace
