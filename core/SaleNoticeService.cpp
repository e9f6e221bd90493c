/*
 * Keeps the process-wide service pointer and forwards both signature checks to it.
 */
#include "core/SaleNoticeService.h"

#include <atomic>

namespace {
// Atomic because worker threads may read it while the main thread installs or removes the service.
std::atomic<SaleNoticeService*> installedService{nullptr};
}

void setSaleNoticeService(SaleNoticeService* service) { installedService.store(service); }

SaleNoticeService* getSaleNoticeService() { return installedService.load(); }

bool verifySignedConfigValue(const std::string& text, std::string& payload) {
    SaleNoticeService* service = getSaleNoticeService();
    // Without a service the call is skipped and payload stays untouched.
    return service && service->verifyConfigValue(text, payload);
}

bool verifySignedSaleNotice(const std::string& text, std::string& payload) {
    SaleNoticeService* service = getSaleNoticeService();
    return service && service->verifySaleNotice(text, payload);
}
