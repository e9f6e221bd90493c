#include "library/FileNameAsker.h"

#include "platform/gui/CNewFileSelector.h"

std::vector<std::string> FileSelectorAsker::askFileNames(const FileNameQuestion& question) {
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
