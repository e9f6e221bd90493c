/*
 * Translates the service's responses into events on the bus, which is how results, errors and
 * follow-up polls leave this code. Each handler looks at errorCode first, since the status means
 * something only when a reply came. A generation runs as a chain: the submit handler publishes the
 * new task and a first poll event, and the job-state handler publishes further ones until the
 * job's status word says it has ended. The config and token handlers answer single requests,
 * through an event or a message box.
 */
#include "online/AICallBack.h"

#include "core/AIEvents.h"
#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "online/AIConfigCache.h"
#include "platform/kit/HttpClient.h"

namespace {

constexpr int32_t kAiReplyDialogId = 24;
// As countdowns for AI::requestJobStatus, which loses one per 100 ms tick, these three come to
// about 10, 20 and 40 seconds.
constexpr int32_t kFirstPollTicks = 100;
constexpr int32_t kNextPollTicks = 200;
constexpr int32_t kRetryPollTicks = 400;

// The event is built from the addresses of this call's own parameters and local, which end when it
// returns. Without a second text it gets a null pointer, not an empty string.
void publishError(IEventBus* bus, int32_t code, std::string message, const char* second = nullptr) {
    std::string secondText = second ? second : "";
    AIErrorEvent event(&code, &message, second ? &secondText : nullptr);
    bus->publish(&event);
}

void publishOkDialog(IEventBus* bus, const std::string& text, const char* title) {
    ShowMessageOkDialogEvent event(&text, kAiReplyDialogId, title);
    bus->publish(&event);
}

// The user-facing reason of a request that got no reply, where it is more than a lost connection.
std::string noReplyText(int32_t errorCode, const char* lostConnection) {
    // Codes without a case of their own get the caller's sentence, so a failure newly added to the
    // kit reads as a lost connection until it is given a case here.
    switch (errorCode) {
    case kit::kConnectDisabled:
        return "Network access is turned off in the settings.";
    case kit::kConnectInsecureRedirect:
        return "The service redirected the request to an address that is not secure (not https); it was not followed.";
    case kit::kConnectReplyTooLarge:
        return "The service's reply is larger than allowed and was discarded.";
    case kit::kConnectTlsFailed:
        return "The service's identity could not be verified (TLS certificate); the request was not completed.";
    default:
        return lostConnection;
    }
}

}  // namespace

void AISubmitCallBack::onResponse(const AIResponse& response) {
    if (response.errorCode != 0) {
        // Connection failures go out negated and HTTP statuses as they are, so failure code 7
        // arrives as -7 and a status of 503 as 503.
        publishError(bus_, -response.errorCode,
                     noReplyText(response.errorCode,
                                 "No internet connection or service is temporary unavailable. Please try again later."));
        return;
    }
    const int32_t status = response.status;
    // Tested before the plain 200, so that a refused id is neither saved nor polled.
    if (status == 200 && response.taskIdRefused) {
        publishError(bus_, status, "Service error. Please report the problem to support.");
    } else if (status == 200) {
        WorkspacePath folder = response.generateReply.targetFolder;
        std::string taskId = response.generateReply.taskId;
        StartFolderPendingAnimationEvent animation(&folder);
        bus_->publish(&animation);
        // Published ahead of the poll event, the origin of any status answer, so the save request
        // always precedes what the job reports.
        SaveAITaskUUIDEvent save(&taskId, &folder);
        bus_->publish(&save);
        AITaskRecord task;
        // submitGeneration put the account id into the request's text; the job address needs it
        // again.
        task.accountId = response.requestText;
        task.taskUuid = taskId;
        task.targetFolder = folder;
        GetAITaskStatusEvent poll(&task, kFirstPollTicks);
        bus_->publish(&poll);
        AIDialogSubmitResultEvent result(nullptr, 0);
        bus_->publish(&result);
        int32_t okStatus = 200;
        // The account details came with the same reply; where it had no token_info, the event
        // carries a default AITokenInfo.
        AITokenInfo info = response.tokenInfo;
        GetAISubscriptionInfoResponse account(&okStatus, &info, false);
        bus_->publish(&account);
    } else if (status == 401 || status == 429) {
        // buildResponse has already put the heading and the closing full stop on the server's own
        // message.
        publishError(bus_, status, response.generateReply.message, "Request failed");
    } else if (status >= 400 && status <= 499) {
        publishError(bus_, status, "Service error. Please report the problem to support.");
    } else if (status >= 500 && status <= 599) {
        publishError(bus_, status, "Service is temporary unavailable. Please try again later.");
    }
}

