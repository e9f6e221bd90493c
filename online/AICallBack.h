#pragma once
// The AI client's reply handlers: each turns the AIResponse of one request into events on the
// instance's event bus. The client owns a callback from the request until the delivery and deletes it
// right after onResponse returns.
#include "online/AIRequest.h"

#include <functional>
#include <memory>
#include <string>

class IEventBus;
class Config;
class ShowNNGeneratePresetDialogEvent;

class AICallBack {
public:
    explicit AICallBack(IEventBus* bus) : bus_(bus) {}
    virtual ~AICallBack() = default;
    // [GUI thread, under the client's request lock]
    virtual void onResponse(const AIResponse& response) {}

protected:
    IEventBus* bus_;  // not owned
};

// Generation request: on success announces the job (folder animation, task record, first poll in 100
// ticks, dialog result, account status); failures go out as AIErrorEvent.
class AISubmitCallBack : public AICallBack {
public:
    using AICallBack::AICallBack;
    void onResponse(const AIResponse& response) override;
};

// Service configuration: a 200 reply goes to the encrypted cache and then opens the dialog event it
// holds; anything else drops the event unpublished.
class AIConfigCallBack : public AICallBack {
public:
    // config is not owned; dialogEvent is owned and may be null.
    AIConfigCallBack(IEventBus* bus, Config* config, ShowNNGeneratePresetDialogEvent* dialogEvent);
    ~AIConfigCallBack() override;
    void onResponse(const AIResponse& response) override;

private:
    Config* config_;
    std::unique_ptr<ShowNNGeneratePresetDialogEvent> dialogEvent_;
};

// Job status: polls again, delivers the finished job, or forgets a job whose reply could not be read.
class AITaskStateCallBack : public AICallBack {
public:
    // deleteAiTask removes the stored task rows of a task UUID (the workspace database's deleteAiTask).
    using DeleteAiTask = std::function<void(const std::string& taskUuid)>;
    AITaskStateCallBack(IEventBus* bus, DeleteAiTask deleteAiTask);
    void onResponse(const AIResponse& response) override;

private:
    DeleteAiTask deleteAiTask_;
};

// Account status: the reply goes out as GetAISubscriptionInfoResponse; failures as message dialogs
// (report-in-dialogs set) or as AIErrorEvent.
class AITokenInfoCallBack : public AICallBack {
public:
    AITokenInfoCallBack(IEventBus* bus, bool reportInDialogs)
        : AICallBack(bus), reportInDialogs_(reportInDialogs), save_(!reportInDialogs) {}
    void onResponse(const AIResponse& response) override;

private:
    bool reportInDialogs_;
    bool save_;
};
