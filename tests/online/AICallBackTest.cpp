/*
 * Feeds hand-built AIResponse values to the online callbacks and checks which events each one
 * sends, in which order and with which payload. No request is made: a test fills a response and
 * hands a new callback to run(), while a recorder on the fixture's bus turns each event it gets
 * into one line of text. Expected and actual lines are compared as plain strings, so a changed
 * field, a missing event and a wrong order all show up alike. Effects beside the bus are checked
 * separately: deleted task rows through a function passed in, the stored configuration through its
 * cache file.
 */
#include "core/AIEvents.h"
#include "core/AITokenInfo.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/EventIds.h"
#include "online/AICallBack.h"
#include "online/AIConfigCache.h"
#include "platform/kit/HttpClient.h"
#include "support/TempDir.h"
#include "OnlineTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// One line per event, with the payload fields that the callbacks set.
std::string describe(IEvent* e) {
    // The casts are separate tests, so an event that matches none of them shows just its type
    // number. A null text prints as "-" for a message dialog and as "null" for the last field of
    // an AIErrorEvent, which keeps null apart from an empty string.
    std::ostringstream s;
    s << e->getType();
    if (auto* x = dynamic_cast<ShowMessageDialogEvent*>(e))
        s << " {" << (x->getText() ? *x->getText() : "-") << "|" << x->getContextId() << "|" << x->getTitle() << "|"
          << x->getButtonKind() << "}";
    if (auto* x = dynamic_cast<StartFolderPendingAnimationEvent*>(e)) s << " {" << x->getParam()->getKey() << "}";
    if (auto* x = dynamic_cast<SaveAITaskUUIDEvent*>(e)) s << " {" << *x->getParam1() << "|" << x->getParam2()->getKey() << "}";
    if (auto* x = dynamic_cast<GetAITaskStatusEvent*>(e))
        s << " {" << x->task->accountId << "|" << x->task->taskUuid << "|" << x->task->targetFolder.getKey() << "|"
          << x->task->status << "|" << x->status << "}";
    if (auto* x = dynamic_cast<AIDialogSubmitResultEvent*>(e)) s << " {" << x->errorCode << "|" << (x->param ? "msg" : "none") << "}";
    if (auto* x = dynamic_cast<AIGenerationResultEvent*>(e))
        s << " {" << *x->getParam1() << "|" << x->getParam2()->getKey() << "|" << *x->getParam3() << "|" << x->cancelled << "}";
    if (auto* x = dynamic_cast<AIErrorEvent*>(e))
        s << " {" << *x->getParam1() << "|" << *x->getParam2() << "|" << (x->getParam3() ? *x->getParam3() : "null") << "}";
    if (auto* x = dynamic_cast<GetAISubscriptionInfoResponse*>(e))
        s << " {" << *x->getParam1() << "|" << x->getParam2()->status << "|" << x->saveAccountId << "}";
    if (auto* x = dynamic_cast<ShowNNGeneratePresetDialogEvent*>(e)) s << " {" << x->folderRelativePath << "}";
    return s.str();
}

class CallBackTest : public ::testing::Test {
protected:
    // These are the event types that occur in the expected lines below. Events become text as they
    // arrive, so no event pointer is kept after its delivery.
    CallBackTest()
        : rec(bus, {2, 20, 38, 40, 41, 42, 43, 45, 47}, [this](IEvent* e) { events.push_back(describe(e)); }) {}

    // Takes ownership of cb, which must come from new. Clearing first means the returned copy
    // holds the events of this one response, even when a test calls run() many times.
    std::vector<std::string> run(AICallBack* cb, const AIResponse& r) {
        events.clear();
        cb->onResponse(r);
        delete cb;
        return events;
    }

    // The order of these members matters: rec is built last, from a live bus, and destroyed first,
    // so its lambda never sees a destroyed events vector.
    EventBus bus;
    std::vector<std::string> events;
    RecordingProcessor rec;
};

