/*
 * Runs the check for a sale notice that loading a Config starts on a thread of its own. The thread
 * uses the process-wide service and settings, so both have to be in place before the load. A
 * second Config, loaded afterwards from the same user data, shows what was kept.
 */
#include "core/Config.h"
#include "core/DataFolders.h"
#include "core/SalesCheckThread.h"
#include "kit/HttpTestServer.h"
#include "online/OnlineSaleNoticeService.h"
#include "platform/kit/Json.h"
#include "support/HangBound.h"
#include "support/TempDir.h"
#include "OnlineTestUtil.h"
#include "TestSigner.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

using namespace std::chrono_literals;
using testsupport::HttpTestReply;
using testsupport::HttpTestRequest;
using testsupport::HttpTestServer;

namespace {

// The real service without the random wait before the check.
class ImmediateSaleNoticeService : public OnlineSaleNoticeService {
public:
    std::chrono::milliseconds initialDelay(int) override { return 0ms; }
};

}  // namespace

// The configuration's daily check end to end: a due check downloads the sale text from the (loopback)
// server, keeps it only when its signature verifies, and records the check time either way.
TEST(SaleNoticeCheck, ConfigurationStoresOnlyAValidlySignedNotice) {
    // The settings get the signer's public key alone, so the forger's text has the right form but
    // fails the check.
    TestSigner signer, forger;
    const struct {
        std::string served;
        bool kept;
    } cases[] = {
        {signer.sign("1900000000"), true},
        {forger.sign("1900000000"), false},
        {"1900000000", false},  // no "|": not stored
    };
    for (const auto& c : cases) {
        zelvo::test::UserDataScope scope;
        HttpTestServer server([&](const HttpTestRequest&) { return HttpTestReply{200, c.served}; });
        SettingsScope settings([&](OnlineSettings& s) {
            s.saleNoticeUrl = server.base() + "/zelvo.sale.txt";
            s.saleNoticePublicKeyPem = signer.publicKeyPem();
            s.configValuePublicKeyPem = signer.publicKeyPem();
        });
        ImmediateSaleNoticeService service;
        setSaleNoticeService(&service);
        const int64_t before = std::time(nullptr);
        {
            std::filesystem::create_directories(getAppDataFolder());
            // A last check at second 1000 of 1970 is far more than a day ago, so the load finds a
            // check due and starts the thread.
            zelvo::test::writeFile(getAppDataFolder() + Config::kFileName, R"({"sale_check_time":1000})");
            Config first;
            first.load(true);
            ASSERT_NE(first.saleCheckThread, nullptr);
            // Waits in steps of 5 ms, 200 to the second, for at most about kHangSeconds seconds.
            for (int i = 0; i < zelvo::test::kHangSeconds * 200 && !first.saleCheckThread->isFinished(); ++i) std::this_thread::sleep_for(5ms);
            ASSERT_TRUE(first.saleCheckThread->isFinished());
            EXPECT_EQ(server.requestCount(), 1u);
        }
        // The first Config is gone by now, so what this one holds must have been saved.
        Config second;
        second.load(true);
        // No thread means that no check was due. This holds for the rejected notices too: they
        // also count as a check and are not fetched again at once.
        EXPECT_EQ(second.saleCheckThread, nullptr) << "checked less than a day ago";
        EXPECT_GE(second.saleCheckTime, before);
        if (c.kept) {
            // The text is kept whole, with its signature, while the time is the number before the
            // "|". Without a notice they read as empty and -1.
            EXPECT_EQ(second.saleEndText, c.served);
            EXPECT_EQ(second.saleEndTime, 1900000000);
        } else {
            EXPECT_EQ(second.saleEndText, "");
            EXPECT_EQ(second.saleEndTime, -1);
        }
        // The service is a local object of this round, so the global pointer to it has to be
        // cleared before the round ends.
        setSaleNoticeService(nullptr);
    }
}
