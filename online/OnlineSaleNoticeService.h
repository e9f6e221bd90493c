#pragma once
// The online side of the configuration's daily sale-notice check: downloads the signed sale text over
// verified HTTPS and checks the signatures of downloaded and stored sale texts with their public keys.
#include "core/SaleNoticeService.h"

class OnlineSaleNoticeService : public SaleNoticeService {
public:
    bool downloadSaleNotice(std::string& body, const std::function<bool()>& cancelled) override;
    bool verifySaleNotice(const std::string& text, std::string& payload) override;
    bool verifyConfigValue(const std::string& text, std::string& payload) override;

    // [main thread] Installs one process-wide service into the configuration's seam (idempotent).
    static void install();
};
