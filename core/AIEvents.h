#pragma once
// Events of the AI preset generator and its account.
#include "core/AIParams.h"
#include "core/EventIds.h"
#include "core/EventTemplates.h"

#include <string>

class AITokenInfo;
struct AITaskRecord;

// Opens the AI generator dialog. The one event that may outlive a publish: the browser may create it on
// the heap and have it published later, so it holds a copy of the request parameters.
class ShowNNGeneratePresetDialogEvent : public NoParamEvent<EventIds::ShowNNGeneratePresetDialog> {
public:
    ShowNNGeneratePresetDialogEvent(const AIParams& params, std::string folderAbsolutePath, std::string folderRelativePath)
        : params(params), folderAbsolutePath(std::move(folderAbsolutePath)),
          folderRelativePath(std::move(folderRelativePath)) {}

    int32_t dialogId = 9;
    AIParams params;
    std::string folderAbsolutePath;  // with a trailing '/'
    std::string folderRelativePath;
};

class StartAIRequestEvent : public SingleParamEvent<AIParams, EventIds::StartAIRequest> {
public:
    using SingleParamEvent::SingleParamEvent;
};

class StartFolderPendingAnimationEvent : public SingleParamEvent<WorkspacePath, EventIds::StartFolderPendingAnimation> {
public:
    using SingleParamEvent::SingleParamEvent;
};

class UpdateFolderPendingAnimationEvent : public NoParamEvent<EventIds::UpdateFolderPendingAnimation> {
public:
    explicit UpdateFolderPendingAnimationEvent(std::string folderKey) : folderKey(std::move(folderKey)) {}
    std::string folderKey;
};

// Payloads: the task UUID and the target folder.
class SaveAITaskUUIDEvent : public PairParamsEvent<std::string, WorkspacePath, EventIds::SaveAITaskUUID> {
public:
    using PairParamsEvent::PairParamsEvent;
};

class GetAITaskStatusEvent : public NoParamEvent<EventIds::GetAITaskStatus> {
public:
    GetAITaskStatusEvent(AITaskRecord* task, int32_t status) : task(task), status(status) {}
    AITaskRecord* task;  // borrowed
    // 100 first poll after submission, 200 poll again, 400 the service answered with an error; the browser
    // model also reads it as a countdown in poll ticks of 100 ms.
    int32_t status;
};

// Payload: an error message, which may be null; then the event's own message is used.
class AIDialogSubmitResultEvent : public SingleParamEvent<std::string, EventIds::AIDialogSubmitResult> {
public:
    AIDialogSubmitResultEvent(std::string* errorMessage, int32_t errorCode, std::string message = std::string())
        : SingleParamEvent(errorMessage), errorCode(errorCode), message(std::move(message)) {}
    const std::string& getMessage() const { return param ? *param : message; }

    int32_t errorCode;  // 0 success
    std::string message;
};

// Payloads: the task UUID, the target folder, the result data (base64 of a gzip-compressed tar archive).
class AIGenerationResultEvent
    : public TriParamsEvent<std::string, WorkspacePath, std::string, EventIds::AIGenerationResult> {
public:
    AIGenerationResultEvent(std::string* taskId, WorkspacePath* folder, std::string* data, bool cancelled)
        : TriParamsEvent(taskId, folder, data), cancelled(cancelled) {}
    std::string getTaskId() const { return param1 ? *param1 : std::string(); }
    bool cancelled;
};

class AIGenerationResultSavedEvent : public NoParamEvent<EventIds::AIGenerationResultSaved> {
public:
    explicit AIGenerationResultSavedEvent(std::string folder) : folder(std::move(folder)) {}
    std::string folder;
};

// Payloads: error code, message, second message (may be null).
class AIErrorEvent : public TriParamsEvent<int32_t, std::string, std::string, EventIds::AIError> {
public:
    using TriParamsEvent::TriParamsEvent;
};

// Payload: the account ID.
class GetAISubscriptionInfoEvent : public SingleParamEvent<std::string, EventIds::GetAISubscriptionInfo> {
public:
    GetAISubscriptionInfoEvent(std::string* accountId, bool reportFailures)
        : SingleParamEvent(accountId), reportFailures(reportFailures) {}
    bool reportFailures;  // show failures in a message box
};

// Payloads: the reply's status code and the account status.
class GetAISubscriptionInfoResponse
    : public PairParamsEvent<int32_t, AITokenInfo, EventIds::GetAISubscriptionInfoResponse> {
public:
    GetAISubscriptionInfoResponse(int32_t* status, AITokenInfo* info, bool saveAccountId)
        : PairParamsEvent(status, info), saveAccountId(saveAccountId) {}
    bool saveAccountId;  // the negation of the request's message-box flag
};
