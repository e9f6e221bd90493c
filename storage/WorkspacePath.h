#pragma once
// The storage side of WorkspacePath (core/WorkspacePath.h): the cipher settings of its token form.
#include <string>

#include "core/WorkspacePath.h"

// [any thread] The key of folder tokens, as the cipher takes it (64 hexadecimal digits). A setting read
// only through this accessor; the AI client's configuration cache falls back to the same key.
std::string workspaceTokenKey();
// [any thread] The initialisation vector of folder tokens (32 hexadecimal digits), shared with the AI
// client's configuration cache.
std::string workspaceTokenIvHex();