// Takes ownership of dialogEvent. Either pointer may be null: without a config nothing is cached,
// and without an event the fetch runs silently, failures included.
AIConfigCallBack::AIConfigCallBack(IEventBus* bus, Config* config, ShowNNGeneratePresetDialogEvent* dialogEvent)
    : AICallBack(bus), config_(config), dialogEvent_(dialogEvent) {}

AIConfigCallBack::~AIConfigCallBack() = default;

void AIConfigCallBack::onResponse(const AIResponse& response) {
    if (response.errorCode == 0 && response.status == 200) {
        // Written before the dialog event goes out, so that its handler can already find the new
        // config. Any other outcome leaves the cache alone.
        if (config_) writeEncryptedAIConfigCache(*config_, response.configText);
        if (dialogEvent_) bus_->publish(dialogEvent_.get());
    } else if (dialogEvent_) {
        // The AI button waits, latched, for its dialog: say why it will not open. Closing the box
        // (dialog 24) releases the button.
        if (response.errorCode != 0)
            publishOkDialog(bus_,
                            noReplyText(response.errorCode,
                                        "No internet connection or TS AI service is temporary unavailable. Please try again later."),
                            "TS AI connection error");
        else
            publishOkDialog(bus_, "TS AI service is temporary unavailable. Please try again later.", "TS AI error");
    }
    // The event serves one response only; it is freed here whether it was published or not.
    dialogEvent_.reset();
}

AITaskStateCallBack::AITaskStateCallBack(IEventBus* bus, DeleteAiTask deleteAiTask)
    : AICallBack(bus), deleteAiTask_(std::move(deleteAiTask)) {}

void AITaskStateCallBack::onResponse(const AIResponse& response) {
    // buildResponse fills in the task's identity even when no reply came, which is what makes this
    // retry possible.
    if (response.errorCode != 0 && !response.task.taskUuid.empty()) {
        // No reply at all (connection lost, server gone): the job may well be finished, so it is asked
        // again later instead of being forgotten.
        AITaskRecord task = response.task;
        GetAITaskStatusEvent poll(&task, kRetryPollTicks);
        bus_->publish(&poll);
        return;
    }
    // Without an id there is no job to ask about, so no poll follows; the optional deleteAiTask_
    // is called with the empty id.
    if (response.task.taskUuid.empty()) {
        if (deleteAiTask_) deleteAiTask_(response.task.taskUuid);
        return;
    }
    // The copy keeps account, id and folder together, so the next poll event can ask about the
    // same job.
    AITaskRecord task = response.task;
    if (response.status == 200) {
        const std::string& word = task.status;
        if (word == "in_progress" || word == "scheduled") {
            GetAITaskStatusEvent poll(&task, kNextPollTicks);
            bus_->publish(&poll);
        } else if (word == "success" || word == "finished" || word == "canceled") {
            // A cancelled job ends through the same event as a finished one, told apart by the
            // last argument.
            AIGenerationResultEvent done(&task.taskUuid, &task.targetFolder, &task.payload, word == "canceled");
            bus_->publish(&done);
        }
    } else if (response.status >= 400 && response.status <= 599) {
        // An error status does not end the job: a 404 or a 503 is asked about again after 400
        // ticks, twice the wait of a job in progress.
        GetAITaskStatusEvent poll(&task, kRetryPollTicks);
        bus_->publish(&poll);
    }
}

void AITokenInfoCallBack::onResponse(const AIResponse& response) {
    if (response.errorCode != 0) {
        const std::string text = noReplyText(
            response.errorCode, "No internet connection or TS AI service is temporary unavailable. Please try again later.");
        // The same text goes to a message box or to an error event, as reportInDialogs_ says; only
        // the event carries the failure code.
        if (reportInDialogs_)
            publishOkDialog(bus_, text, "TS AI connection error");
        else
            publishError(bus_, -response.errorCode, text);
        return;
    }
    if (response.status == 200) {
        int32_t status = 200;
        AITokenInfo info = response.tokenInfo;
        // save_ is handed on to the event's receiver; nothing is stored here.
        GetAISubscriptionInfoResponse event(&status, &info, save_);
        bus_->publish(&event);
        return;
    }
    // Only 401 blames the ID. Every other status, 429 included, reads as an unavailable service,
    // and the error event then carries code 0 instead of the status.
    const std::string text = response.status == 401
                                 ? "ID is not valid."
                                 : "TS AI service is temporary unavailable. Please try again later.";
    if (reportInDialogs_)
        publishOkDialog(bus_, text, "TS AI error");
    else
        publishError(bus_, 0, text);
}
