// The kit operations preset storage adds: block file access, SHA-512, AES-256-CBC, path parts,
// folder trees, compressed texts, XML documents and zip archives.
#include "platform/kit/Aes256Cbc.h"
#include "platform/kit/CompressedText.h"
#include "platform/kit/FileStream.h"
#include "platform/kit/FolderTree.h"
#include "platform/kit/LineEnds.h"
#include "platform/kit/PathParts.h"
#include "platform/kit/Sha512.h"
#include "platform/kit/XmlDocument.h"
#include "platform/kit/ZipWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;
using zelvo::test::TempDir;

namespace {

// One file goes through three openings: written and closed, read back in pieces, then patched in
// place. Each stage relies on the bytes the one before it left, so their order matters.
TEST(FileStream, WritesReadsSeeksAndReportsSize) {
    TempDir dir;
    const std::string path = (dir / "f.bin").string();
    {
        kit::FileStream out;
        ASSERT_TRUE(out.open(path, kit::FileStream::Mode::Write));
        ASSERT_TRUE(out.write("hello world", 11));
        // The size is asked while the stream is still open, so the 11 bytes just written must
        // count before any close.
        EXPECT_EQ(out.size(), 11);
        ASSERT_TRUE(out.close());
    }
    kit::FileStream in;
    ASSERT_TRUE(in.open(path, kit::FileStream::Mode::Read));
    char buf[32] = {};
    EXPECT_EQ(in.read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    ASSERT_TRUE(in.seek(6));
    // From offset 6 only 5 of the 11 bytes remain, so a request for 32 gives a short read of 5.
    // The next read returns 0 for the end of the file, which callers can tell from the -1 of a
    // stream that is not open.
    EXPECT_EQ(in.read(buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(in.read(buf, sizeof buf), 0);
    EXPECT_FALSE(in.write("x", 1));

    kit::FileStream both;
    // ReadWrite must keep the existing content. If it emptied the file as it opened, the last read
    // would find a single "J" and not 11 bytes.
    ASSERT_TRUE(both.open(path, kit::FileStream::Mode::ReadWrite));
    ASSERT_TRUE(both.seek(0));
    ASSERT_TRUE(both.write("J", 1));
    both.close();
    kit::FileStream again;
    ASSERT_TRUE(again.open(path, kit::FileStream::Mode::Read));
    EXPECT_EQ(again.read(buf, 11), 11);
    EXPECT_EQ(std::string(buf, 11), "Jello world");
}

TEST(FileStream, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    // One stream object is reused for each refusal, so a failed open must leave it closed and
    // ready for another try.
    kit::FileStream f;
    EXPECT_FALSE(f.open((dir / "missing").string(), kit::FileStream::Mode::Read));
    EXPECT_FALSE(f.open(dir.path().string(), kit::FileStream::Mode::Read));
    EXPECT_FALSE(f.open("", kit::FileStream::Mode::Write));
    const std::string fifo = (dir / "pipe").string();
    // Nothing opens the writing end of this pipe, so an ordinary blocking open for reading would
    // wait forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(f.open(fifo, kit::FileStream::Mode::Read));  // and does not hang
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.read(nullptr, 0), -1);
    EXPECT_EQ(f.size(), -1);
}

TEST(Sha512, KnownDigest) {
    EXPECT_EQ(kit::sha512Hex("abc"),
              "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
              "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F");
    // The second argument selects lower case. Eight digits are enough here, since the whole digest
    // is compared above.
    EXPECT_EQ(kit::sha512Hex("abc", false).substr(0, 8), "ddaf35a1");
}

TEST(Aes256Cbc, MatchesTheStandardCipherAndRoundTrips) {
    const std::string key = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    const std::string iv = "0f0e0d0c0b0a09080706050403020100";
    // Reference value from the openssl command line tool with the same key and vector.
    EXPECT_EQ(kit::aes256CbcEncryptToBase64(":w:Basses/Soft", key, iv).value_or(""), "S27qCwuMyy5v8OeJTnolAA==");
    // The lengths cover no bytes, part of a block, multi-byte characters and several blocks: 100
    // bytes pad to 112, or seven blocks. The key here is a plain phrase, so keys need not be hex
    // digits.
    for (const std::string& plain : {std::string(), std::string("x"), std::string(":f:Pads/\xC3\xA9t\xC3\xA9"),
                                    std::string(100, 'a')}) {
        const auto cipher = kit::aes256CbcEncryptToBase64(plain, "a passphrase key", iv);
        ASSERT_TRUE(cipher);
        // The fallback "FAIL" separates a failed decryption from one that rightly gives the empty
        // text.
        EXPECT_EQ(kit::aes256CbcDecryptFromBase64(*cipher, "a passphrase key", iv).value_or("FAIL"), plain);
    }
    EXPECT_FALSE(kit::aes256CbcEncryptToBase64("x", key, "0f0e"));
    EXPECT_FALSE(kit::aes256CbcDecryptFromBase64("not base64!", key, iv));
    // Padding gives even an empty text a full block, so empty cipher text is never a valid result
    // of encryption and is refused.
    EXPECT_FALSE(kit::aes256CbcDecryptFromBase64("", key, iv));
    EXPECT_FALSE(kit::aes256CbcDecryptFromBase64("AAAA", key, iv));  // not whole blocks
    // CBC carries no proof of the key. A wrong one usually breaks the padding, but may by chance
    // leave it valid and yield garbage, so both outcomes are accepted.
    const auto other = kit::aes256CbcDecryptFromBase64("S27qCwuMyy5v8OeJTnolAA==", "another key", iv);
    EXPECT_TRUE(!other || *other != ":w:Basses/Soft");
}

TEST(PathParts, SplitsOnEitherSeparator) {
    struct Case { const char* path; const char* folder; const char* file; const char* stem; const char* ext; };
    // The extension starts after the last dot, so "c.zvp.zip" has the stem "c.zvp". A leading dot
    // belongs to the name, and a final dot is dropped from the stem and leaves an empty extension,
    // just as "name" does.
    const Case cases[] = {
        {"a/b/c.zvp.zip", "a/b", "c.zvp.zip", "c.zvp", "zip"},
        {"C:\\x\\Lead.zvp2", "C:\\x", "Lead.zvp2", "Lead", "zvp2"},
        {"name", "", "name", "name", ""},
        {"/abs/.hidden", "/abs", ".hidden", ".hidden", ""},
        {"dir/", "dir", "", "", ""},
        {"trailing.", "", "trailing.", "trailing", ""},
    };
    for (const auto& c : cases) {
        const auto p = kit::splitPath(c.path);
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.fileName, c.file) << c.path;
        EXPECT_EQ(p.stem, c.stem) << c.path;
        EXPECT_EQ(p.extension, c.ext) << c.path;
    }
}

TEST(FolderTree, WalksInOrderWithoutFollowingLinksAndDeletes) {
    TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "b" / "inner");
    fs::create_directories(root / "a");
    zelvo::test::writeFile(root / "b" / "inner" / "x.zvp2", "x");
    zelvo::test::writeFile(root / "c.txt", "c");
    TempDir outside;
    zelvo::test::writeFile(outside / "secret", "s");
    // The link leads to a folder outside the tree, so following it would show up as an extra
    // "secret" in the walk or as its loss after the deletion.
    fs::create_directory_symlink(outside.path(), root / "link");

    std::vector<std::string> seen;
    ASSERT_TRUE(kit::walkFolder(root.string(), [&](const kit::FolderEntry& e) {
        seen.push_back(e.relativePath + (e.isFolder ? "/" : ""));
        return true;
    }));
    // A folder comes before its contents and siblings are sorted by name, although "b" was created
    // before "a". The link has no slash: it is reported as something other than a folder, despite
    // its target.
    const std::vector<std::string> expected = {"a/", "b/", "b/inner/", "b/inner/x.zvp2", "c.txt", "link"};
    EXPECT_EQ(seen, expected);

    int visits = 0;
    // The first visit gives 1 < 2 and goes on, the second gives 2 < 2 and stops. A walk stopped by
    // its callback returns false, as does one whose folder is missing.
    EXPECT_FALSE(kit::walkFolder(root.string(), [&](const kit::FolderEntry&) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
    EXPECT_FALSE(kit::walkFolder((dir / "missing").string(), [](const kit::FolderEntry&) { return true; }));

    EXPECT_FALSE(kit::deleteFolder((root / "b").string(), false));  // not empty
    EXPECT_TRUE(kit::deleteFolder((root / "a").string(), false));
    // A link is refused as the folder to delete, even with contents included, yet one found inside
    // a deleted tree is removed without touching its target.
    EXPECT_FALSE(kit::deleteFolder((root / "link").string(), true));
    EXPECT_TRUE(kit::deleteFolder(root.string(), true));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(outside / "secret"));
    EXPECT_FALSE(kit::deleteFolder((dir / "missing").string(), true));
}

}  // namespace

namespace {

TEST(CompressedText, RoundTripsAndRejectsDamage) {
    const std::string text = "{\"version\":\"1.5.21-5399\",\"name\":\"\xC3\xA9t\xC3\xA9\"}";
    const std::string packed = kit::deflateToBase64(text);
    EXPECT_EQ(packed.find('\n'), std::string::npos);
    EXPECT_EQ(kit::inflateFromBase64(packed).value_or(""), text);
    EXPECT_FALSE(kit::inflateFromBase64("%%%"));
    // The second argument limits the unpacked size. These 4096 equal letters pack into very
    // little, so the limit has to apply to the output and not to the input.
    EXPECT_FALSE(kit::inflateFromBase64(kit::deflateToBase64(std::string(4096, 'a')), 100));
    std::string damaged = packed;
    // Choosing between two letters guarantees a real change whatever stood there. The damage may
    // surface as a failure or as different text, but never as the original.
    damaged[2] = damaged[2] == 'A' ? 'B' : 'A';
    const auto out = kit::inflateFromBase64(damaged);
    EXPECT_TRUE(!out || *out != text);
}

TEST(XmlDocument, ReadsFindsAndWritesPatchShapedDocuments) {
    const char* text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<JukeboxPatch version=\"1.0\">\n"
        "  <Properties deviceProductID=\"other\"><Object name=\"custom_properties\"/></Properties>\n"
        "  <Properties deviceProductID=\"com.tovlinDarir.Orvanta\" deviceVersion=\"1\">\n"
        "    <Object name=\"transient\"/>\n"
        "    <Object name=\"custom_properties\">\n"
        "      <Value property=\"osc1_fine\" type=\"number\"> 0.25 </Value>\n"
        "      <Value property=\"a&amp;b\" type=\"boolean\">true</Value>\n"
        "    </Object>\n"
        "  </Properties>\n"
        "</JukeboxPatch>\n";
    kit::XmlDocument doc;
    ASSERT_TRUE(doc.loadText(text));
    EXPECT_EQ(doc.root().tag(), "JukeboxPatch");
    // The first Properties has the same tag and also holds a "custom_properties" object, so only
    // the attribute match leads to the right one.
    const auto props = doc.root().findChild("Properties", "deviceProductID", "com.tovlinDarir.Orvanta");
    ASSERT_TRUE(props);
    EXPECT_EQ(props.attribute("deviceVersion"), "1");
    const auto object = props.findChild("Object", "name", "custom_properties");
    ASSERT_TRUE(object);
    const auto values = object.children();
    // The line breaks and indentation between the elements do not count as children.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].attribute("property"), "osc1_fine");
    // Spaces around a value are kept, so a caller that parses numbers has to allow for them.
    EXPECT_EQ(values[0].text(), " 0.25 ");
    EXPECT_EQ(values[1].attribute("property"), "a&b");
    EXPECT_FALSE(values[1].hasAttribute("missing"));
    EXPECT_FALSE(doc.root().findChild("Nothing"));
    // Searching an empty node gives another empty node, which is why lookups can be chained
    // without testing each step.
    EXPECT_EQ(kit::XmlNode().findChild("x").tag(), "");

    kit::XmlDocument out;
    auto root = out.createRoot("JukeboxPatch");
    root.setAttribute("version", "1.0");
    auto v = root.appendChild("Properties").appendChild("Value");
    // Both "<" and "&" must be escaped on output, otherwise the text would not load again.
    v.setAttribute("property", "x<y");
    v.setText("1 & 2");
    kit::XmlDocument back;
    ASSERT_TRUE(back.loadText(out.toText()));
    const auto value = back.root().findChild("Properties").findChild("Value", "property", "x<y");
    EXPECT_EQ(value.text(), "1 & 2");
}

TEST(XmlDocument, RefusesMalformedTextAndIgnoresDocumentTypes) {
    kit::XmlDocument doc;
    EXPECT_FALSE(doc.loadText("<a><b></a>"));
    // A failed load leaves the document without a root.
    EXPECT_FALSE(doc.root());
    EXPECT_FALSE(doc.loadText(""));
    EXPECT_FALSE(doc.loadFile("/nonexistent/file.ovpatch"));
    // An entity declared in a document type is never expanded.
    ASSERT_TRUE(doc.loadText("<!DOCTYPE a [<!ENTITY e \"EXPANDED\">]><a>&e;</a>"));
    // The document itself loads; only the entity's value must stay out of the text.
    EXPECT_EQ(doc.root().text().find("EXPANDED"), std::string::npos);
}

TEST(ZipWriter, WritesEntriesThatReadBack) {
    TempDir dir;
    kit::ZipWriter zip;
    // The explicit length is needed because the data starts with a zero byte, where a plain C
    // string would end.
    EXPECT_TRUE(zip.addBytes("Bass\\1. init.zvp", std::string("\0\1\2", 3)));
    EXPECT_TRUE(zip.addText("Pads/Soft.ovpatch", "<xml/>"));
    // A repeated name is refused and the first content stays, as the six bytes read back below
    // show. The names after it are refused as well, and none of them adds to the count.
    EXPECT_FALSE(zip.addText("Pads/Soft.ovpatch", "again"));
    EXPECT_FALSE(zip.addText("../escape", "x"));
    EXPECT_FALSE(zip.addText("/abs", "x"));
    EXPECT_FALSE(zip.addText("", "x"));
    EXPECT_EQ(zip.entryCount(), 2u);
    const std::string path = (dir / "out.zvp.zip").string();
    ASSERT_TRUE(zip.write(path));

    int err = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(zip_get_num_entries(archive, 0), 2);
    EXPECT_STREQ(zip_get_name(archive, 0, 0), "Bass/1. init.zvp");
    zip_file_t* f = zip_fopen(archive, "Pads/Soft.ovpatch", 0);
    ASSERT_NE(f, nullptr);
    // The zeroed buffer is longer than the entry, so the six bytes read end in a terminator for
    // the string comparison.
    char buf[16] = {};
    EXPECT_EQ(zip_fread(f, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "<xml/>");
    zip_fclose(f);
    zip_close(archive);

    kit::ZipWriter empty;
    const std::string emptyPath = (dir / "empty.zip").string();
    ASSERT_TRUE(empty.write(emptyPath));
    archive = zip_open(emptyPath.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(zip_get_num_entries(archive, 0), 0);
    zip_close(archive);

    std::string why;
    // The writer can be used again after a successful write. Missing parent folders are not
    // created, and the cause is passed back.
    EXPECT_FALSE(zip.write((dir / "no/such/dir/x.zip").string(), &why));
    EXPECT_FALSE(why.empty());
}

}  // namespace

namespace {

TEST(LineEnds, LfBecomesCrLfOnce) {
    EXPECT_EQ(kit::toCrLf("{\n  \"a\": 1\n}\n"), "{\r\n  \"a\": 1\r\n}\r\n");
    // A line feed that already follows a carriage return is left alone, so converting a text twice
    // changes nothing more.
    EXPECT_EQ(kit::toCrLf("x\r\ny"), "x\r\ny");
    EXPECT_EQ(kit::toCrLf("\n"), "\r\n");
    EXPECT_EQ(kit::toCrLf(""), "");
}

}  // namespace
