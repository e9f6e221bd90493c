#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <fstream>

#include "platform/gui/CBitmap.h"
#include "platform/gui/ResourceModule.h"
#include "platform/gui/ResourcePack.h"
#include "support/TempDir.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> pngOf(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(
        s, [](void* c, const unsigned char* d, unsigned int n) { auto* v = static_cast<std::vector<uint8_t>*>(c); v->insert(v->end(), d, d + n); return CAIRO_STATUS_SUCCESS; },
        &out);
    cairo_surface_destroy(s);
    return out;
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i)); }

}  // namespace

TEST(ResourcePack, RoundTripFindsEveryEntryById) {
    auto data = ResourcePack::build({{20105, bytes("theme two")}, {105, bytes("default")}, {1105, bytes("default 150")}});
    ResourcePack p;
    ASSERT_TRUE(p.openMemory(data.data(), data.size()));
    EXPECT_EQ(p.size(), 3u);
    const uint8_t* d;
    size_t n;
    ASSERT_TRUE(p.find(1105, d, n));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), n), "default 150");
    EXPECT_FALSE(p.find(106, d, n));
}

TEST(ResourcePack, MalformedDataIsRefused) {
    auto good = ResourcePack::build({{1, bytes("aaaa")}, {2, bytes("bbbb")}});
    struct Case { const char* name; std::vector<uint8_t> data; };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    { auto v = good; v[0] = 'X'; cases.push_back({"bad magic", v}); }
    { auto v = good; put32(v, 4, 7); cases.push_back({"unknown version", v}); }
    { auto v = good; put32(v, 8, 1000000); cases.push_back({"count beyond data", v}); }
    { auto v = good; put32(v, 12 + 4, uint32_t(v.size() - 2)); cases.push_back({"entry runs past the end", v}); }
    { auto v = good; put32(v, 12 + 8, 0xFFFFFFF0u); cases.push_back({"huge length", v}); }
    { auto v = good; put32(v, 12, 5); cases.push_back({"unsorted index", v}); }
    cases.push_back({"index cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
    for (const auto& c : cases) {
        ResourcePack p;
        EXPECT_FALSE(p.openMemory(c.data.data(), c.data.size())) << c.name;
        const uint8_t* d;
        size_t n;
        EXPECT_FALSE(p.find(1, d, n)) << c.name;
    }
}

// The theme file is outside input: a damaged file is refused (the editor then uses theme 0),
// a good one loads once and stays loaded.
TEST(ResourceModule, ThemeFileLoadsOnceAndDamagedFilesAreRefused) {
    zelvo::test::TempDir dir;
    ResourceModule::unloadThemeFileForTests();
    auto lib = ResourcePack::build({{1105, pngOf(3, 2)}, {905, pngOf(5, 5)}});
    ASSERT_TRUE(ResourceModule::setLibraryImages(lib.data(), lib.size()));

    std::string bad = (dir / "bad.zthm").string();
    auto good = ResourcePack::build({{20105, pngOf(7, 4)}});
    { std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size() / 2)); }
    EXPECT_FALSE(ResourceModule::loadThemeFile(bad));
    EXPECT_FALSE(ResourceModule::loadThemeFile((dir / "missing.zthm").string()));
    EXPECT_FALSE(ResourceModule::isThemeFileLoaded());
    // Themed ids fall back to the library, which does not hold them: an empty bitmap.
    CBitmap missing(CResourceDescription(2, 20105));
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.getWidth(), 0);

    std::string ok = (dir / "zelvo.zthm").string();
    { std::ofstream(ok, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size())); }
    EXPECT_TRUE(ResourceModule::loadThemeFile(ok));
    std::remove(ok.c_str());
    EXPECT_TRUE(ResourceModule::loadThemeFile(ok)) << "a loaded theme file is not read again";

    CBitmap themed(CResourceDescription(2, 20105));
    EXPECT_EQ(themed.getWidth(), 7);
    CBitmap library(CResourceDescription(0, 1105));
    EXPECT_EQ(library.getWidth(), 3);
    // Theme 0 never reads the theme file.
    CBitmap notThere(CResourceDescription(0, 20105));
    EXPECT_FALSE(notThere.isLoaded());
    ResourceModule::unloadThemeFileForTests();
}

TEST(ResourceModule, DamagedPngGivesAnEmptyBitmap) {
    auto lib = ResourcePack::build({{7, bytes("\x89PNG\r\n\x1a\n-not-really")}});
    ASSERT_TRUE(ResourceModule::setLibraryImages(lib.data(), lib.size()));
    CBitmap b(CResourceDescription(0, 7));
    EXPECT_FALSE(b.isLoaded());
}
