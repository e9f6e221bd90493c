/*
 * Runs the client against a local HTTP test server and checks both ends: the requests that arrive
 * there and the responses handed to callbacks. A test sets the fixture's reply function, starts
 * requests with a RecordingCallBack, and then ticks the client, since responses are delivered from
 * its timer notification. The recorded responses land in the fixture's got vector, which the tests
 * read after ticking. Other tests cover the countdown before a job query, one delivery per tick,
 * requests made from inside a callback, and the fate of requests still pending when the client
 * goes away.
 */
#include "kit/HttpTestServer.h"
#include "online/AI.h"
#include "online/AICallBack.h"
#include "platform/gui/CVSTGUITimer.h"
#include "platform/kit/HttpClient.h"
#include "platform/kit/Json.h"
#include "platform/kit/LocalTime.h"
#include "platform/kit/Sha256.h"
#include "OnlineTestUtil.h"
#include "support/HangBound.h"
#include "support/NestedJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;
using testsupport::HttpTestReply;
using testsupport::HttpTestRequest;
using testsupport::HttpTestServer;

namespace {

// Keeps every response it receives; may run an extra action inside the delivery.
class RecordingCallBack : public AICallBack {
public:
    // The base class gets a null bus, as this callback sends no events. The vector is borrowed and
    // must outlive the callback; the fixture's got does, because the clients are locals of the
    // test bodies.
    RecordingCallBack(std::vector<AIResponse>* out, std::function<void()> during = nullptr)
        : AICallBack(nullptr), out_(out), during_(std::move(during)) {}
    ~RecordingCallBack() override { ++destroyed; }
    void onResponse(const AIResponse& response) override {
        // The response is stored before the extra action runs, so that a request started by that
        // action can only add its response after this one.
        out_->push_back(response);
        if (during_) during_();
    }
    // Shared by all tests in the program, so a test that checks it has to set it to 0 first.
    static inline int destroyed = 0;

private:
    std::vector<AIResponse>* out_;
    std::function<void()> during_;
};

// Ticks the client until `count` responses arrived (bounded in time); returns the ticks used.
int tickUntil(AI& ai, const std::vector<AIResponse>& got, size_t count) {
    int ticks = 0;
    // With 200 rounds of 5 ms per second, the limit comes to about kHangSeconds. Running out is
    // not reported here: callers must check the size of got before they index it.
    for (int i = 0; i < zelvo::test::kHangSeconds * 200 && got.size() < count; ++i) {
        ai.notify(&ai, AI::kTimerFired);
        ++ticks;
        if (got.size() < count) std::this_thread::sleep_for(5ms);
    }
    return ticks;
}

class AIClientTest : public ::testing::Test {
protected:
    // The server looks up reply at each request, so a test may assign it after construction,
    // provided it does so before sending. Without one, the answer is 200 with an empty JSON
    // object.
    AIClientTest()
        : server([this](const HttpTestRequest& r) { return reply ? reply(r) : HttpTestReply{200, "{}"}; }),
          settings([this](OnlineSettings& s) {
              s.aiTokenBase = server.base() + "/api/v1/token/";
              s.licHashSalt = "0123456789abcdef";
          }) {}

    // Order matters here: the server's handler reads reply, and settings takes its base address
    // from the running server. Members are destroyed in reverse, so reply outlives the server.
    std::function<HttpTestReply(const HttpTestRequest&)> reply;
    HttpTestServer server;
    SettingsScope settings;
    std::vector<AIResponse> got;
};

}  // namespace

