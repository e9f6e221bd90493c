// The AI client against a real TLS server on the loopback address: escaping of what the user and the
// server supply, the reply limits, insecure redirects, network access turned off, and polls that get
// no reply.
#include "core/AIEvents.h"
#include "core/EventBus.h"
#include "kit/HttpTestServer.h"
#include "online/AI.h"
#include "online/AICallBack.h"
#include "platform/kit/HttpClient.h"
#include "support/HangBound.h"
#include "support/TlsTestAuthority.h"
#include "OnlineTestUtil.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using testsupport::HttpTestReply;
using testsupport::HttpTestRequest;
using testsupport::HttpTestServer;

namespace {

// Copies each response into a vector that belongs to the test, so the vector has to outlive the
// callback. The base class gets a null pointer, since nothing is published from here.
class Collect : public AICallBack {
public:
    explicit Collect(std::vector<AIResponse>* out) : AICallBack(nullptr), out_(out) {}
    void onResponse(const AIResponse& response) override { out_->push_back(response); }

private:
    std::vector<AIResponse>* out_;
};

// Ticks until the responses arrived; bounded by count, not by the machine's speed.
void tickUntil(AI& ai, const std::vector<AIResponse>& got, size_t count) {
    // 200 rounds of 5 ms make one second, so the sleeps add up to about kHangSeconds seconds.
    // Running out is not reported here; the caller has to check how many responses it got.
    for (int i = 0; i < zelvo::test::kHangSeconds * 200 && got.size() < count; ++i) {
        // Stands in for the timer by sending its notification by hand. The vector is read without
        // a lock, so the loop relies on the responses being delivered on this thread, during this
        // call.
        ai.notify(&ai, AI::kTimerFired);
        if (got.size() < count) std::this_thread::sleep_for(5ms);
    }
}

class AIServiceSafety : public ::testing::Test {
protected:
    // The handler looks at the reply member on each request, so a test can set it after the server
    // has started. While it is empty, the answer is 200 with an empty JSON object.
    AIServiceSafety()
        : server([this](const HttpTestRequest& r) { return reply ? reply(r) : HttpTestReply{200, "{}"}; },
                 HttpTestServer::Transport::Tls),
          settings([this](OnlineSettings& s) {
              s.aiTokenBase = server.base() + "/api/v1/token/";
              s.caFile = testsupport::TlsTestAuthority::shared().caFile();
          }) {}

    // Runs one request on a fresh client and waits for its response. If none arrives, the test is
    // marked as failed but goes on with a default response, so the caller can read the result
    // without checking for that.
    AIResponse one(const std::function<void(AI&, AICallBack*)>& request) {
        AI ai;
        std::vector<AIResponse> got;
        request(ai, new Collect(&got));
        tickUntil(ai, got, 1);
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? AIResponse{} : got[0];
    }

    // The order of these three members matters. The server's handler reads reply, so reply is
    // built before the server and destroyed after it; settings comes last because its change
    // function asks the server for its address.
    std::function<HttpTestReply(const HttpTestRequest&)> reply;
    HttpTestServer server;
    SettingsScope settings;
};

AIParams someParams() {
    return AIParams(WorkspacePath("AI/Out", false), "TS-AI 1.0", "Large 2024", "Off", 8, 1, 2, 3, 4, "Bass", "Normal", 50.0);
}

}  // namespace

TEST_F(AIServiceSafety, AccountStatusOverVerifiedTls) {
    reply = [](const HttpTestRequest&) {
        return HttpTestReply{200, R"({"status":"active","presets_left":"12"})", "application/json"};
    };
    const AIResponse r = one([](AI& ai, AICallBack* cb) { ai.requestTokenInfo("ACCOUNT42", cb); });
    EXPECT_EQ(r.errorCode, 0);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.tokenInfo.status, "active");
    // The service sent the number as the JSON string "12"; it still arrives as an integer.
    EXPECT_EQ(r.tokenInfo.presets_left, 12);
    EXPECT_EQ(server.requests().at(0).target, "/api/v1/token/ACCOUNT42");
}

