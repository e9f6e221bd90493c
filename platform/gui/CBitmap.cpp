#include "platform/gui/CBitmap.h"

#include <cairo.h>
#include <png.h>
#include <sys/mman.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/ResourceModule.h"

namespace {
struct ReadState { const unsigned char* p; size_t left; };
cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int len) {
    auto* st = static_cast<ReadState*>(closure);
    if (len > st->left) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, st->p, len);
    st->p += len;
    st->left -= len;
    return CAIRO_STATUS_SUCCESS;
}
cairo_surface_t* decode(const void* data, size_t length) {
    if (!data || length < 8) return nullptr;
    ReadState st{static_cast<const unsigned char*>(data), length};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readChunk, &st);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// A new image surface, fully transparent. A large one lives in memory of its own given in huge
// pages where the system offers them: the first drawing into an editor-sized picture then takes a
// handful of page faults instead of thousands, which is most of what a first open costs on a
// machine where faults are dear. Its pixels are the same either way.
constexpr size_t kHugePage = size_t(2) << 20;
const cairo_user_data_key_t kOwnPixels{};

struct OwnPixels {
    void* mapping;
    size_t length;
};

void releaseOwnPixels(void* p) {
    auto* own = static_cast<OwnPixels*>(p);
    munmap(own->mapping, own->length);
    delete own;
}

cairo_surface_t* newImageSurface(cairo_format_t format, int width, int height) {
    const int stride = width > 0 ? cairo_format_stride_for_width(format, width) : -1;
    const size_t bytes = stride > 0 && height > 0 ? size_t(stride) * size_t(height) : 0;
    if (bytes < kHugePage) return cairo_image_surface_create(format, width, height);
    // One huge page more than needed, so that the pixels can start on a huge-page boundary.
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return cairo_image_surface_create(format, width, height);
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) / kHugePage * kHugePage);
    madvise(aligned, length - size_t(aligned - static_cast<unsigned char*>(mapping)), MADV_HUGEPAGE);
    // Fresh anonymous memory reads as zeros: transparent, as cairo's own surfaces start.
    cairo_surface_t* s = cairo_image_surface_create_for_data(aligned, format, width, height, stride);
    auto* own = new OwnPixels{mapping, length};
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_surface_set_user_data(s, &kOwnPixels, own, &releaseOwnPixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        releaseOwnPixels(own);
        return cairo_image_surface_create(format, width, height);
    }
    return s;
}

// Decodes a PNG row by row into an image surface, as far down as it is asked to, giving the
// pixels cairo's own reader gives (premultiplied ARGB32 with alpha, RGB24 without). It takes the
// forms the image generator writes (8-bit RGB or RGBA, not interlaced, no transparency chunk);
// cairo's reader decodes anything else whole. The surface's rows below those decoded are
// transparent and untouched (not even paged in).
class RowDecoder {
public:
    ~RowDecoder() { stop(); }
    // False, with nothing kept, when the image is not of those forms or its header is damaged.
    bool start(const uint8_t* data, size_t length) {
        st = ReadState{data, length};
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &RowDecoder::onError, &RowDecoder::onWarning);
        if (!png) return false;
        info = png_create_info_struct(png);
        if (!info || !readHeader()) {
            stop();
            return false;
        }
        surface = newImageSurface(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
            stop();
            return false;
        }
        row.resize(rowBytes);
        return true;
    }
    // Decodes the rows above `rows`; false when the data fails on the way (the rows decoded stay).
    bool decodeTo(int rows) {
        rows = std::min(rows, height);
        if (!png || done >= rows) return png != nullptr || done >= rows;
        const int first = done;
        cairo_surface_flush(surface);
        const bool ok = readRows(rows);
        cairo_surface_mark_dirty_rectangle(surface, 0, first, width, done - first);
        if (!ok || done >= height) stop();
        return ok;
    }
    bool complete() const { return done >= height; }
    int rowsDone() const { return done; }
    // Decodes what is left and lets go of the decoder (its data is about to go).
    void finish() {
        decodeTo(height);
        stop();
    }
    // Its reference to the surface it decodes into (the one its owner holds).
    cairo_surface_t* target() const { return surface; }

