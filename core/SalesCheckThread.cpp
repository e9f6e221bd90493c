#include "core/SalesCheckThread.h"

#include "core/Config.h"
#include "core/SaleNoticeService.h"
#include "platform/kit/NumberText.h"
#include "platform/os/MutexGuard.h"

#include <cstdlib>
#include <ctime>

SalesCheckThread::SalesCheckThread(Config* config) : config_(config) {}

SalesCheckThread::~SalesCheckThread() {
    requestStop();
    { MutexGuard waitForCheck(&mutex_); }
    wait();
}

void SalesCheckThread::run() {
    SaleNoticeService* service = getSaleNoticeService();
    const auto delay = service ? service->initialDelay(std::rand())
                               : std::chrono::milliseconds(3000 + (std::rand() % 30) * 1000);
    if (!sleepFor(delay)) return;

    MutexGuard guard(&mutex_);
    if (stopRequested()) return;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    config_->load(false);
    int64_t lastCheck;
    {
        MutexGuard configGuard(&config_->mutex);
        lastCheck = config_->saleCheckTime;
    }
    if (!Config::checkIsDue(lastCheck, now)) return;

    std::string body;
    service = getSaleNoticeService();
    const bool downloaded = service && service->downloadSaleNotice(body, [this] { return stopRequested(); });
    if (stopRequested()) return;  // the configuration is going away: record nothing

    MutexGuard configGuard(&config_->mutex);
    std::string payload;
    if (downloaded && !body.empty() && verifySignedSaleNotice(body, payload)) {
        config_->saleEndText = body;
        config_->saleEndTime = textToInt64(payload);
    }
    // Recorded whether or not the download and the check succeeded, so the next try comes a day later.
    config_->saleCheckTime = now;
    config_->save();
}
