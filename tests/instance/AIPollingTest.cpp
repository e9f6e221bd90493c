// A stored AI job is polled by the instance itself, from the host's idle, with no editor open.
#include <gtest/gtest.h>

#include <thread>

#include "core/AIEvents.h"
#include "instance/PluginBase.h"
#include "kit/HttpTestServer.h"
#include "online/OnlineSettings.h"
#include "platform/gui/CVSTGUITimer.h"
#include "support/HangBound.h"
#include "support/TempDir.h"
#include "support/TlsTestAuthority.h"

using testsupport::HttpTestReply;
using testsupport::HttpTestRequest;
using testsupport::HttpTestServer;

TEST(AIPolling, AStoredJobIsPolledFromTheIdleWithoutAnEditor) {
    zelvo::test::UserDataScope scope;
    HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply{200, R"({"status":"in_progress"})"}; },
                          HttpTestServer::Transport::Tls);
    OnlineSettings settings = OnlineSettings::defaults();
    settings.aiTokenBase = server.base() + "/api/v1/token/";
    settings.caFile = testsupport::TlsTestAuthority::shared().caFile();
    settings.networkAccess = true;
    setOnlineSettings(settings);

    int64_t nowMs = 1000000;
    CVSTGUITimer::setTestClock(&nowMs);
    {
        PluginBase core;
        core.initialize();
        std::string uuid = "job-in-store";
        WorkspacePath folder("AI/Later", false);
        SaveAITaskUUIDEvent save(&uuid, &folder);
        core.getEventBus()->publish(&save);

        core.requestStateReloadedNotice();  // as after the host restored a session
        // The first poll waits 100 ticks of 100 ms; the host's idle drives the timers.
        for (int i = 0; i < zelvo::test::kHangSeconds * 500 && server.requestCount() == 0; ++i) {
            nowMs += 100;
            core.runIdleTasks();
            if (i > 100) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GE(server.requestCount(), 1u);
        const std::string target = server.requests().at(0).target;
        EXPECT_NE(target.find("/job/job-in-store?t="), std::string::npos) << target;
    }
    CVSTGUITimer::setTestClock(nullptr);
    setOnlineSettings(OnlineSettings::defaults());
}