TEST_F(AIClientTest, GenerationPostsTheRequestBodyInOrder) {
    AI ai;
    ai.setInstallationId(std::string("ABC-Install"));
    // The hash covers the identifier in lower case followed directly by the salt: "ABC-Install" is
    // hashed as "abc-install0123456789abcdef".
    EXPECT_EQ(ai.licHashHex(), kit::sha256Hex("abc-install0123456789abcdef"));
    AIParams params(WorkspacePath("AI/Out", false), "TS-AI 1.0", "Large 2024", "Off", 8, 1, 2, 3, 4, "Bass", "Normal", 50.0);
    reply = [](const HttpTestRequest&) { return HttpTestReply{200, R"({"id":"task-1","token_info":{"status":"active","presets_left":"5"}})"}; };
    ai.submitGeneration("ACCOUNT42", "wshash", "plughash", params, new RecordingCallBack(&got));
    tickUntil(ai, got, 1);
    ASSERT_EQ(got.size(), 1u);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/token/ACCOUNT42/generate");
    EXPECT_NE(requests[0].headers.find("Cache-Control: no-cache, no-store"), std::string::npos);
    EXPECT_NE(requests[0].headers.find("Content-Type: application/json"), std::string::npos);
    kit::JsonDocument body;
    ASSERT_TRUE(body.load(requests[0].body));
    std::vector<std::string> names;
    for (auto it = body.value().begin(); it != body.value().end(); ++it) names.push_back(it.key());
    // The keys are not in alphabetical order, so this also fails if the body is ever built with a
    // container that sorts them.
    EXPECT_EQ(names, (std::vector<std::string>{"filename", "version", "net", "model", "corrector", "presetCount", "seed0",
                                               "seed1", "seed2", "seed3", "mode", "timbre", "weight", "workspace_hash",
                                               "plug_hash", "lic_hash"}));
    // Checked in the raw text, because a parsed number would hide the difference: the weight 50.0
    // has to be written as 50, without a fraction.
    EXPECT_NE(requests[0].body.find("\"weight\":50,"), std::string::npos);
    EXPECT_EQ(body.stringOf("lic_hash").value_or(""), ai.licHashHex());
    EXPECT_EQ(body.stringOf("workspace_hash").value_or(""), "wshash");

    const AIResponse& r = got[0];
    EXPECT_EQ(r.kind, AIRequest::Generate);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.requestText, "ACCOUNT42");
    EXPECT_EQ(r.generateReply.taskId, "task-1");
    EXPECT_EQ(r.generateReply.targetFolder.getKey(), WorkspacePath("AI/Out", false).getKey());
    EXPECT_EQ(r.tokenInfo.status, "active");
    // The server sent this count as the string "5"; it arrives as a number.
    EXPECT_EQ(r.tokenInfo.presets_left, 5);
    EXPECT_EQ(ai.pendingCount(), 0u);
}

TEST_F(AIClientTest, MissingInstallationIdHashesAnUnderscore) {
    AI ai;
    EXPECT_EQ(ai.licHashHex(), kit::sha256Hex("_0123456789abcdef"));
}

// The identifier's source runs once, at the first hash, and a later set identifier replaces it.
TEST_F(AIClientTest, InstallationIdSourceRunsOnceAtTheFirstHash) {
    AI ai;
    int calls = 0;
    ai.setInstallationIdSource([&calls] {
        ++calls;
        return std::optional<std::string>("ABC-Install");
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ai.licHashHex(), kit::sha256Hex("abc-install0123456789abcdef"));
    EXPECT_EQ(ai.licHashHex(), kit::sha256Hex("abc-install0123456789abcdef"));
    EXPECT_EQ(calls, 1);

    // A source that yields no identifier ends in the same hash as having no source.
    AI none;
    none.setInstallationIdSource([] { return std::optional<std::string>(); });
    EXPECT_EQ(none.licHashHex(), kit::sha256Hex("_0123456789abcdef"));

    AI replaced;
    replaced.setInstallationIdSource([&calls] {
        ++calls;
        return std::optional<std::string>("never");
    });
    replaced.setInstallationId(std::string("Other"));
    EXPECT_EQ(replaced.licHashHex(), kit::sha256Hex("other0123456789abcdef"));
    // The count is still 1 from the first client, which shows that the source of this one was not
    // run.
    EXPECT_EQ(calls, 1);
}

TEST_F(AIClientTest, LimitMessagesGetTheAttentionMark) {
    // The mark goes in front of a message, and a full stop is added when the text lacks closing
    // punctuation: "Too many requests today" gains one, "Limit reached!" does not. An empty
    // message stays empty, without the mark.
    struct Case {
        int status;
        const char* message;
        const char* expected;
    } cases[] = {
        {429, "Too many requests today", "*** ATTENTION ***\nToo many requests today."},
        {429, "Limit reached!", "*** ATTENTION ***\nLimit reached!"},
        {401, "", ""},
        {403, "Forbidden", ""},  // only 401 and 429 carry the message
    };
    AI ai;
    for (const Case& c : cases) {
        // tickUntil counts the whole vector, so a response left from the previous case would end
        // the wait at once.
        got.clear();
        reply = [&](const HttpTestRequest&) {
            return HttpTestReply{c.status, std::string(R"({"code":"E1","message":")") + c.message + "\"}"};
        };
        ai.submitGeneration("A", "w", "p", AIParams(), new RecordingCallBack(&got));
        tickUntil(ai, got, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].status, c.status);
        EXPECT_EQ(got[0].generateReply.message, c.expected) << c.message;
        // For 403 the code is dropped together with the message, although the server sent both.
        EXPECT_EQ(got[0].generateReply.code, c.status == 403 ? "" : "E1");
    }
}