// A nonzero errorCode stands for a failed connection and leaves requestText empty; otherwise it is
// "ACC", the account that turns up in the payloads. So reply(200) carries "ACC" and reply(7, 7)
// carries nothing.
AIResponse reply(int status, int errorCode = 0) {
    AIResponse r;
    r.status = status;
    r.errorCode = errorCode;
    r.requestText = errorCode ? "" : "ACC";
    return r;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(CallBackTest, Submit) {
    AIResponse ok = reply(200);
    ok.generateReply.taskId = "T1";
    ok.generateReply.targetFolder = WorkspacePath("Gen", false);
    ok.tokenInfo.status = "active";
    // The order of the five events is part of the check. The 100 at the end of the type 41 line is
    // the status of the event itself, not the HTTP status 200.
    EXPECT_EQ(run(new AISubmitCallBack(&bus), ok),
              (Lines{"38 {:w:Gen}", "40 {T1|:w:Gen}", "41 {ACC|T1|:w:Gen||100}", "42 {0|none}", "47 {200|active|0}"}));
    // Without an "id" the events still go out, with empty ids.
    EXPECT_EQ(run(new AISubmitCallBack(&bus), reply(200)),
              (Lines{"38 {:w:}", "40 {|:w:}", "41 {ACC||:w:||100}", "42 {0|none}", "47 {200|Not available|0}"}));

    AIResponse limited = reply(429);
    limited.generateReply.message = "*** ATTENTION ***\nLimit.";
    // For 429 the server's own message is shown, with a third text beside it; the failures below
    // use fixed texts and leave that third text null.
    EXPECT_EQ(run(new AISubmitCallBack(&bus), limited), Lines{"45 {429|*** ATTENTION ***\nLimit.|Request failed}"});
    // A connection error is reported as its negated code, so 7 becomes -7 and can't be mistaken
    // for an HTTP status.
    EXPECT_EQ(run(new AISubmitCallBack(&bus), reply(7, 7)),
              Lines{"45 {-7|No internet connection or service is temporary unavailable. Please try again later.|null}"});
    EXPECT_EQ(run(new AISubmitCallBack(&bus), reply(404)),
              Lines{"45 {404|Service error. Please report the problem to support.|null}"});
    EXPECT_EQ(run(new AISubmitCallBack(&bus), reply(503)),
              Lines{"45 {503|Service is temporary unavailable. Please try again later.|null}"});
    // A status that is neither success nor a handled failure sends nothing at all.
    EXPECT_TRUE(run(new AISubmitCallBack(&bus), reply(302)).empty());
}

TEST_F(CallBackTest, TaskState) {
    std::vector<std::string> deleted;
    // The brackets make an empty id visible: it is recorded as "[]".
    auto make = [&] { return new AITaskStateCallBack(&bus, [&](const std::string& id) { deleted.push_back("[" + id + "]"); }); };
    auto job = [](int status, const char* word) {
        AIResponse r = reply(status);
        r.task.accountId = "ACC";
        r.task.taskUuid = "U";
        r.task.targetFolder = WorkspacePath("Gen", false);
        r.task.status = word;
        r.task.payload = "PAY";
        return r;
    };
    // The words are matched with their case: "finished" gives a result event, "Finished" gives
    // none. A canceled job still delivers its payload, with the last field set to 1. Both 503 and
    // 404 are passed on as 400, while 302 is ignored.
    const struct {
        int status;
        const char* word;
        Lines events;
    } cases[] = {
        {200, "in_progress", {"41 {ACC|U|:w:Gen|in_progress|200}"}},
        {200, "scheduled", {"41 {ACC|U|:w:Gen|scheduled|200}"}},
        {200, "success", {"43 {U|:w:Gen|PAY|0}"}},
        {200, "finished", {"43 {U|:w:Gen|PAY|0}"}},
        {200, "canceled", {"43 {U|:w:Gen|PAY|1}"}},
        {200, "Finished", {}},
        {200, "", {}},
        {503, "", {"41 {ACC|U|:w:Gen||400}"}},
        {404, "", {"41 {ACC|U|:w:Gen||400}"}},
        {302, "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(make(), job(c.status, c.word)), c.events) << c.status << " " << c.word;
    EXPECT_TRUE(deleted.empty());
    // A reply without a readable body (every failed connection) forgets the task rows with an empty UUID.
    EXPECT_TRUE(run(make(), reply(0, 7)).empty());
    // The response has a default task, so the id handed to the delete function is empty.
    EXPECT_EQ(deleted, Lines{"[]"});
}

TEST_F(CallBackTest, TokenInfo) {
    AIResponse ok = reply(200);
    ok.tokenInfo.status = "active";
    const std::string offline = "No internet connection or TS AI service is temporary unavailable. Please try again later.";
    const std::string busy = "TS AI service is temporary unavailable. Please try again later.";
    // Reporting in dialogs (the dialog just opened): failures become Ok boxes with context 24.
    EXPECT_EQ(run(new AITokenInfoCallBack(&bus, true), ok), Lines{"47 {200|active|0}"});
    EXPECT_EQ(run(new AITokenInfoCallBack(&bus, true), reply(0, 7)), Lines{"2 {" + offline + "|24|TS AI connection error|1}"});
    EXPECT_EQ(run(new AITokenInfoCallBack(&bus, true), reply(401)), Lines{"2 {ID is not valid.|24|TS AI error|1}"});
    EXPECT_EQ(run(new AITokenInfoCallBack(&bus, true), reply(500)), Lines{"2 {" + busy + "|24|TS AI error|1}"});
    // The Validate button: failures become AIErrorEvent, and a good reply asks for the ID to be saved.
    EXPECT_EQ(run(new AITokenInfoCallBack(&bus, false), ok), Lines{"47 {200|active|1}"});
    EXPECT_EQ(run(new AITokenInfoCallBack(&bus, false), reply(0, 7)), Lines{"45 {-7|" + offline + "|null}"});
    // Here an HTTP failure is reported with code 0 instead of its status; only the connection
    // error above keeps a code, negated to -7.
    EXPECT_EQ(run(new AITokenInfoCallBack(&bus, false), reply(401)), Lines{"45 {0|ID is not valid.|null}"});
    // Unlike a submission, which ignores 302, the token check treats it as a failure.
    EXPECT_EQ(run(new AITokenInfoCallBack(&bus, false), reply(302)), Lines{"45 {0|" + busy + "|null}"});
}

TEST_F(CallBackTest, ConfigWritesTheCacheAndOpensTheDialogOnlyOn200) {
    // Declared before config, so that the scope is in place when Config is built and still there
    // when it is destroyed.
    zelvo::test::UserDataScope scope;
    Config config;
    AIResponse ok = reply(200);
    ok.configText = R"({"ai":{"Net":{}}})";
    auto dialog = [] { return new ShowNNGeneratePresetDialogEvent(AIParams(), "/abs/Gen/", "Gen"); };

    // No configuration: the dialog does not open, and an Ok box (context 24, whose closing releases the
    // AI button) says why.
    const std::string offline = "No internet connection or TS AI service is temporary unavailable. Please try again later.";
    const std::string busy = "TS AI service is temporary unavailable. Please try again later.";
    AIResponse missing = reply(404);
    // A body on a failed reply must not reach the cache, which the missing file proves.
    missing.configText = "nope";
    EXPECT_EQ(run(new AIConfigCallBack(&bus, &config, dialog()), missing), Lines{"2 {" + busy + "|24|TS AI error|1}"});
    EXPECT_FALSE(std::filesystem::exists(config.cacheFilePath));
    EXPECT_EQ(run(new AIConfigCallBack(&bus, &config, dialog()), reply(0, 7)), Lines{"2 {" + offline + "|24|TS AI connection error|1}"});
    EXPECT_EQ(run(new AIConfigCallBack(&bus, &config, dialog()), reply(0, kit::kConnectDisabled)),
              Lines{"2 {Network access is turned off in the settings.|24|TS AI connection error|1}"});
    EXPECT_FALSE(std::filesystem::exists(config.cacheFilePath));
    // With no dialog waiting, the same failure stays silent.
    EXPECT_TRUE(run(new AIConfigCallBack(&bus, &config, nullptr), missing).empty());

    EXPECT_EQ(run(new AIConfigCallBack(&bus, &config, dialog()), ok), Lines{"20 {Gen}"});
    // Reading the cache back must give the exact text of the reply, so this covers writing and
    // reading together.
    EXPECT_EQ(readEncryptedAIConfigCache(config), ok.configText);
    EXPECT_TRUE(run(new AIConfigCallBack(&bus, &config, nullptr), ok).empty());
}