TEST_F(AIServiceSafety, WithoutTheTestAuthorityTheServerIsNotTrusted) {
    // SettingsScope starts from the defaults and not from the fixture's settings, so leaving out
    // caFile here drops the test authority. The TLS handshake then fails before a request is sent,
    // which is why the server has recorded none.
    SettingsScope systemStore([this](OnlineSettings& s) { s.aiTokenBase = server.base() + "/api/v1/token/"; });
    const AIResponse r = one([](AI& ai, AICallBack* cb) { ai.requestTokenInfo("ACCOUNT42", cb); });
    EXPECT_EQ(r.errorCode, kit::kConnectTlsFailed);
    EXPECT_TRUE(server.requests().empty());
}

// What the user types and what the server names stay single path segments.
TEST_F(AIServiceSafety, AccountIdsAndTaskIdsAreEscaped) {
    reply = [](const HttpTestRequest& r) {
        // "/generate" is 9 characters long. The size is tested first because the subtraction is
        // unsigned and would wrap around for a shorter target. Requests to other paths get 404.
        const bool generate = r.target.size() > 9 && r.target.compare(r.target.size() - 9, 9, "/generate") == 0;
        return HttpTestReply{generate ? 200 : 404, R"({"id":"task-7"})"};
    };
    const AIResponse submitted =
        one([](AI& ai, AICallBack* cb) { ai.submitGeneration("ABC#", "w", "p", someParams(), cb); });
    EXPECT_EQ(server.requests().back().target, "/api/v1/token/ABC%23/generate");
    EXPECT_EQ(submitted.status, 200);

    // The response, a 404 from the handler above, does not matter here; the check is on the path
    // that reached the server.
    one([](AI& ai, AICallBack* cb) { ai.requestConfig("a/b?c", cb); });
    EXPECT_EQ(server.requests().back().target, "/api/v1/token/a%2Fb%3Fc/config");

    AITaskRecord task;
    task.accountId = "ACC";
    task.taskUuid = "../../admin?x=1";
    // With the slashes, the question mark and the equals sign escaped, the dots stay harmless text
    // inside one segment, and the one real question mark is that of the time parameter.
    const std::string url = AI::jobStatusUrl("https://h/api/v1/token/", task, 1700000000);
    EXPECT_EQ(url, "https://h/api/v1/token/ACC/job/..%2F..%2Fadmin%3Fx%3D1?t=1700000000");
    task.taskUuid = "9f1c-22_ab.c";  // an ordinary id reads as before
    EXPECT_EQ(AI::jobStatusUrl("https://h/api/v1/token/", task, 5), "https://h/api/v1/token/ACC/job/9f1c-22_ab.c?t=5");
}

TEST_F(AIServiceSafety, ATaskIdThatIsNoPlainIdentifierIsRefused) {
    // ".." consists of characters that the valid ids also use, yet it is refused, as it would mean
    // the parent folder in a path. "a%2F" is refused for its percent sign, so an id cannot bring
    // its own escapes.
    struct Case {
        const char* id;
        bool valid;
    } cases[] = {{"task-1", true}, {"A.b_c-9", true}, {"..", false}, {"../x", false},
                 {"a b", false},   {"a%2F", false},  {"", false},   {"x/y", false}};
    for (const Case& c : cases) EXPECT_EQ(isValidAITaskId(c.id), c.valid) << c.id;

    reply = [](const HttpTestRequest&) { return HttpTestReply{200, R"({"id":"../../other/path"})"}; };
    const AIResponse r = one([](AI& ai, AICallBack* cb) { ai.submitGeneration("ACC", "w", "p", someParams(), cb); });
    // The HTTP exchange itself succeeded, so the refusal has a flag of its own, and the id is
    // dropped instead of being passed on.
    EXPECT_TRUE(r.taskIdRefused);
    EXPECT_TRUE(r.generateReply.taskId.empty());

    // The callback reports a service error and records no job.
    EventBus bus;
    std::vector<int32_t> codes;
    // Also subscribes to the event that would save a job, so the exact comparison of the order
    // below proves that none was published.
    RecordingProcessor rec(bus, {EventIds::AIError, EventIds::SaveAITaskUUID}, [&](IEvent* e) {
        if (auto* err = dynamic_cast<AIErrorEvent*>(e)) codes.push_back(*err->param1);
    });
    AISubmitCallBack(&bus).onResponse(r);
    EXPECT_EQ(rec.order, std::vector<int32_t>{EventIds::AIError});
    // The error event carries the HTTP status, here 200, although the reply was rejected.
    EXPECT_EQ(codes, std::vector<int32_t>{200});
}

