#pragma once
// What the configuration's sale-notice check needs from the online services: the download and the two
// signature checks. The online layer installs its implementation once per process; until then no
// download succeeds and no signed text verifies (so a stored sale end reads as -1).
#include <chrono>
#include <functional>
#include <string>

class SaleNoticeService {
public:
    virtual ~SaleNoticeService() = default;
    // [worker thread] Downloads the sale text. True, with the body, when the server answered 200 with a
    // text. Gives up early when cancelled() turns true (the configuration is being destroyed).
    virtual bool downloadSaleNotice(std::string& body, const std::function<bool()>& cancelled) = 0;
    // [any thread] Signature checks of a "payload|hex signature" text: true with the payload appended.
    virtual bool verifySaleNotice(const std::string& text, std::string& payload) = 0;
    virtual bool verifyConfigValue(const std::string& text, std::string& payload) = 0;
    // [worker thread] The wait before a check, from the next number of the C library's generator:
    // 3 to 32 seconds.
    virtual std::chrono::milliseconds initialDelay(int randomNumber) {
        return std::chrono::milliseconds(3000 + (randomNumber % 30) * 1000);
    }
};

// [main thread] Installs the process's service (not owned; it must outlive every configuration). Null
// removes it.
void setSaleNoticeService(SaleNoticeService* service);
// [any thread]
SaleNoticeService* getSaleNoticeService();

// [any thread] The configuration's check of its stored sale text; false when no service is installed.
bool verifySignedConfigValue(const std::string& text, std::string& payload);
// [any thread] The check of a downloaded sale text; false when no service is installed.
bool verifySignedSaleNotice(const std::string& text, std::string& payload);
