/*
 * Tests the update check from its parts up to the whole: comparing versions, verifying signed
 * texts, drawing the dots, and then the animation that downloads the version text and reports
 * through dialog events. runCheck plays the part of the dialog: it starts the target, ticks it
 * until it is done or the time is up, finishes it, and returns the texts and buttons that were
 * published. Settings have to be in place before it runs, since they give the address and the
 * public key. The sale notice download and the timing function are tested at the end.
 */
#include "core/DialogEvents.h"
#include "core/EventIds.h"
#include "kit/HttpTestServer.h"
#include "support/TlsTestAuthority.h"
#include "online/CheckForUpdateAnimationTarget.h"
#include "online/CheckForUpdateCancelableTimingFunction.h"
#include "online/OnlineSaleNoticeService.h"
#include "online/UpdateCheck.h"
#include "OnlineTestUtil.h"
#include "TestSigner.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using testsupport::HttpTestReply;
using testsupport::HttpTestRequest;
using testsupport::HttpTestServer;

TEST(UpdateCheck, VersionComparison) {
    struct Case {
        const char* current;
        const char* candidate;
        bool newer;
    } cases[] = {
        {"1.5.21", "1.5.22", true}, {"1.5.21", "1.6", true},     {"1.5.21", "2", true},
        {"1.5.21", "1.5.21", false}, {"1.5.21", "1.5", false},   {"1.5.21", "1.4.30", false},
        {"1.5.21", "1.5.21.1", false}, {"1.6.0", "1.5.11", false}, {"1.5.9", "1.5.11", true},
        {"1.5.21", "1.5.21b", false}, {"1.5.21", "1..22", false}, {"1..21", "1.5.0", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isVersionNewer(c.current, c.candidate), c.newer) << c.current << " vs " << c.candidate;
}

TEST(UpdateCheck, SignedTextsAreCheckedWithTheirOwnKey) {
    TestSigner signer, other;
    const std::string pem = signer.publicKeyPem();
    // A verified payload is appended to the string and does not replace what is there, so a caller
    // that wants the payload alone has to pass an empty string.
    std::string payload = "kept:";
    EXPECT_TRUE(verifySignedText(signer.sign("1.5.22"), pem, payload));
    EXPECT_EQ(payload, "kept:1.5.22");
    // A line break after the signature is tolerated. The assignment empties the string and passes
    // it on in one step.
    EXPECT_TRUE(verifySignedText(signer.sign("1.5.22") + "\n", pem, payload = ""));
    EXPECT_EQ(payload, "1.5.22");

    const std::string good = signer.sign("1.5.22");
    std::string tampered = good;
    // The text now reads 2.5.22 but carries the signature made for 1.5.22.
    tampered[0] = '2';
    const std::string rejected[] = {
        "1.5.22",                       // no signature at all
        tampered,                       // payload changed after signing
        other.sign("1.5.22"),           // someone else's key
        "1.5.22|zz",                    // not hexadecimal
        "1.5.22|",                      // empty signature
        good.substr(0, good.size() - 2),  // signature cut short
    };
    for (const std::string& text : rejected) {
        payload.clear();
        EXPECT_FALSE(verifySignedText(text, pem, payload)) << text;
        // On failure nothing is handed out, so unverified text cannot be used by mistake.
        EXPECT_TRUE(payload.empty());
    }
    // A key that cannot be parsed counts as a failed check and does not throw.
    EXPECT_FALSE(verifySignedText(good, "not a key", payload));
}

TEST(UpdateCheck, CheckUpdateResponseNeedsSignatureAndNewerVersion) {
    TestSigner signer;
    SettingsScope settings([&](OnlineSettings& s) { s.updatePublicKeyPem = signer.publicKeyPem(); });
    // True needs both a valid signature and a newer version. A false result does not tell which of
    // the two was missing: the second call fails on the version, the last two on the signature.
    EXPECT_TRUE(checkUpdateResponse(signer.sign("1.5.22"), "1.5.21"));
    EXPECT_FALSE(checkUpdateResponse(signer.sign("1.5.21"), "1.5.21"));
    EXPECT_FALSE(checkUpdateResponse("1.5.22", "1.5.21"));
    EXPECT_FALSE(checkUpdateResponse(TestSigner().sign("9.0"), "1.5.21"));
}

// A cycle has 16 steps: steps 0 to 7 add dots from the left up to eight, steps 8 to 14 take them
// away from the left, and step 15 is blank. The width stays at 8 characters throughout; step 8,
// for example, is one space and seven dots.
TEST(UpdateCheck, DotPatternCycle) {
    EXPECT_EQ(CheckForUpdateAnimationTarget::dotPattern(0), ".       ");
    EXPECT_EQ(CheckForUpdateAnimationTarget::dotPattern(1), "..      ");
    EXPECT_EQ(CheckForUpdateAnimationTarget::dotPattern(7), "........");
    EXPECT_EQ(CheckForUpdateAnimationTarget::dotPattern(8), " .......");
    EXPECT_EQ(CheckForUpdateAnimationTarget::dotPattern(14), "       .");
    EXPECT_EQ(CheckForUpdateAnimationTarget::dotPattern(15), "        ");
    for (int k = 0; k < 16; ++k) EXPECT_EQ(CheckForUpdateAnimationTarget::dotPattern(k).size(), 8u);
}

namespace {

// Holds copies of what the events carried, because the events themselves cannot be kept after the
// publish.
struct DialogLog {
    std::vector<std::string> texts;
    std::vector<int32_t> buttons;
};

// Runs the animation as the progress dialog would: ticks every 100 ms of animation time, the download
// given real time to finish; stops when done or after maxMs of animation time.
DialogLog runCheck(const std::string& url, float maxMs = 400000) {
    EventBus bus;
    DialogLog log;
    RecordingProcessor rec(bus, {EventIds::MessageDialogUpdateText, EventIds::UpdateDialogButtons}, [&](IEvent* e) {
        if (auto* t = dynamic_cast<MessageDialogUpdateTextEvent*>(e)) log.texts.push_back(t->text);
        if (auto* b = dynamic_cast<UpdateDialogButtonsEvent*>(e)) log.buttons.push_back(b->buttonSet);
    });
    CheckForUpdateAnimationTarget target(&bus);
    target.animationStart();
    // p is animation time and runs much faster than the clock: the default limit is 4000 ticks of
    // 100 ms. Apart from the two sleeps below, the ticks take hardly any real time.
    for (float p = 100; p <= maxMs && !target.isDone(); p += 100) {
        // The comparison is exact because multiples of 100 in this range have an exact float
        // value. Past 8000 each tick sleeps, so a check that never finishes takes about 3920 times
        // 20 ms, or 78 seconds; the tests that expect no result therefore pass a limit of 8000.
        if (p == 1000) std::this_thread::sleep_for(300ms);  // the reply is normally in long before the 16th change
        if (p > 8000) std::this_thread::sleep_for(20ms);    // on a loaded machine, give it more real time
        target.animationTick(p);
    }
    // The argument is true when the loop ran out of time before a result, which ends the animation
    // as cancelled.
    target.animationFinished(!target.isDone());
    return log;
}

}  // namespace

TEST(UpdateCheck, AnimationShowsNewerVersionOnlyAfterSixteenTextChanges) {
    TestSigner signer;
    HttpTestServer server([&](const HttpTestRequest& r) {
        // Paths other than the expected one get 404, so a wrong address would show up as an error
        // text instead of the new version.
        return HttpTestReply{r.target == "/zelvo/version.aax" ? 200 : 404, signer.sign("1.5.22")};
    });
    SettingsScope settings([&](OnlineSettings& s) {
        s.updatePublicKeyPem = signer.publicKeyPem();
        s.updateVersionUrl = server.base() + "/zelvo/version.aax";
        s.webSiteAddress = "https://example.invalid";
    });
    const DialogLog log = runCheck(server.base());
    // The first text, at least 16 changes of dots, then the result.
    ASSERT_GE(log.texts.size(), 18u);
    // Leaves out the first text, checked below, and the last, which is the result. Searching
    // backwards from position 0 can match only at the start, so this is a test for a prefix.
    for (size_t i = 1; i + 1 < log.texts.size(); ++i) EXPECT_EQ(log.texts[i].rfind("Checking for update ", 0), 0u);
    // The opening text carries the blank pattern, and the first change then shows step 1 with two
    // dots; step 0 does not appear at the start.
    EXPECT_EQ(log.texts[0], "Checking for update         ");
    EXPECT_EQ(log.texts[1], "Checking for update ..      ");
    EXPECT_EQ(log.texts.back(), "The newer version of Zelvo is available on\n\nhttps://example.invalid");
    // The buttons change once in the whole run.
    EXPECT_EQ(log.buttons, std::vector<int32_t>{65});
}

TEST(UpdateCheck, AnimationResults) {
    TestSigner signer;
    // The third reply keeps its length but has its last four signature digits replaced, so it is
    // well-formed and still wrong. Replies that fail verification share one text, separate from
    // that of an HTTP error, and the 404 is the one case that leaves the buttons as they are.
    struct Case {
        int status;
        std::string body;
        std::string text;
        std::vector<int32_t> buttons;
    } cases[] = {
        {200, signer.sign("1.5.21"), "No updates available. You already have the\n\nlatest version of Zelvo installed.", {1}},
        {200, "1.5.22", "An error occurred while checking for updates. \nThe server's reply could not be verified.", {1}},
        {200, signer.sign("1.5.22").substr(0, signer.sign("1.5.22").size() - 4) + "0000",
         "An error occurred while checking for updates. \nThe server's reply could not be verified.", {1}},
        {200, "1.5.22|zz", "An error occurred while checking for updates. \nThe server's reply could not be verified.", {1}},
        {404, "missing", "An error occurred while checking for updates. \nPlease try later.", {}},
    };
    for (const Case& c : cases) {
        HttpTestServer server([&](const HttpTestRequest&) { return HttpTestReply{c.status, c.body}; });
        SettingsScope settings([&](OnlineSettings& s) {
            s.updatePublicKeyPem = signer.publicKeyPem();
            s.updateVersionUrl = server.base() + "/zelvo/version.aax";
        });
        const DialogLog log = runCheck(server.base());
        ASSERT_FALSE(log.texts.empty());
        EXPECT_EQ(log.texts.back(), c.text);
        EXPECT_EQ(log.buttons, c.buttons);
    }
}

TEST(UpdateCheck, NoConnectionKeepsTheDotsMoving) {
    SettingsScope settings([&](OnlineSettings& s) {
        // Nothing listens at this address. A missing connection is not reported as an error: the
        // dots go on until the dialog ends the animation.
        s.updateVersionUrl = testsupport::unusedLoopbackBase() + "/zelvo/version.aax";
    });
    const DialogLog log = runCheck("", 8000);
    EXPECT_TRUE(log.buttons.empty());
    // 8000 ms at one change per 500 ms give 16 changes, and the opening text makes 17.
    ASSERT_EQ(log.texts.size(), 17u);  // the first text + a change every 500 ms of 100 ms ticks
    EXPECT_EQ(log.texts.back().rfind("Checking for update ", 0), 0u);
}

// The real transport: TLS on the loopback address, the server's certificate signed by an authority made
// for the test and given to the program through its settings; verification stays on.
TEST(UpdateCheck, OverVerifiedTls) {
    TestSigner signer;
    HttpTestServer server([&](const HttpTestRequest&) { return HttpTestReply{200, signer.sign("1.5.22")}; },
                          HttpTestServer::Transport::Tls);
    {
        // The inner blocks keep the two scopes from overlapping. A scope restores the defaults
        // when it ends, which would wipe out settings made by a later one that is still in use.
        SettingsScope settings([&](OnlineSettings& s) {
            s.updatePublicKeyPem = signer.publicKeyPem();
            s.updateVersionUrl = server.base() + "/zelvo/version.aax";
            s.webSiteAddress = "https://example.invalid";
            s.caFile = testsupport::TlsTestAuthority::shared().caFile();
        });
        const DialogLog log = runCheck(server.base());
        ASSERT_FALSE(log.texts.empty());
        EXPECT_EQ(log.texts.back(), "The newer version of Zelvo is available on\n\nhttps://example.invalid");
    }
    {
        // Without the authority the server's certificate is not trusted: no result, the dots go on.
        SettingsScope settings([&](OnlineSettings& s) {
            s.updatePublicKeyPem = signer.publicKeyPem();
            s.updateVersionUrl = server.base() + "/zelvo/version.aax";
        });
        // The server is still running and would send the same signed reply, so the missing
        // authority is what makes the difference to the first block.
        const DialogLog log = runCheck(server.base(), 8000);
        EXPECT_TRUE(log.buttons.empty());
        EXPECT_EQ(log.texts.back().rfind("Checking for update ", 0), 0u);
    }
}

TEST(UpdateCheck, NetworkOffSaysSoAndOpensNoConnection) {
    HttpTestServer server([&](const HttpTestRequest&) { return HttpTestReply{200, "x"}; });
    SettingsScope settings([&](OnlineSettings& s) {
        s.updateVersionUrl = server.base() + "/zelvo/version.aax";
        // Unlike a failed connection, this is a final result: it sets a text and buttons and ends
        // the animation instead of letting the dots run on.
        s.networkAccess = false;
    });
    const DialogLog log = runCheck(server.base());
    EXPECT_EQ(log.texts.back(), "Network access is turned off in the settings.");
    EXPECT_EQ(log.buttons, std::vector<int32_t>{1});
    EXPECT_EQ(server.connectionCount(), 0u);
}

TEST(SaleNotice, DownloadsAndVerifiesThroughTheConfigurationSeam) {
    TestSigner signer;
    HttpTestServer server([&](const HttpTestRequest& r) {
        if (r.target == "/zelvo.sale.txt") return HttpTestReply{200, signer.sign("1800000000")};
        return HttpTestReply{404, "no"};
    });
    SettingsScope settings([&](OnlineSettings& s) {
        s.saleNoticeUrl = server.base() + "/zelvo.sale.txt";
        s.saleNoticePublicKeyPem = signer.publicKeyPem();
        s.configValuePublicKeyPem = signer.publicKeyPem();
    });
    // Puts the real service in the process-wide place that getSaleNoticeService reads; the last
    // line of the test clears it again.
    OnlineSaleNoticeService::install();
    std::string body;
    ASSERT_TRUE(getSaleNoticeService()->downloadSaleNotice(body, [] { return false; }));
    std::string payload;
    EXPECT_TRUE(verifySignedSaleNotice(body, payload));
    // The downloaded body still has its signature, while the payload is the part before the "|".
    EXPECT_EQ(payload, "1800000000");
    payload.clear();
    EXPECT_TRUE(verifySignedConfigValue(body, payload));
    // "00" is proper hexadecimal, but a single byte cannot be a signature of this key.
    EXPECT_FALSE(verifySignedConfigValue("1800000000|00", payload));

    // Starts from the defaults again with just the address changed. The server answers 404 for
    // this path, and the download reports that as a failure.
    SettingsScope missing([&](OnlineSettings& s) { s.saleNoticeUrl = server.base() + "/other.txt"; });
    EXPECT_FALSE(getSaleNoticeService()->downloadSaleNotice(body, [] { return false; }));
    setSaleNoticeService(nullptr);
}

TEST(UpdateCheck, TimingFunctionForwardsToTheTarget) {
    EventBus bus;
    CheckForUpdateAnimationTarget target(&bus);
    CheckForUpdateCancelableTimingFunction timing(&target);
    // The time is passed through unchanged, so the animation is driven by elapsed milliseconds and
    // not by a fraction between 0 and 1.
    EXPECT_EQ(timing.getPosition(1234.0f), 1234.0f);
    EXPECT_FALSE(timing.isDone());
    // Cancelling through the timing function marks the target itself as done, so both give the
    // same answer afterwards.
    timing.cancel();
    EXPECT_TRUE(target.isDone());
    EXPECT_TRUE(timing.isDone());
    target.animationFinished(true);  // no download was started: nothing to cancel
}
