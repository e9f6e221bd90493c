#pragma once
// One AI generation job that is being tracked.
#include "core/WorkspacePath.h"

#include <string>

struct AITaskRecord {
    std::string payload;    // base64 of the job's gzip-compressed tar archive of presets ("base64Data")
    std::string status;     // the job's state word
    std::string accountId;  // the AI account the job belongs to
    std::string taskUuid;   // the job's identifier given by the service
    WorkspacePath targetFolder;
};
