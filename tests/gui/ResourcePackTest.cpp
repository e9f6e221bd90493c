#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/ResourceModule.h"
#include "platform/gui/ResourcePack.h"
#include "support/TempDir.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A PNG of one colour.
std::vector<uint8_t> solidPng(int w, int h, CColor c) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(
        s, [](void* c, const unsigned char* d, unsigned int n) { auto* v = static_cast<std::vector<uint8_t>*>(c); v->insert(v->end(), d, d + n); return CAIRO_STATUS_SUCCESS; },
        &out);
    cairo_surface_destroy(s);
    return out;
}

std::vector<uint8_t> pngOf(int w, int h) { return solidPng(w, h, CColor{0, 0, 0, 0}); }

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

// A pack on a file reads its index when opened and an image's bytes when that image is asked for.
// The file is outside input that may change under a loaded pack: bytes cut off after the load are
// missing (never read past the end), bytes read before stay what they were.
TEST(ResourcePack, FilePackReadsImagesWhenAskedAndMissesWhatTheFileLost) {
    zelvo::test::TempDir dir;
    const std::string path = (dir / "pack.zthm").string();
    auto data = ResourcePack::build({{1, bytes("first")}, {2, bytes("second image")}, {3, bytes("third")}});
    auto write = [&path](const std::vector<uint8_t>& v, size_t n) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(v.data()), std::streamsize(n));
    };
    write(data, data.size());
    ResourcePack p;
    ASSERT_TRUE(p.openFile(path));
    EXPECT_EQ(p.size(), 3u);
    const uint8_t* d = nullptr;
    size_t n = 0;
    ASSERT_TRUE(p.find(3, d, n));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), n), "third");
    // Cut inside entry 2's bytes (entries are laid out by id, 3 last).
    write(data, data.size() - 5 - 4);
    EXPECT_FALSE(p.find(2, d, n)) << "bytes the file no longer holds";
    ASSERT_TRUE(p.find(1, d, n));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), n), "first");
    ASSERT_TRUE(p.find(3, d, n));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), n), "third") << "read before the cut";
    EXPECT_FALSE(p.find(4, d, n));

    // The same checks as for memory refuse a file cut short before it is opened.
    write(data, data.size() - 1);
    ResourcePack cut;
    EXPECT_FALSE(cut.openFile(path));
    EXPECT_FALSE(cut.find(1, d, n));
    EXPECT_FALSE(cut.openFile((dir / "missing.zthm").string()));
    EXPECT_FALSE(cut.openFile(dir.path().string())) << "a folder";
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

// Pictures derived from pack images (panels with their captions) are drawn once and shared, but
// only by callers that ask for the same source and the same recipe.
TEST(SharedImages, DerivedPicturesAreSharedBySourceAndRecipeOnly) {
    static const auto lib = ResourcePack::build({{1, solidPng(6, 4, CColor{255, 0, 0, 255})}, {2, solidPng(6, 4, CColor{0, 0, 255, 255})}});
    ASSERT_TRUE(ResourceModule::setLibraryImages(lib.data(), lib.size()));
    int paints = 0;
    auto dot = [&paints](uint8_t green) {
        return [&paints, green](CDrawContext& c) {
            ++paints;
            c.setFillColor(CColor{0, green, 0, 255});
            c.drawRect(CRect(0, 0, 1, 1), kDrawFilled);
        };
    };
    CBitmap red(CResourceDescription(0, 1)), blue(CResourceDescription(0, 2));
    ASSERT_TRUE(red.isShared());
    CBitmap* a = CBitmap::derive(&red, "dot 200", dot(200));
    CBitmap* again = CBitmap::derive(&red, "dot 200", dot(200));
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(a->getSurface(), again->getSurface());
    EXPECT_TRUE(a->isShared());
    EXPECT_EQ(a->getResourceDescription().id, 1);
    EXPECT_EQ(a->getPixel(0, 0), (CColor{0, 200, 0, 255}));
    EXPECT_EQ(a->getPixel(3, 3), (CColor{255, 0, 0, 255}));
    CBitmap* otherRecipe = CBitmap::derive(&red, "dot 100", dot(100));
    CBitmap* otherSource = CBitmap::derive(&blue, "dot 200", dot(200));
    EXPECT_EQ(paints, 3);
    EXPECT_EQ(otherRecipe->getPixel(0, 0), (CColor{0, 100, 0, 255}));
    EXPECT_EQ(otherSource->getPixel(3, 3), (CColor{0, 0, 255, 255}));
    EXPECT_EQ(a->getPixel(0, 0), (CColor{0, 200, 0, 255})) << "the first picture is untouched";
    // A picture drawn at run time may change later: what is made of it is never kept.
    CBitmap blank(6, 4);
    CBitmap* once = CBitmap::derive(&blank, "dot 200", dot(200));
    CBitmap* twice = CBitmap::derive(&blank, "dot 200", dot(200));
    EXPECT_EQ(paints, 5);
    EXPECT_NE(once->getSurface(), twice->getSurface());
    EXPECT_FALSE(once->isShared());
    // A replaced pack takes the kept pictures with it; bitmaps showing one keep theirs.
    ASSERT_TRUE(ResourceModule::setLibraryImages(lib.data(), lib.size()));
    CBitmap redAgain(CResourceDescription(0, 1));
    CBitmap* afresh = CBitmap::derive(&redAgain, "dot 200", dot(200));
    EXPECT_EQ(paints, 6);
    EXPECT_EQ(a->getPixel(0, 0), (CColor{0, 200, 0, 255}));
    for (CBitmap* b : {a, again, otherRecipe, otherSource, once, twice, afresh}) b->forget();
}

