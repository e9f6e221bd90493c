/*
 * Drives kit::HttpClient over real loopback sockets and checks both ends of an exchange: what the
 * client reports and what the server recorded. An asynchronous call returns a task that stays idle
 * until run() and is then awaited with waitFinished(), while get() blocks and leaves its outcome
 * in lastStatus() and connectFailReason(). An error status such as 404 still counts as a reply;
 * when no reply comes, the status is 0 and the reason is nonzero. The 300 s waits are upper
 * bounds, not expected durations.
 */
#include "kit/HttpTestServer.h"
#include "platform/kit/HttpClient.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::HttpTestReply;
using testsupport::HttpTestRequest;
using testsupport::HttpTestServer;

TEST(HttpClient, AsyncGetDeliversStatusBodyAndSendsHeaders) {
    HttpTestServer server([](const HttpTestRequest& r) { return HttpTestReply{200, "hello " + r.target}; });
    kit::HttpClient client;
    client.setRequestHeader("Cache-Control", "no-cache");
    // Setting the same name again must replace the first value, not add a second header line; the
    // last two checks of this test tell the two apart.
    client.setRequestHeader("Cache-Control", "no-cache, no-store");
    auto task = client.getAsync(server.base() + "/a/b?t=1");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->state(), kit::HttpTask::State::NotStarted);
    EXPECT_EQ(server.requestCount(), 0u);  // nothing goes out before the task is told to run
    ASSERT_TRUE(task->run());
    EXPECT_FALSE(task->run());
    ASSERT_TRUE(task->waitFinished(300s));
    EXPECT_TRUE(task->isCompleted());
    EXPECT_TRUE(task->succeeded());
    const kit::HttpResult r = task->result();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello /a/b?t=1");
    EXPECT_EQ(r.connectFailReason, 0);
    // The server records a request before it calls the handler, so once the reply has arrived the
    // entry is certain to be in this copy.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].headers.find("Cache-Control: no-cache, no-store"), std::string::npos);
    // The line end is part of the search text: without it, the start of "no-cache, no-store" would
    // match as well.
    EXPECT_EQ(requests[0].headers.find("Cache-Control: no-cache\r\n"), std::string::npos);
}

TEST(HttpClient, PostJsonSendsBodyAndContentType) {
    // Echoing the body lets the result check cover both directions, sending and receiving.
    HttpTestServer server([](const HttpTestRequest& r) { return HttpTestReply{201, r.body}; });
    kit::HttpClient client;
    auto task = client.postJsonAsync(server.base() + "/gen", "application/json", R"({"a":1})");
    ASSERT_TRUE(task && task->run());
    ASSERT_TRUE(task->waitFinished(300s));
    EXPECT_EQ(task->result().status, 201);
    EXPECT_EQ(task->result().body, R"({"a":1})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_NE(requests[0].headers.find("Content-Type: application/json"), std::string::npos);
}

TEST(HttpClient, ErrorStatusIsAReply) {
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply{404, "missing"}; });
    kit::HttpClient client;
    const auto body = client.get(server.base() + "/x");
    // The value tests true although the status is 404, so a caller has to look at lastStatus() to
    // tell an error page from the wanted content.
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "missing");
    EXPECT_EQ(client.lastStatus(), 404);
    EXPECT_EQ(client.connectFailReason(), 0);
}

TEST(HttpClient, FailuresWithoutReply) {
    // Made first: a loopback test server is what turns the test run's network access on.
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply{200, "plain"}; });
    kit::HttpClient client;
    client.connectTimeoutSeconds = 2;
    // Refused connection.
    EXPECT_FALSE(client.get(testsupport::unusedLoopbackBase() + "/x"));
    EXPECT_EQ(client.lastStatus(), 0);
    EXPECT_EQ(client.connectFailReason(), kit::kConnectRefused);
    // Only http and https are spoken: a local file is never read through the client.
    EXPECT_FALSE(client.get("file:///etc/hostname"));
    EXPECT_EQ(client.connectFailReason(), kit::kConnectBadAddress);
    // A plain server behind an https address fails the handshake; there is no fallback to plain text.
    std::string https = server.base();
    // Only the first four characters change, so the address keeps the port of the plain server.
    https.replace(0, 4, "https");
    auto task = client.getAsync(https + "/x");
    ASSERT_TRUE(task && task->run());
    ASSERT_TRUE(task->waitFinished(300s));
    // Completed and succeeded are separate answers: a failed handshake ends the task, which makes
    // the first true and the second false.
    EXPECT_TRUE(task->isCompleted());
    EXPECT_FALSE(task->succeeded());
    EXPECT_EQ(task->result().status, 0);
    EXPECT_NE(task->result().connectFailReason, 0);
}

TEST(HttpClient, CancelBeforeAndDuringTransfer) {
    kit::HttpClient client;
    auto idle = client.getAsync("http://127.0.0.1:9/never");
    idle->cancel();
    EXPECT_EQ(idle->state(), kit::HttpTask::State::Canceled);
    EXPECT_FALSE(idle->run());

    // Declared before the server because the handler refers to it: the server's destructor joins
    // the thread running the handler, so the flag has to outlive the server.
    std::atomic<bool> release{false};
    HttpTestServer server([&](const HttpTestRequest&) {
        // Holds the reply back until the test releases it. The cap of 30000 steps of 10 ms, about
        // 300 s, keeps the server's join from waiting forever if an assertion leaves the test
        // early.
        for (int i = 0; i < 30000 && !release; ++i) std::this_thread::sleep_for(10ms);
        return HttpTestReply{200, "late"};
    });
    auto task = client.getAsync(server.base() + "/slow");
    ASSERT_TRUE(task->run());
    while (server.requestCount() == 0) std::this_thread::sleep_for(5ms);
    task->cancel();
    ASSERT_TRUE(task->waitFinished(300s));
    // Released only after the wait: an earlier reply could overtake the cancel and let the task
    // finish normally.
    release = true;
    EXPECT_EQ(task->state(), kit::HttpTask::State::Canceled);
    EXPECT_FALSE(task->succeeded());
}

TEST(HttpClient, DestroyingARunningTaskIsSafe) {
    HttpTestServer server([](const HttpTestRequest&) {
        std::this_thread::sleep_for(100ms);
        return HttpTestReply{200, "x"};
    });
    kit::HttpClient client;
    for (int i = 0; i < 3; ++i) {
        auto task = client.getAsync(server.base() + "/x");
        ASSERT_TRUE(task->run());
    }  // each task is dropped while its transfer may still run
    // The server takes one connection at a time, so this request may queue behind the abandoned
    // ones; its finishing shows that the client still works after them.
    auto last = client.getAsync(server.base() + "/y");
    ASSERT_TRUE(last->run());
    ASSERT_TRUE(last->waitFinished(300s));
    EXPECT_TRUE(last->isFinished());
}
