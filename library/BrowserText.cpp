/*
 * Turns names and paths into forms the browser can show, compare or store, and probes the disk
 * where a name or a picked file depends on it. The helpers keep no state between calls. Failures
 * come back as an empty text or false, except that openArchiveOrReport also publishes a message
 * box on the bus it is given.
 */
#include "library/BrowserText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "platform/kit/ArchiveZipReader.h"
#include "platform/kit/PathParts.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }
bool isTrimmedBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Covers tab, LF, vertical tab, form feed and CR (9 to 13) without asking the C locale.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Existence as the unique-name search needs it: an answer of "cannot tell" counts as existing, so a
// name is never handed out that might overwrite a file we could not see.
bool pathMayExist(const std::string& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(std::filesystem::u8path(path), error);
    // exists() answers false when it fails, so the error has to be tested as well.
    return exists || error;
}

}  // namespace

std::string quotedNames(const std::vector<std::string>& names, std::size_t named) {
    std::string out;
    // With five names and named = 3, three are quoted and the rest becomes "and 2 more".
    for (std::size_t i = 0; i < names.size() && i < named; ++i) out += (i ? ", '" : "'") + names[i] + "'";
    if (names.size() > named) out += " \u2026 and " + std::to_string(names.size() - named) + " more";
    return out;
}

std::string fileOpeningFailure(const std::string& path) {
    int failure = 0;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, which would hang the
    // caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failure = errno;
    } else {
        struct stat status {};
        // A folder opens read-only without an error, so it has to be recognised here and is
        // reported as EISDIR.
        if (::fstat(fd, &status) != 0) failure = errno;
        else if (S_ISDIR(status.st_mode)) failure = EISDIR;
        ::close(fd);
    }
    if (failure == 0) return std::string();
    return "The file '" + kit::splitPath(path).fileName + "' cannot be opened: " + std::strerror(failure);
}

std::string stripSlashes(std::string_view path) {
    // The second test runs on what the first left, so a lone "/" gives an empty text and is not
    // cut twice.
    if (!path.empty() && isSeparator(path.front())) path.remove_prefix(1);
    if (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
    return std::string(path);
}

std::string sanitizePresetName(std::string_view text) {
    std::string name(text);
    for (char& c : name)
        if (c == '?' || c == '*' || c == '\\' || c == '/') c = '_';
    // Both ends are found by index and cut once at the end; begin never passes end, so a name of
    // blanks only gives an empty range and then "init".
    std::size_t begin = 0, end = name.size();
    while (begin < end && isTrimmedBlank(name[begin])) ++begin;
    while (end > begin && isTrimmedBlank(name[end - 1])) --end;
    // Bytes of multi-byte UTF-8 characters are 128 and above: only ASCII control characters go.
    auto isControl = [](char c) { return static_cast<unsigned char>(c) < 32; };
    while (begin < end && isControl(name[begin])) ++begin;
    while (end > begin && isControl(name[end - 1])) --end;
    name = name.substr(begin, end - begin);
    return name.empty() ? std::string("init") : name;
}

std::string stripNumberPrefix(std::string_view name) {
    const std::size_t dot = name.find('.');
    // Without a '.', or with nothing after it as in "12.", the name stays whole.
    if (dot == std::string_view::npos || dot + 1 >= name.size()) return std::string(name);
    bool digitBefore = false;
    // One digit anywhere before the first '.' is enough: "A1.Lead" gives "Lead", while "Dr. Pad"
    // is kept.
    for (std::size_t i = 0; i < dot; ++i)
        if (name[i] >= '0' && name[i] <= '9') digitBefore = true;
    if (!digitBefore) return std::string(name);
    std::string_view rest = name.substr(dot + 1);
    while (!rest.empty() && isCSpace(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && isCSpace(rest.back())) rest.remove_suffix(1);
    return std::string(rest);
}

bool openArchiveOrReport(kit::ArchiveZipReader& archive, const std::string& path, IEventBus& bus) {
    if (archive.open(path)) return true;
    ShowMessageOkDialogEvent event(std::string("Error: ") + "Invalid archive file");
    bus.publish(&event);
    return false;
}

bool makeUniqueFileName(const std::string& folder, const std::string& baseName, const std::string& extension,
                        std::string& path, std::string& fileName) {
    path.clear();
    fileName.clear();
    constexpr int kLastNumber = 99999;
    std::string candidate = baseName + extension;
    int number = 1;
    while (pathMayExist(folder + "/" + candidate)) {
        // number is already one past the candidate just tested, so this gives up only once "
        // (99999)" is taken too.
        if (number > kLastNumber) return false;
        candidate = baseName + " (" + std::to_string(number) + ")" + extension;
        ++number;
    }
    // Set only on success; the search itself works on candidate, so both outputs stay empty after
    // giving up.
    fileName = normalizeSlashes(candidate);
    path = normalizeSlashes(folder + "/" + candidate);
    return true;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}
