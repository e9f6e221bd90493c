#include "host/CommandLine.h"

#include <cstdio>

namespace {
// Marks a usage error inside the text until it is printed; never shown.
constexpr char kUsageMark = '\x01';
}  // namespace

std::string unknownOption(const std::string& option) {
    return usageError("unknown option " + option + " ('zelvo-host COMMAND --help' lists the options)");
}

std::string missingValue(const std::string& option) { return usageError(option + " needs a value"); }

std::string usageError(const std::string& text) { return kUsageMark + text; }

int failCommandLine(const std::string& error) {
    const bool usage = !error.empty() && error[0] == kUsageMark;
    std::fprintf(stderr, "zelvo-host: %s\n", usage ? error.c_str() + 1 : error.c_str());
    return usage ? 2 : 1;
}
