#pragma once
// The store icon of the browser's top row: a click opens the maker's store page; while a sale runs (its
// end time, kept in the configuration by the sale-notice check, is not yet past) it shows the sale image,
// the row 22 pixels (times the GUI scale) below the normal one. It looks one second after it is made and
// then once a minute. Threads: the GUI thread.
#include <cstdint>

#include "editor/controls/IconView.h"
#include "platform/os/Mutex.h"

class CVSTGUITimer;
class EffectBase;

class OnlinePresetStoreLink : public IconView {
public:
    static constexpr uint32_t kFirstCheckMs = 1000;
    static constexpr uint32_t kCheckPeriodMs = 60000;
    static constexpr const char* kStorePath = "/store/";

    // owner gives the configuration and the GUI scale; not owned.
    OnlinePresetStoreLink(const CRect& size, EffectBase* owner, const CPoint& sourceOffset, CBitmap* bitmap = nullptr);
    ~OnlinePresetStoreLink() override;

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    // The sale state at nowSeconds (Unix time): picks the image and redraws when it changed.
    void checkSale(int64_t nowSeconds);
    bool isSaleEnded() const { return saleEnded; }
    CVSTGUITimer* getTimer() const { return timer; }

private:
    EffectBase* owner;
    CVSTGUITimer* timer = nullptr;
    bool saleEnded = false;
    Mutex mutex;
};

// A plain view that draws one part of a bitmap (not owned) starting at offset.
class CSubImageView : public CView {
public:
    CSubImageView(const CRect& size, CBitmap* bitmap, const CPoint& offset) : CView(size), bitmap(bitmap), offset(offset) {
        setMouseEnabled(false);
    }
    void draw(CDrawContext* context) override;

private:
    CBitmap* bitmap;
    CPoint offset;
};