private:
    static void onError(png_structp p, png_const_charp) { longjmp(png_jmpbuf(p), 1); }
    static void onWarning(png_structp, png_const_charp) {}
    static void onRead(png_structp p, png_bytep out, size_t n) {
        auto* st = static_cast<ReadState*>(png_get_io_ptr(p));
        if (n > st->left) png_error(p, "truncated");
        std::memcpy(out, st->p, n);
        st->p += n;
        st->left -= n;
    }
    // libpng reports failures by a long jump: these two hold no object with a destructor.
    bool readHeader() {
        if (setjmp(png_jmpbuf(png))) return false;
        png_set_read_fn(png, &st, &RowDecoder::onRead);
        png_read_info(png, info);
        png_uint_32 w = 0, h = 0;
        int depth = 0, colour = 0, interlace = 0;
        png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
        if (depth != 8 || interlace != PNG_INTERLACE_NONE || (colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_RGB_ALPHA) ||
            png_get_valid(png, info, PNG_INFO_tRNS) || w > 32767 || h > 32767)
            return false;
        width = int(w);
        height = int(h);
        alpha = colour == PNG_COLOR_TYPE_RGB_ALPHA;
        rowBytes = png_get_rowbytes(png, info);
        return rowBytes == size_t(width) * (alpha ? 4 : 3);
    }
    bool readRows(int rows) {
        if (setjmp(png_jmpbuf(png))) return false;
        unsigned char* base = cairo_image_surface_get_data(surface);
        const size_t stride = size_t(cairo_image_surface_get_stride(surface));
        for (; done < rows; ++done) {
            png_read_row(png, row.data(), nullptr);
            auto* out = reinterpret_cast<uint32_t*>(base + size_t(done) * stride);
            const uint8_t* in = row.data();
            if (alpha) {
                for (int x = 0; x < width; ++x, in += 4) {
                    uint32_t a = in[3], r = in[0], g = in[1], b = in[2];
                    if (a == 0) {
                        out[x] = 0;
                        continue;
                    }
                    if (a != 0xff) {
                        r = premultiply(a, r);
                        g = premultiply(a, g);
                        b = premultiply(a, b);
                    }
                    out[x] = a << 24 | r << 16 | g << 8 | b;
                }
            } else {
                for (int x = 0; x < width; ++x, in += 3) out[x] = 0xffu << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            }
        }
        return true;
    }
    // cairo's rounding, so that the pixels are the very ones its reader gives.
    static uint32_t premultiply(uint32_t a, uint32_t c) {
        const uint32_t t = a * c + 0x80;
        return ((t >> 8) + t) >> 8;
    }
    void stop() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        png = nullptr;
        info = nullptr;
        std::vector<uint8_t>().swap(row);
    }

    ReadState st{nullptr, 0};
    png_structp png = nullptr;
    png_infop info = nullptr;
    cairo_surface_t* surface = nullptr;
    std::vector<uint8_t> row;
    size_t rowBytes = 0;
    int width = 0, height = 0;
    // Rows decoded. Kept in the object, whose address libpng holds (through st), so that it is
    // in memory, not a register, when a failing row jumps back.
    int done = 0;
    bool alpha = false;
};
}

