#pragma once
// The two kinds of command-line failure: a line the program cannot read at all (an option it does not
// know, an option without its value, a command's words in the wrong order) is a usage error and exits
// with 2, as shells and scripts expect; a value it reads but cannot use (out of range, a file that is
// not there) exits with 1. Either is one line on stderr.
#include <string>

// Error texts for the first kind; failCommandLine recognises them.
std::string unknownOption(const std::string& option);
std::string missingValue(const std::string& option);
std::string usageError(const std::string& text);

// Prints "zelvo-host: ERROR" and returns the exit code its kind calls for.
int failCommandLine(const std::string& error);
