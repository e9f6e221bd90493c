#pragma once
// One row of the AI task table: a submitted generation job, the folder that receives its presets (a
// WorkspacePath token) and the plug-in instance that owns it. All three are UTF-8 texts.
#include <string>

struct AiTaskRow {
    std::string taskUuid;
    std::string payload;
    std::string plugUuid;

    bool operator==(const AiTaskRow& other) const = default;
};