// Kept pictures that no bitmap shows stay within a budget, the least recently asked for going
// first; a picture still shown is never dropped.
TEST(SharedImages, UnshownDerivedPicturesStayWithinTheBudget) {
    constexpr int kWidth = 4096, kHeight = 1024;   // 16 MB each
    static const auto lib = ResourcePack::build({{3, solidPng(kWidth, kHeight, CColor{10, 20, 30, 255})}});
    ASSERT_TRUE(ResourceModule::setLibraryImages(lib.data(), lib.size()));
    const size_t fit = CBitmap::kKeptUnusedBytes / (size_t(kWidth) * kHeight * 4);
    int paints = 0;
    auto paint = [&paints](CDrawContext&) { ++paints; };
    CBitmap source(CResourceDescription(0, 3));
    ASSERT_TRUE(source.isShared());
    CBitmap* shown = CBitmap::derive(&source, "shown", paint);
    // One more unshown picture than the budget holds: the oldest of them goes.
    for (size_t i = 0; i <= fit; ++i) CBitmap::derive(&source, std::to_string(i), paint)->forget();
    EXPECT_EQ(paints, int(fit) + 2);
    CBitmap::derive(&source, "shown", paint)->forget();
    CBitmap::derive(&source, "1", paint)->forget();
    EXPECT_EQ(paints, int(fit) + 2) << "the shown one and the newer ones are kept";
    CBitmap::derive(&source, "0", paint)->forget();
    EXPECT_EQ(paints, int(fit) + 3) << "the oldest unshown one was dropped";
    shown->forget();
    CBitmap::forgetSharedImages();
}

// Pack images take their size from their header and are decoded when their pixels are first asked
// for: after a pack was replaced (and its bytes freed) they read the new pack, and one whose
// pixels do not decode turns empty then.
TEST(SharedImages, PackImagesAreDecodedWhenTheirPixelsAreFirstAskedFor) {
    auto old = std::make_unique<std::vector<uint8_t>>(ResourcePack::build({{1, solidPng(6, 4, CColor{255, 0, 0, 255})}}));
    ASSERT_TRUE(ResourceModule::setLibraryImages(old->data(), old->size()));
    CBitmap early(CResourceDescription(0, 1));
    EXPECT_EQ(early.getWidth(), 6);
    EXPECT_EQ(early.getHeight(), 4);
    static const auto replacement = ResourcePack::build({{1, solidPng(6, 4, CColor{0, 255, 0, 255})}});
    ASSERT_TRUE(ResourceModule::setLibraryImages(replacement.data(), replacement.size()));
    old.reset();
    EXPECT_EQ(early.getPixel(2, 2), (CColor{0, 255, 0, 255}));

    std::vector<uint8_t> damaged = solidPng(6, 4, CColor{0, 0, 255, 255});
    damaged.resize(33);   // signature and header only
    damaged.insert(damaged.end(), {0, 0, 0, 9, 'I', 'D', 'A', 'T', 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0});
    static std::vector<uint8_t> withDamage;
    withDamage = ResourcePack::build({{2, damaged}});
    ASSERT_TRUE(ResourceModule::setLibraryImages(withDamage.data(), withDamage.size()));
    CBitmap broken(CResourceDescription(0, 2));
    EXPECT_EQ(broken.getWidth(), 6);
    EXPECT_FALSE(broken.isLoaded());
    EXPECT_EQ(broken.getWidth(), 0);
    EXPECT_EQ(broken.getPixel(0, 0), kTransparentCColor);
}