TEST_F(AIClientTest, BodiesThatAreNotJson) {
    reply = [](const HttpTestRequest&) { return HttpTestReply{200, "<html>oops</html>"}; };
    AI ai;
    ai.submitGeneration("A", "w", "p", AIParams(), new RecordingCallBack(&got));
    ai.requestTokenInfo("A", new RecordingCallBack(&got));
    ai.requestConfig("A", new RecordingCallBack(&got));
    tickUntil(ai, got, 3);
    ASSERT_EQ(got.size(), 3u);
    // A reply that completes first is delivered first: compare by kind, not by arrival.
    std::sort(got.begin(), got.end(), [](const AIResponse& a, const AIResponse& b) { return a.kind < b.kind; });
    EXPECT_EQ(got[0].generateReply.taskId, "");
    EXPECT_EQ(got[0].tokenInfo.status, "Not available");
    // Only the token query keeps the unparsed body in raw; the generation leaves it empty.
    EXPECT_EQ(got[0].tokenInfo.raw, "");
    EXPECT_EQ(got[1].kind, AIRequest::TokenInfo);
    EXPECT_EQ(got[1].tokenInfo.status, "Not available");
    EXPECT_EQ(got[1].tokenInfo.raw, "<html>oops</html>");
    // The configuration is handed on as received, with no check that it is JSON.
    EXPECT_EQ(got[2].configText, "<html>oops</html>");
    std::vector<std::string> targets;  // the pool runs the three transfers in any order
    for (const auto& r : server.requests()) targets.push_back(r.method + " " + r.target);
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"GET /api/v1/token/A", "GET /api/v1/token/A/config",
                                                 "POST /api/v1/token/A/generate"}));
}

TEST_F(AIClientTest, RepliesNestedTooDeeplyAreRefused) {
    // 100,000 levels: parsed without a limit, this reply would overflow the stack.
    const std::string body = zelvo::test::deeplyNestedJson(100000);
    reply = [&body](const HttpTestRequest&) { return HttpTestReply{200, body}; };
    AI ai;
    ai.submitGeneration("A", "w", "p", AIParams(), new RecordingCallBack(&got));
    ai.requestTokenInfo("A", new RecordingCallBack(&got));
    tickUntil(ai, got, 2);
    ASSERT_EQ(got.size(), 2u);
    for (const AIResponse& r : got) {   // the large replies may finish in either order
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.generateReply.taskId, "");
        EXPECT_EQ(r.tokenInfo.status, "Not available");
        // Refusing to parse does not discard the text: the token query still keeps all of it in
        // raw.
        EXPECT_EQ(r.tokenInfo.raw.size(), r.kind == AIRequest::TokenInfo ? body.size() : 0u);
    }
}

TEST_F(AIClientTest, JobStatusStartsAfterItsCountdownAndCarriesTheTask) {
    reply = [](const HttpTestRequest&) { return HttpTestReply{200, R"({"status":"finished","base64Data":"H4sI"})"}; };
    AI ai;
    AITaskRecord task;
    task.accountId = "ACC";
    task.taskUuid = "uuid-7";
    task.targetFolder = WorkspacePath("Gen", false);
    const int64_t before = kit::nowLocalUnixSeconds();
    ai.requestJobStatus(task, new RecordingCallBack(&got), 3);
    for (int i = 0; i < 3; ++i) ai.notify(&ai, AI::kTimerFired);
    // Gives a request that started too early the time to reach the server, so that the zero below
    // means something.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.requestCount(), 0u) << "three ticks only count down";
    ai.notify(&ai, AI::kTimerFired);  // the fourth tick starts it
    tickUntil(ai, got, 1);
    ASSERT_EQ(got.size(), 1u);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string prefix = "/api/v1/token/ACC/job/uuid-7?t=";
    // This has to stop the test on a mismatch, since the next line cuts off the prefix and
    // std::stoll throws on text that is not a number.
    ASSERT_EQ(requests[0].target.rfind(prefix, 0), 0u) << requests[0].target;
    const int64_t t = std::stoll(requests[0].target.substr(prefix.size()));
    // The query value is the local time at which the request was made, so it must lie between the
    // clock readings taken before and after.
    EXPECT_GE(t, before);
    EXPECT_LE(t, kit::nowLocalUnixSeconds());
    EXPECT_EQ(got[0].task.status, "finished");
    EXPECT_EQ(got[0].task.payload, "H4sI");
    EXPECT_EQ(got[0].task.taskUuid, "uuid-7");
    EXPECT_EQ(got[0].task.accountId, "ACC");
    EXPECT_EQ(got[0].task.targetFolder.getKey(), ":w:Gen");
    // The base is used as it stands and must end with a slash: "B/" gives
    // "B/ACC/job/uuid-7?t=12345".
    EXPECT_EQ(AI::jobStatusUrl("B/", task, 12345), "B/ACC/job/uuid-7?t=12345");
}