// A whole image decoded into a surface of its own (null when it does not decode).
static cairo_surface_t* decodeWhole(const uint8_t* data, size_t length) {
    RowDecoder rows;
    if (!rows.start(data, length)) return decode(data, length);
    cairo_surface_t* s = rows.target();
    if (rows.decodeTo(CBitmap::kAllRows) && rows.complete()) return s;
    cairo_surface_destroy(s);
    return nullptr;
}
namespace {
// Images from the packs are decoded once per process and shared by every bitmap (and editor) that shows
// them: opening an editor then costs no PNG decoding after the first, and instances share the pixels.
// Only blank bitmaps are ever drawn into, so sharing a decoded surface is safe. Keyed by the image's
// bytes, which the packs keep for the life of the process.
std::mutex decodedLock;

// Pictures derived from shared images (a panel with its captions, say), under the same lock. A
// pack image is known by its bytes, which live as long as the entry (a replaced pack takes every
// entry with it); any other source by its surface, which the entry holds, so that no other
// surface can take the source's address while the entry lives.
struct Derived {
    cairo_surface_t* source;   // null for a pack image
    cairo_surface_t* image;
    size_t bytes;
    uint64_t lastUse;
};
using DerivedKey = std::pair<const void*, std::string>;

// Both caches in one object whose end (process exit, or the plug-in's unload) lets go of their
// surfaces: the pixels are freed with the maps that point to them, never left behind unreachable.
// A decoded pack image, and while not all its rows are decoded, the decoder that goes on.
struct Decoded {
    cairo_surface_t* surface = nullptr;
    std::unique_ptr<RowDecoder> rest;
};

struct SharedImages {
    std::map<const uint8_t*, Decoded> decoded;
    std::map<DerivedKey, Derived> derived;
    ~SharedImages() { clear(); }
    void clear() {
        for (auto& [data, d] : decoded) {
            d.rest.reset();
            cairo_surface_destroy(d.surface);
        }
        decoded.clear();
        for (auto& [key, d] : derived) {
            cairo_surface_destroy(d.image);
            if (d.source) cairo_surface_destroy(d.source);
        }
        derived.clear();
    }
};
SharedImages& sharedImages() {
    static SharedImages images;
    return images;
}
std::map<const uint8_t*, Decoded>& decodedImages() { return sharedImages().decoded; }
std::map<DerivedKey, Derived>& derivedImages() { return sharedImages().derived; }
uint64_t derivedClock = 0;

// Raised whenever the packs may be replaced: bytes taken from them before are stale then.
uint64_t imagesGeneration = 0;

uint64_t currentGeneration() {
    std::lock_guard<std::mutex> guard(decodedLock);
    return imagesGeneration;
}

// Width and height from a PNG's header (its first chunk); false when it is no PNG.
bool pngSize(const uint8_t* d, size_t n, CCoord& w, CCoord& h) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!d || n < 24 || std::memcmp(d, signature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
    auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); };
    const uint32_t pw = be32(d + 16), ph = be32(d + 20);
    if (pw == 0 || ph == 0 || pw > 32767 || ph > 32767) return false;   // beyond what cairo draws
    w = pw;
    h = ph;
    return true;
}

// The shared image of a pack's bytes (of packs of that generation) with at least its rows above
// `rows` decoded (a new reference), or null when it does not decode; complete tells whether every
// row is decoded.
cairo_surface_t* sharedDecode(const uint8_t* data, size_t length, int rows, bool& complete, uint64_t generation) {
    std::lock_guard<std::mutex> guard(decodedLock);
    // Bytes of packs replaced since are gone (a partly decoded image was finished before).
    complete = true;
    if (generation != imagesGeneration) return nullptr;
    auto& images = decodedImages();
    auto it = images.find(data);
    if (it == images.end()) {
        Decoded d;
        auto rowDecoder = std::make_unique<RowDecoder>();
        if (rowDecoder->start(data, length)) {
            d.surface = rowDecoder->target();
            d.rest = std::move(rowDecoder);
        } else {
            d.surface = decode(data, length);
            if (!d.surface) return nullptr;
        }
        it = images.emplace(data, std::move(d)).first;
    }
    Decoded& d = it->second;
    if (d.rest) {
        // Data that fails before its first row gives no picture, as a damaged image always did;
        // one that fails further down keeps the rows it gave.
        if (!d.rest->decodeTo(rows) && d.rest->rowsDone() == 0) {
            d.rest.reset();
            cairo_surface_destroy(d.surface);
            images.erase(it);
            return nullptr;
        }
        if (d.rest->complete() || d.rest->rowsDone() < std::min(rows, cairo_image_surface_get_height(d.surface))) d.rest.reset();
    }
    complete = !d.rest;
    return cairo_surface_reference(d.surface);
}

