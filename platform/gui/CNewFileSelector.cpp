#include "platform/gui/CNewFileSelector.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/gui/CFrame.h"
#include "platform/os/OpenExternal.h"

namespace {
CNewFileSelector::Runner& runnerRef() { static CNewFileSelector::Runner r; return r; }

// A file of that name in a folder of PATH, whether it may be executed or not: one that may not is there
// all the same, and its start says why it cannot run (Permission denied), not that it is missing.
bool onPath(const char* prog) {
    const char* path = getenv("PATH");
    if (!path) return false;
    std::string p(path);
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string candidate = p.substr(start, end - start) + "/" + prog;
        struct stat file {};
        if (::stat(candidate.c_str(), &file) == 0 && !S_ISDIR(file.st_mode)) return true;
        start = end + 1;
    }
    return false;
}
}

CNewFileSelector* CNewFileSelector::create(CFrame*, Style style) { return new CNewFileSelector(style); }

std::vector<std::string> CNewFileSelector::ownerArguments(const CFrame* frame) {
    const unsigned long window = frame ? frame->getNativeWindow() : 0;
    if (!window) return {};
    return {"--attach=" + std::to_string(window)};
}

void CNewFileSelector::setRunner(Runner r) { runnerRef() = std::move(r); }

bool CNewFileSelector::isAvailable() { return runnerRef() || onPath("zenity"); }

bool CNewFileSelector::runModal() {
    failure.clear();
    selected = runnerRef() ? runnerRef()(*this) : runZenity(*this, failure);
    return !selected.empty();
}

std::vector<std::string> CNewFileSelector::zenityArguments(const CNewFileSelector& sel) {
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (sel.style == kSelectSaveFile) { args.push_back("--save"); args.push_back("--confirm-overwrite"); }
    if (sel.style == kSelectDirectory) args.push_back("--directory");
    if (sel.multiple) { args.push_back("--multiple"); args.push_back("--separator=\n"); }
    if (!sel.title.empty()) args.push_back("--title=" + sel.title);
    std::string start = sel.initialDirectory;
    if (!start.empty() && start.back() != '/') start += '/';
    if (sel.style == kSelectSaveFile) start += sel.defaultSaveName;
    if (!start.empty()) args.push_back("--filename=" + start);
    if (sel.style == kSelectFile && sel.extensions.size() > 1) {
        std::string all = "--file-filter=All supported files |";
        for (const auto& e : sel.extensions) all += " *." + e.extension;
        args.push_back(all);
    }
    for (const auto& e : sel.extensions) args.push_back("--file-filter=" + e.description + " | *." + e.extension);
    return args;
}

int CNewFileSelector::runDialogProgram(const std::vector<std::string>& args, std::string* output, std::string& failure) {
    const int code = os::runProgram(args, output, &failure);
    // zenity answers 0 (OK, Yes) or 1 (Cancel, No, the window closed); any other status is its failure
    // (127 of a broken installation, 255 of its own error), and no answer of the user's.
    if (code == 0 || code == 1) return code;
    if (code > 1) failure = args.front() + " failed with exit status " + std::to_string(code);
    return -1;
}

std::vector<std::string> CNewFileSelector::runZenity(const CNewFileSelector& sel, std::string& failure) {
    if (!onPath("zenity")) return {};
    std::vector<std::string> args = zenityArguments(sel);

    // Ended as a cancel when the program must stop (os::endUserWaits).
    std::string out, why;
    const int code = runDialogProgram(args, &out, why);
    std::vector<std::string> files;
    if (!why.empty()) failure = "The file chooser cannot be shown: " + why + ".";
    if (code != 0) return files;
    size_t s = 0;
    while (s < out.size()) {
        size_t e = out.find('\n', s);
        if (e == std::string::npos) e = out.size();
        if (e > s) files.push_back(out.substr(s, e - s));
        s = e + 1;
    }
    return files;
}
