/*
 * Checks the kit's encoders, digest and identifier generator against published values, round trips
 * and malformed input. The decoders return an optional, so a failure is told apart from a valid
 * empty result, and the tests rely on that difference. The groups share no state.
 */
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "platform/kit/Sha256.h"
#include "platform/kit/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Base64, EncodesRfc4648Vectors) {
    // The lengths 0 to 6 cover each possible tail: one byte left over gives "==", two give "=",
    // none gives no padding.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}};
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(kit::base64Encode(plain), encoded);
        EXPECT_EQ(kit::base64Decode(encoded).value(), plain);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(kit::base64Decode(kit::base64Encode(all)).value(), all);
}

TEST(Base64, DecodeAcceptsLineBreaksAndRejectsGarbage) {
    EXPECT_EQ(kit::base64Decode("Zm9v\r\nYmFy\n").value(), "foobar");
    EXPECT_EQ(kit::base64Decode("Zm8").value(), "fo") << "missing padding";
    // In turn: a lone character holds only 6 bits, a foreign character, data after padding,
    // padding in front, a lone character after a full group, and too much padding.
    for (const char* bad : {"Z", "Zm9v!", "Zg==Zg==", "=Zg=", "Zm9vY", "Zg==="}) EXPECT_FALSE(kit::base64Decode(bad)) << bad;
}

TEST(Deflate, RoundTripsAndIsRawDeflate) {
    std::string data;
    // As 251 is prime, steps of 7 run through all the values 0 to 250 before repeating.
    for (int i = 0; i < 2900; ++i) data += static_cast<char>(i * 7 % 251);
    const std::string packed = kit::deflateRaw(data);
    ASSERT_FALSE(packed.empty());
    // 0x78 is the usual first byte of a zlib stream, which wraps the same compressed data in a
    // header and checksum.
    EXPECT_NE(static_cast<unsigned char>(packed[0]), 0x78) << "no zlib header";
    EXPECT_EQ(kit::inflateRaw(packed).value(), data);
    EXPECT_EQ(kit::inflateRaw(kit::deflateRaw("")).value(), "");
    // A fixed stream made by another encoder: raw deflate of "hello" with a fixed Huffman block.
    EXPECT_EQ(kit::inflateRaw(std::string("\xcb\x48\xcd\xc9\xc9\x07\x00", 7)).value(), "hello");
}

TEST(Deflate, CorruptTruncatedOrOversizedInputGivesNothing) {
    std::string data(100000, 'a');
    const std::string packed = kit::deflateRaw(data);
    EXPECT_FALSE(kit::inflateRaw(packed.substr(0, packed.size() / 2)));
    EXPECT_FALSE(kit::inflateRaw("not deflate at all \xff\xff\xff"));
    EXPECT_FALSE(kit::inflateRaw(packed, 1000)) << "over the output limit";
    // The limit is inclusive: exactly 100000 bytes may come out.
    EXPECT_TRUE(kit::inflateRaw(packed, 100000));
}

TEST(Sha256, KnownDigests) {
    // Hex digits are upper case unless the second argument is false.
    EXPECT_EQ(kit::sha256Hex(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(kit::sha256Hex("abc", false), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(kit::sha256("abc").size(), 32u);
}

TEST(Uuid, RandomVersion4LowerCase) {
    // 8-4-4-4-12 lower-case hex, version digit 4, variant 8..b.
    auto wellFormed = [](const std::string& id) {
        if (id.size() != 36) return false;
        for (size_t i = 0; i < id.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? id[i] != '-' : !((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f'))) return false;
        }
        // With the dashes counted, the third group starts at index 14 and the fourth at 19, where
        // the version and variant digits stand.
        return id[14] == '4' && std::string("89ab").find(id[19]) != std::string::npos;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = kit::newUuid();
        EXPECT_TRUE(wellFormed(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