void dropDerived(std::map<DerivedKey, Derived>::iterator it) {
    cairo_surface_destroy(it->second.image);
    if (it->second.source) cairo_surface_destroy(it->second.source);
    derivedImages().erase(it);
}

// Only the cache holds an image no bitmap shows; those beyond the budget go, oldest use first.
void trimDerived(size_t keepUnused) {
    auto& images = derivedImages();
    auto unused = [](const Derived& d) { return cairo_surface_get_reference_count(d.image) == 1; };
    size_t unusedBytes = 0;
    for (const auto& [key, d] : images)
        if (unused(d)) unusedBytes += d.bytes;
    while (unusedBytes > keepUnused) {
        auto oldest = images.end();
        for (auto it = images.begin(); it != images.end(); ++it)
            if (unused(it->second) && (oldest == images.end() || it->second.lastUse < oldest->second.lastUse)) oldest = it;
        if (oldest == images.end()) break;
        unusedBytes -= oldest->second.bytes;
        dropDerived(oldest);
    }
}

void paintOn(cairo_surface_t* s, CBitmap* source, const std::function<void(CDrawContext&)>& paint) {
    cairo_t* cr = cairo_create(s);
    {
        CDrawContext context(cr);
        if (source) context.drawBitmap(source, CRect(0, 0, source->getWidth(), source->getHeight()), CPoint(), 1.f);
        paint(context);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
}

cairo_surface_t* paintedCopy(CBitmap* source, const std::function<void(CDrawContext&)>& paint) {
    cairo_surface_t* s = newImageSurface(CAIRO_FORMAT_ARGB32, int(source->getWidth()), int(source->getHeight()));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    paintOn(s, source, paint);
    return s;
}
}  // namespace

void CBitmap::forgetSharedImages() {
    std::lock_guard<std::mutex> guard(decodedLock);
    // Bitmaps showing a partly decoded image get its other rows now, while its bytes are there.
    for (auto& [data, d] : decodedImages())
        if (d.rest) d.rest->finish();
    ++imagesGeneration;
    sharedImages().clear();
}

CBitmap* CBitmap::derive(CBitmap* source, const std::string& recipe, const std::function<void(CDrawContext&)>& paint) {
    auto* out = new CBitmap();
    if (!source) return out;
    // A pack image of the packs as they are now is known by its bytes, decoded or not.
    const void* identity = nullptr;
    bool decodeInto = false;
    if (source->shared && source->packData) {
        std::lock_guard<std::mutex> guard(decodedLock);
        if (source->pendingGeneration == imagesGeneration) {
            identity = source->packData;
            decodeInto = !source->surface && decodedImages().find(source->packData) == decodedImages().end();
        }
    }
    if (!identity) {
        if (!source->getSurface()) return out;
        if (!source->shared) {
            out->desc = source->desc;
            out->adopt(paintedCopy(source, paint));
            return out;
        }
        identity = source->surface;
    }
    DerivedKey key{identity, recipe};
    {
        std::lock_guard<std::mutex> guard(decodedLock);
        auto it = derivedImages().find(key);
        if (it != derivedImages().end()) {
            it->second.lastUse = ++derivedClock;
            out->desc = source->desc;
            out->adopt(cairo_surface_reference(it->second.image));
            out->shared = true;
            trimDerived(kKeptUnusedBytes);
            return out;
        }
    }
    // Drawn outside the lock; when another thread kept the same picture meanwhile, its pixels win.
    cairo_surface_t* painted = nullptr;
    if (decodeInto) {
        painted = decodeWhole(source->packData, source->packLength);
        if (painted) paintOn(painted, nullptr, paint);
    } else if (source->getSurface()) {
        painted = paintedCopy(source, paint);
    }
    if (!painted) return out;
    out->desc = source->desc;
    std::lock_guard<std::mutex> guard(decodedLock);
    cairo_surface_t* keptSource = identity == source->packData ? nullptr : source->surface;
    auto [it, added] = derivedImages().emplace(std::move(key), Derived{keptSource, painted, 0, 0});
    if (added) {
        if (keptSource) cairo_surface_reference(keptSource);
        it->second.bytes = size_t(cairo_image_surface_get_stride(painted)) * size_t(cairo_image_surface_get_height(painted));
    } else {
        cairo_surface_destroy(painted);
    }
    it->second.lastUse = ++derivedClock;
    out->adopt(cairo_surface_reference(it->second.image));
    out->shared = true;
    trimDerived(kKeptUnusedBytes);
    return out;
}

