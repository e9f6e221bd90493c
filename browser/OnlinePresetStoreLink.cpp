/*
 * Switches the store icon between two rows of one bitmap by comparing the configured sale end with
 * the clock on a repeating timer; checkSale and the destructor take the same mutex before touching
 * that timer.
 */
#include "browser/OnlinePresetStoreLink.h"

#include <ctime>

#include "core/Config.h"
#include "core/EffectBase.h"
#include "editor/OpenWithDesktop.h"
#include "online/OnlineSettings.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CVSTGUITimer.h"
#include "platform/os/MutexGuard.h"

OnlinePresetStoreLink::OnlinePresetStoreLink(const CRect& size, EffectBase* owner, const CPoint& sourceOffset, CBitmap* bitmap)
    : IconView(size, sourceOffset, bitmap), owner(owner) {
    // An icon takes no mouse by default; this one is a link.
    setMouseEnabled(true);
    timer = new CVSTGUITimer([this](CVSTGUITimer*) { checkSale(int64_t(std::time(nullptr))); }, kFirstCheckMs, true);
}

OnlinePresetStoreLink::~OnlinePresetStoreLink() {
    MutexGuard guard(&mutex);
    if (timer) {
        timer->stop();
        timer->forget();
        timer = nullptr;
    }
}

CMouseEventResult OnlinePresetStoreLink::onMouseDown(CPoint&, const CButtonState&) {
    openWithDesktop(owner ? owner->getEventBus() : nullptr, onlineSettings().webSiteAddress + kStorePath, "The page");
    return kMouseEventHandled;
}

void OnlinePresetStoreLink::checkSale(int64_t now) {
    MutexGuard guard(&mutex);
    if (!timer) return;
    // -1 means no sale is known, and it also stands when there is no owner or configuration; the
    // configuration's own lock is held just for the copy.
    int64_t saleEnd = -1;
    if (Config* config = owner ? owner->getConfig() : nullptr) {
        MutexGuard configGuard(&config->mutex);
        saleEnd = config->saleEndTime;
    }
    // The end second still counts: an end of 1000 is running at 1000 and over at 1001.
    const bool running = saleEnd != -1 && saleEnd >= now;
    const float scale = owner ? owner->getScaleFactor() : 1.f;
    // The x offset is kept and y alone moves; at scale 1.5 the sale row starts at 33.
    setSourceOffset(CPoint(getSourceOffset().x, int(scale * (running ? 22.f : 0.f))));
    if (!running != saleEnded) setDirty(true);
    saleEnded = !running;
    timer->setFireTime(kCheckPeriodMs);
}

void CSubImageView::draw(CDrawContext* context) {
    if (bitmap) context->drawBitmap(bitmap, getViewSize(), offset, 1.f);
    setDirty(false);
}
