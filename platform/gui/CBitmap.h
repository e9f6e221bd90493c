#pragma once
// A picture: PNG resources decoded with cairo. A resource that cannot be found or decoded
// gives an empty bitmap (no pixels, zero size); nothing is reported. A pack image takes its size
// from its header and is decoded when its pixels are first asked for, so pictures that are never
// shown (pages behind a selector) cost no decoding; and only down to the last row drawn, so a
// strip of frames is decoded as far as the frames shown.
#include <functional>
#include <string>

#include "platform/gui/CBaseObject.h"
#include "platform/gui/GuiTypes.h"

typedef struct _cairo_surface cairo_surface_t;
class CDrawContext;

class CBitmap : public CBaseObject {
public:
    // [GUI thread] Drops the decoded images shared between bitmaps (a pack is being replaced); bitmaps
    // that hold one keep it, and those not decoded yet find their image again when asked.
    static void forgetSharedImages();
    // [GUI thread] A copy of source with paint's drawing over it, naming source's resource. paint may
    // read the pixels it draws on (source's, until it draws). When source is a shared image, so is
    // the result: it is kept under source and recipe, which must name everything paint draws (what
    // it reads from source apart), and later calls with both get the same pixels without drawing.
    // A pack image nobody has decoded yet is decoded straight into the result, not kept decoded
    // beside it: a captioned panel costs one picture, not two. Kept results nobody shows beyond
    // kKeptUnusedBytes go, least recently asked for first.
    static CBitmap* derive(CBitmap* source, const std::string& recipe, const std::function<void(CDrawContext&)>& paint);
    static constexpr size_t kKeptUnusedBytes = size_t(64) << 20;
    // Pack images and the pictures derived from them never change and may be shown by many editors.
    bool isShared() const { return shared; }
    // [GUI thread] Loads the image a resource description names (ResourceModule).
    explicit CBitmap(const CResourceDescription& desc);
    // [GUI thread] An image of a given size, fully transparent.
    CBitmap(CCoord width, CCoord height);
    ~CBitmap() override;
    static CBitmap* fromPngFile(const std::string& path);
    static CBitmap* fromPngData(const void* data, size_t length);

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    bool isLoaded() const { return getSurface() != nullptr; }
    const CResourceDescription& getResourceDescription() const { return desc; }
    // A picture drawn from a resource (with captions added, say) still names that resource.
    void setResourceDescription(const CResourceDescription& d) { desc = d; }
    // [GUI thread] The pixels (decoded now if not yet); null for an empty bitmap.
    cairo_surface_t* getSurface() const {
        if (pendingData || rowsPending) decodeRows(kAllRows);
        return surface;
    }
    // [GUI thread] The same when only the rows above `rows` are read: the rows below may be left
    // undecoded (a knob's strip shows one frame of many).
    cairo_surface_t* getSurfaceRows(int rows) const {
        if (pendingData || (rowsPending && rows > rowsReady)) decodeRows(rows);
        return surface;
    }
    static constexpr int kAllRows = 1 << 30;
    // Pixel at (x, y) as RGBA, not premultiplied; transparent outside the image.
    CColor getPixel(int x, int y) const;
    // The same for an image surface's pixels (an image being drawn, say).
    static CColor pixelOf(cairo_surface_t* surface, int x, int y);

private:
    CBitmap() = default;
    void adopt(cairo_surface_t* s) const;
    void decodeRows(int rows) const;
    CResourceDescription desc;
    mutable cairo_surface_t* surface = nullptr;
    mutable CCoord width = 0, height = 0;
    bool shared = false;
    // A pack image not decoded yet: its bytes, valid while the packs of that generation are.
    mutable const uint8_t* pendingData = nullptr;
    mutable size_t pendingLength = 0;
    mutable uint64_t pendingGeneration = 0;
    // A pack image's bytes (decoded or not), of generation pendingGeneration: its identity for
    // the pictures derived from it.
    mutable const uint8_t* packData = nullptr;
    mutable size_t packLength = 0;
    // Adopted before all its rows were decoded: rowsReady of them are (the image of packData).
    mutable bool rowsPending = false;
    mutable int rowsReady = 0;
};
