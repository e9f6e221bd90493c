#pragma once
// Reads the state text out of a saved plug-in chunk: NUL-terminated base64 of raw-deflated JSON.
#include <optional>
#include <string>

// The JSON text of the plug-in chunk in a state file saved by `zelvo-host render --save-state`;
// nothing, with a message, when the file holds no readable plug-in chunk.
std::optional<std::string> stateJsonFromFile(const std::string& fileBytes, std::string* error);