// A pack image is decoded down to the rows asked for, and those rows, like the whole image later,
// are the very pixels cairo's own reader gives: with and without alpha, partly transparent pixels
// rounded as cairo rounds them.
TEST(SharedImages, PackImagesAreDecodedRowByRowToTheSamePixelsAsCairo) {
    auto pattern = [](cairo_format_t format) {
        cairo_surface_t* s = cairo_image_surface_create(format, 37, 29);
        unsigned char* d = cairo_image_surface_get_data(s);
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x) {
                const uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255u : uint32_t((x * 7 + y * 13) % 256);
                auto c = [a](uint32_t v) { return v * a / 255; };
                const uint32_t px = a << 24 | c((x * 11) % 256) << 16 | c((y * 9) % 256) << 8 | c((x * y) % 256);
                std::memcpy(d + y * cairo_image_surface_get_stride(s) + 4 * x, &px, 4);
            }
        cairo_surface_mark_dirty(s);
        std::vector<uint8_t> png;
        cairo_surface_write_to_png_stream(
            s, [](void* c, const unsigned char* b, unsigned int n) { auto* v = static_cast<std::vector<uint8_t>*>(c); v->insert(v->end(), b, b + n); return CAIRO_STATUS_SUCCESS; },
            &png);
        cairo_surface_destroy(s);
        return png;
    };
    struct Case { const char* name; cairo_format_t format; int rows; };
    const Case cases[] = {{"alpha, top rows", CAIRO_FORMAT_ARGB32, 5}, {"opaque, top rows", CAIRO_FORMAT_RGB24, 11}, {"alpha, one row", CAIRO_FORMAT_ARGB32, 1}};
    for (const Case& c : cases) {
        static std::vector<uint8_t> lib;
        const std::vector<uint8_t> png = pattern(c.format);
        lib = ResourcePack::build({{1, png}});
        ASSERT_TRUE(ResourceModule::setLibraryImages(lib.data(), lib.size()));
        struct Reader { const std::vector<uint8_t>* v; size_t at; } reader{&png, 0};
        cairo_surface_t* want = cairo_image_surface_create_from_png_stream(
            [](void* c, unsigned char* out, unsigned int n) {
                auto* r = static_cast<Reader*>(c);
                if (r->at + n > r->v->size()) return CAIRO_STATUS_READ_ERROR;
                std::memcpy(out, r->v->data() + r->at, n);
                r->at += n;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
        ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS);
        auto rowsEqual = [&](cairo_surface_t* got, int first, int last) {
            const int stride = cairo_image_surface_get_stride(want);
            for (int y = first; y < last; ++y)
                if (std::memcmp(cairo_image_surface_get_data(got) + y * cairo_image_surface_get_stride(got),
                                cairo_image_surface_get_data(want) + y * stride, 4 * 37) != 0)
                    return false;
            return true;
        };
        CBitmap b(CResourceDescription(0, 1));
        cairo_surface_t* top = b.getSurfaceRows(c.rows);
        ASSERT_NE(top, nullptr) << c.name;
        EXPECT_EQ(cairo_image_surface_get_format(top), cairo_image_surface_get_format(want)) << c.name;
        EXPECT_TRUE(rowsEqual(top, 0, c.rows)) << c.name;
        EXPECT_EQ(CBitmap::pixelOf(top, 3, 28), kTransparentCColor) << c.name << ": the last row is not decoded yet";
        // Another bitmap of the same image shares the decoded rows and decodes the rest for both.
        CBitmap other(CResourceDescription(0, 1));
        EXPECT_EQ(other.getSurface(), top) << c.name;
        EXPECT_TRUE(rowsEqual(b.getSurface(), 0, 29)) << c.name;
        cairo_surface_destroy(want);
    }
    CBitmap::forgetSharedImages();
}
