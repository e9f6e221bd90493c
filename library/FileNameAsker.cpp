#include "library/FileNameAsker.h"

#include <cstdio>

#include "platform/gui/CNewFileSelector.h"

const char* const kNoDesktopDialogsText =
    "File choosers and questions need the program zenity, which is not installed.\n"
    "Please install it (for example: sudo apt-get install zenity) and try again.";

bool desktopDialogsAvailable(const MessageTeller& tell) {
    if (CNewFileSelector::isAvailable()) return true;
    if (!tell || !tell(kNoDesktopDialogsText)) std::fprintf(stderr, "%s\n", kNoDesktopDialogsText);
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
    selector->forget();
    return chosen;
}