TEST_F(AIServiceSafety, FailuresWithoutAReplyAreNamed) {
    // Three failures that end with status 0, so the reason code is what tells them apart. The
    // first body is 1024 bytes over the limit; the last entry's final field makes the server close
    // the connection without a reply.
    struct Case {
        const char* what;
        HttpTestReply served;
        int32_t reason;
        const char* text;
    } cases[] = {
        {"oversized reply", {200, std::string(kAIMaxReplyBytes + 1024, 'x')}, kit::kConnectReplyTooLarge,
         "larger than allowed"},
        {"redirect to http", {302, "", "text/plain", "http://127.0.0.1:9/api"}, kit::kConnectInsecureRedirect,
         "not secure"},
        {"closed connection", {200, "", "text/plain", "", true}, kit::kConnectInternal, "No internet connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reply = [&](const HttpTestRequest&) { return c.served; };
        const AIResponse r = one([](AI& ai, AICallBack* cb) { ai.submitGeneration("ACC", "w", "p", someParams(), cb); });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errorCode, c.reason);

        EventBus bus;
        std::string message;
        RecordingProcessor rec(bus, {EventIds::AIError}, [&](IEvent* e) {
            if (auto* err = dynamic_cast<AIErrorEvent*>(e)) message = *err->param2;
        });
        AISubmitCallBack(&bus).onResponse(r);
        // Looks for a part of the message, so the wording around the reason may change without
        // breaking the test.
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
    }
}

TEST_F(AIServiceSafety, NetworkOffOpensNoConnection) {
    // The address and the authority are set again because each scope starts from the defaults.
    // With both valid, networkAccess is the one thing left that can stop the request.
    SettingsScope off([this](OnlineSettings& s) {
        s.aiTokenBase = server.base() + "/api/v1/token/";
        s.caFile = testsupport::TlsTestAuthority::shared().caFile();
        s.networkAccess = false;
    });
    const AIResponse r = one([](AI& ai, AICallBack* cb) { ai.requestTokenInfo("ACC", cb); });
    EXPECT_EQ(r.errorCode, kit::kConnectDisabled);
    EXPECT_EQ(server.connectionCount(), 0u);
    // The plain HTTP client refuses as well, so the setting also holds for code that does not go
    // through the AI client.
    kit::HttpClient client;
    EXPECT_FALSE(client.get(server.base() + "/x"));
    EXPECT_EQ(client.connectFailReason(), kit::kConnectDisabled);
    EXPECT_EQ(server.connectionCount(), 0u);
}

// A poll that gets no reply says nothing about the job: it is asked again later, not forgotten.
TEST_F(AIServiceSafety, AJobPollWithoutReplyIsRetried) {
    reply = [](const HttpTestRequest&) { return HttpTestReply{200, "", "text/plain", "", true}; };
    AITaskRecord task;
    task.accountId = "ACC";
    task.taskUuid = "job-5";
    task.targetFolder = WorkspacePath("AI/Out", false);
    const AIResponse r = one([&](AI& ai, AICallBack* cb) { ai.requestJobStatus(task, cb, 0); });
    EXPECT_NE(r.errorCode, 0);

    EventBus bus;
    std::vector<int32_t> countdowns;
    std::vector<std::string> uuids;
    int deleted = 0;
    RecordingProcessor rec(bus, {EventIds::GetAITaskStatus}, [&](IEvent* e) {
        // The cast needs no check because the recorder subscribes to this single event id. Status
        // and id are copied, as the event may not be kept after the publish.
        auto* poll = static_cast<GetAITaskStatusEvent*>(e);
        countdowns.push_back(poll->status);
        uuids.push_back(poll->task->taskUuid);
    });
    // The lost reply leads to exactly one new poll event, for the same job and with a countdown of
    // 400. The deletion function is not called, so the job is kept.
    AITaskStateCallBack(&bus, [&](const std::string&) { ++deleted; }).onResponse(r);
    EXPECT_EQ(countdowns, std::vector<int32_t>{400});
    EXPECT_EQ(uuids, std::vector<std::string>{"job-5"});
    EXPECT_EQ(deleted, 0);
}
