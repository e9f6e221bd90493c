/*
 * Puts a question to the toolkit's modal file selector and returns the chosen paths as strings.
 * The check for a dialog program comes first, so no selector is created without one. A missing
 * program and a failure the selector reports both reach the user through the same teller, with
 * stderr as fallback.
 */
#include "library/FileNameAsker.h"

#include <cstdio>

#include "platform/gui/CNewFileSelector.h"

const char* const kNoDesktopDialogsText =
    "File choosers and questions need the program zenity, which is not installed.\n"
    "Please install it (for example: sudo apt-get install zenity) and try again.";

namespace {
// In the editor's box, else on stderr.
void tellUser(const MessageTeller& tell, const std::string& text) {
    // The empty test comes first because calling an empty std::function throws.
    if (!tell || !tell(text)) std::fprintf(stderr, "%s\n", text.c_str());
}
}  // namespace

bool desktopDialogsAvailable(const MessageTeller& tell) {
    if (CNewFileSelector::isAvailable()) return true;
    tellUser(tell, kNoDesktopDialogsText);
    return false;
}

std::vector<std::string> FileSelectorAsker::askFileNames(const FileNameQuestion& question) {
    if (!desktopDialogsAvailable(tell_)) return {};
    CNewFileSelector* selector = CNewFileSelector::create(
        frame_, question.save ? CNewFileSelector::kSelectSaveFile : CNewFileSelector::kSelectFile);
    if (!selector) return {};
    selector->setTitle(question.title);
    selector->setDefaultSaveName(question.defaultName);
    selector->setAllowMultiFileSelection(question.multiple);
    selector->setInitialDirectory(question.initialFolder);
    for (const FileNameQuestion::Type& type : question.types) selector->addFileExtension({type.description, type.extension});
    std::vector<std::string> chosen;
    if (selector->runModal())
        for (std::size_t i = 0; i < selector->getNumSelectedFiles(); ++i) chosen.emplace_back(selector->getSelectedFile(i));
    // No chooser came up: never a silent nothing.
    if (!selector->getFailure().empty()) tellUser(tell_, selector->getFailure());
    // Comes after the last read of paths and failure text, since this gives up the reference to
    // the selector.
    selector->forget();
    return chosen;
}
