// The LD_PRELOAD value that loads a test's stand-in library into a child process. In a sanitized build
// the sanitizer's runtime must come first of the preloaded libraries, so it is named before the library.
#pragma once

#include <fcntl.h>
#include <spawn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace zelvo::test {

inline std::string preloadAfterSanitizer(const std::string& library) {
    const std::string maps = readFile("/proc/self/maps");
    const size_t at = maps.find("/libasan.so");
    if (at == std::string::npos) return library;
    const size_t start = maps.rfind(' ', at) + 1;
    return maps.substr(start, maps.find('\n', at) - start) + " " + library;
}

// Starts this test program again on the one test that filter names, with the environment env and its
// output (standard output and errors) into log. The child's pid, or -1 with *error set to why.
inline pid_t startThisProgram(const std::string& filter, std::vector<std::string> env, const std::string& log, int* error) {
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filterOption = "--gtest_filter=" + filter;
    char* argv[] = {self.data(), filterOption.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t child = -1;
    *error = posix_spawn(&child, self.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    return *error == 0 ? child : -1;
}

}  // namespace zelvo::test