CBitmap::CBitmap(const CResourceDescription& d) : desc(d) {
    const uint8_t* data = nullptr;
    size_t len = 0;
    if (!ResourceModule::openImage(d, data, len)) return;
    shared = true;
    if (pngSize(data, len, width, height)) {
        pendingData = packData = data;
        pendingLength = packLength = len;
        pendingGeneration = currentGeneration();
        return;
    }
    bool complete = true;
    adopt(sharedDecode(data, len, kAllRows, complete, currentGeneration()));
    shared = surface != nullptr;
}

void CBitmap::decodeRows(int rows) const {
    const uint64_t generation = currentGeneration();
    if (rowsPending) {
        // The packs were replaced since: the image was decoded whole before its bytes went.
        if (pendingGeneration != generation) {
            rowsPending = false;
            return;
        }
        bool complete = false;
        if (cairo_surface_t* more = sharedDecode(packData, packLength, rows, complete, pendingGeneration)) cairo_surface_destroy(more);
        rowsPending = !complete;
        rowsReady = std::max(rowsReady, rows);
        return;
    }
    const uint8_t* data = pendingData;
    size_t length = pendingLength;
    pendingData = nullptr;
    // The packs were replaced since: the image's bytes are to be found again.
    if (pendingGeneration != generation) {
        if (!ResourceModule::openImage(desc, data, length)) data = nullptr;
        packData = data;
        packLength = length;
        pendingGeneration = generation;
    }
    bool complete = true;
    adopt(data ? sharedDecode(data, length, rows, complete, pendingGeneration) : nullptr);
    rowsPending = surface && !complete;
    rowsReady = rows;
}

CBitmap::CBitmap(CCoord w, CCoord h) {
    adopt(newImageSurface(CAIRO_FORMAT_ARGB32, int(w), int(h)));
}

CBitmap::~CBitmap() {
    if (surface) cairo_surface_destroy(surface);
}

CBitmap* CBitmap::fromPngFile(const std::string& path) {
    auto* b = new CBitmap();
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        s = nullptr;
    }
    b->adopt(s);
    return b;
}

CBitmap* CBitmap::fromPngData(const void* data, size_t length) {
    auto* b = new CBitmap();
    b->adopt(decode(data, length));
    return b;
}

void CBitmap::adopt(cairo_surface_t* s) const {
    surface = s;
    width = s ? cairo_image_surface_get_width(s) : 0;
    height = s ? cairo_image_surface_get_height(s) : 0;
}

CColor CBitmap::getPixel(int x, int y) const { return pixelOf(y >= 0 ? getSurfaceRows(y + 1) : getSurface(), x, y); }

CColor CBitmap::pixelOf(cairo_surface_t* surface, int x, int y) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return kTransparentCColor;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= width || y >= height) return kTransparentCColor;
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + size_t(y) * cairo_image_surface_get_stride(surface);
    uint32_t px;
    std::memcpy(&px, row + 4 * x, 4);
    uint8_t a = px >> 24;
    auto un = [a](uint32_t c) { return a ? uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : uint8_t(0); };
    return CColor{un((px >> 16) & 255), un((px >> 8) & 255), un(px & 255), a};
}
