#pragma once
// What the AI client keeps of one request and what a callback receives for it.
#include "core/AITaskRecord.h"
#include "core/AITokenInfo.h"
#include "core/WorkspacePath.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct AIRequest {
    enum Kind : int32_t { Generate = 0, TokenInfo = 1, Config = 2, JobStatus = 3 };

    WorkspacePath targetFolder;  // kinds 0 and 3
    int32_t countdown = 0;       // poll ticks (100 ms) before the request starts
    std::string text;            // the account ID
    std::string taskUuid;        // kind 3
    int32_t kind = Generate;
};

struct AIGenerateReply {
    std::string taskId;
    WorkspacePath targetFolder;
    std::string code;
    std::string message;
};

struct AIResponse {
    int32_t status = 0;          // HTTP status; 0 without reply
    std::string requestText;     // the request's account ID
    std::string body;            // the reply body as received
    int32_t errorCode = 0;       // 0 when a reply arrived, else the connect-failure reason
    int32_t kind = 0;
    AIGenerateReply generateReply;
    AITokenInfo tokenInfo;
    std::string configText;
    AITaskRecord task;
    // A generation reply named a task id that is not a plain identifier; it is never stored or polled.
    bool taskIdRefused = false;
};

// [any thread] True for a task id the service may hand out: 1 to 128 letters, digits, '-', '_' or '.',
// and not only dots.
bool isValidAITaskId(const std::string& id);

// [any thread] The largest reply the AI client accepts (a generation's presets come as one reply).
constexpr std::size_t kAIMaxReplyBytes = 32u << 20;