TEST_F(AIClientTest, OneDeliveryPerTickInRequestOrder) {
    // The body repeats the request path, so configText tells which transfer a response belongs to.
    reply = [](const HttpTestRequest& r) { return HttpTestReply{200, r.target}; };
    AI ai;
    // Both transfers have finished before the first tick: the later one completed first.
    kit::HttpClient client;
    auto first = client.getAsync(server.base() + "/first");
    auto second = client.getAsync(server.base() + "/second");
    // The second transfer is run and awaited before the first one starts, which fixes the order of
    // completion. With both finished, only the order of the addPendingRequest calls can decide who
    // is delivered first.
    ASSERT_TRUE(second->run() && second->waitFinished(300s));
    ASSERT_TRUE(first->run() && first->waitFinished(300s));
    AIRequest request;
    request.kind = AIRequest::Config;
    ai.addPendingRequest(std::make_unique<kit::HttpClient>(), std::move(first), new RecordingCallBack(&got), request);
    ai.addPendingRequest(std::make_unique<kit::HttpClient>(), std::move(second), new RecordingCallBack(&got), request);
    ai.notify(&ai, AI::kTimerFired);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].configText, "/first");
    // A message other than kTimerFired must not deliver anything, even though a finished response
    // is waiting.
    ai.notify(&ai, "something else");
    EXPECT_EQ(got.size(), 1u);
    ai.notify(&ai, AI::kTimerFired);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].configText, "/second");
    EXPECT_EQ(ai.pendingCount(), 0u);

    // A request without a task is dropped, its callback deleted uncalled.
    RecordingCallBack::destroyed = 0;
    ai.addPendingRequest(std::make_unique<kit::HttpClient>(), nullptr, new RecordingCallBack(&got), request);
    EXPECT_EQ(ai.pendingCount(), 0u);
    EXPECT_EQ(RecordingCallBack::destroyed, 1);
}

TEST_F(AIClientTest, ACallbackMayEnlistTheNextRequest) {
    AI ai;
    // The inner request is added while the client is still delivering the outer one, so its
    // handling of pending requests must tolerate an addition at that moment. The lambda holds ai
    // by reference, which is valid because ai outlives its callbacks.
    ai.requestConfig("a", new RecordingCallBack(&got, [&] {
        AITaskRecord task;
        task.accountId = "a";
        task.taskUuid = "next";
        ai.requestJobStatus(task, new RecordingCallBack(&got), 0);
    }));
    tickUntil(ai, got, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].kind, AIRequest::JobStatus);
    EXPECT_EQ(ai.pendingCount(), 0u);
}

TEST_F(AIClientTest, NoConnectionDeliversTheFailureReason) {
    // Replaces the base set by the fixture with one where nothing listens. It is declared before
    // ai, so the setting lasts until the client is gone.
    SettingsScope closed([](OnlineSettings& s) { s.aiTokenBase = testsupport::unusedLoopbackBase() + "/api/v1/token/"; });
    AI ai;
    ai.requestTokenInfo("A", new RecordingCallBack(&got));
    tickUntil(ai, got, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, 0);
    EXPECT_NE(got[0].errorCode, 0);
    // The account "A" is not reported back when the connection fails; requestText is filled only
    // once a reply has come.
    EXPECT_EQ(got[0].requestText, "");
}

TEST_F(AIClientTest, DestroyingTheClientDropsPendingRequestsUncalled) {
    RecordingCallBack::destroyed = 0;
    {
        AI ai;
        AITaskRecord task;
        // A countdown of 1000 keeps this request from starting, so the client is destroyed with
        // one request that never ran and one that was due at the first tick.
        ai.requestJobStatus(task, new RecordingCallBack(&got), 1000);
        ai.requestConfig("x", new RecordingCallBack(&got));
        ai.notify(&ai, AI::kTimerFired);
        EXPECT_EQ(ai.pendingCount(), 2u);
    }
    // Checked after the inner block, so the client's destructor has already run: both callbacks
    // were deleted and neither was called.
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(RecordingCallBack::destroyed, 2);
}

TEST_F(AIClientTest, TheToolkitTimerPollsEveryHundredMilliseconds) {
    int64_t now = 0;
    // The timer now reads its time from this local variable, so the pointer must be reset before
    // the test returns.
    CVSTGUITimer::setTestClock(&now);
    {
        AI ai;
        ai.requestConfig("t", new RecordingCallBack(&got));
        for (int i = 0; i < zelvo::test::kHangSeconds * 200 && got.empty(); ++i) {
            // Each round moves the clock by one poll interval, so the timer is due every time. The
            // test never calls notify itself: the delivery has to come through the timer. The real
            // sleep gives the transfer time to finish.
            now += AI::kPollIntervalMs;
            CVSTGUITimer::fireDue();
            std::this_thread::sleep_for(5ms);
        }
        // A failure here must not leave the test early, or the clock would keep pointing at a
        // variable that no longer exists.
        EXPECT_EQ(got.size(), 1u);
    }
    CVSTGUITimer::setTestClock(nullptr);
}
