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
    // Another instance may have checked since this configuration read its file.
    if (!Config::checkIsDue(config_->storedSaleCheckTime(), now)) return;

    std::string body;
    service = getSaleNoticeService();
    const bool downloaded = service && service->downloadSaleNotice(body, [this] { return stopRequested(); });
    if (stopRequested()) return;  // the configuration is going away: record nothing

    std::string payload;
    const bool valid = downloaded && !body.empty() && verifySignedSaleNotice(body, payload);
    // Recorded whether or not the download and the check succeeded, so the next try comes a day later.
    config_->storeSaleCheck(now, valid ? &body : nullptr, valid ? textToInt64(payload) : -1);
}
