/*
 * Runs a panel's file actions as short modal steps: check what the holder can do, let the user
 * pick files, then hand the paths to the holder or to the storage functions. Selectors come back
 * from the make functions already configured, and the actions read the outcome from their list of
 * selected files. Messages go to one replaceable runner shared by the whole program, else to a
 * zenity box, else to the editor's own box, else to stderr.
 */
#include "editor/FileOps.h"

#include "core/DialogEvents.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "library/FileNameAsker.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COptionMenu.h"
#include "platform/kit/Files.h"
#include "platform/os/Mutex.h"
#include "storage/DataHolder.h"
#include "storage/FileOperations.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kWarningTitle = "Warning!";

FileOps::MessageBoxRunner& messageBoxRunner() {
    static FileOps::MessageBoxRunner runner;
    return runner;
}

// True for Yes. failure says why zenity gave no answer (CNewFileSelector::runDialogProgram); a box the
// user's stop ended (the host told to stop ends every wait, or the stop's signal reached zenity too) was
// shown, and ends as a No.
bool runDesktopMessageBox(FileOps::MessageKind kind, const std::string& title, const std::string& text, const CFrame* frame,
                          std::string& failure) {
    // With --no-markup zenity shows the text literally, so a file name with & or < in it is not
    // parsed as markup.
    std::vector<std::string> args = {"zenity", kind == FileOps::MessageKind::Warning ? "--warning" : "--question",
                                     "--no-markup", "--title=" + title, "--text=" + text};
    // Cancel becomes the default button, so pressing Enter straight away does not confirm a
    // deletion.
    if (kind == FileOps::MessageKind::YesNoQuestion) args.push_back("--default-cancel");
    for (std::string& a : CNewFileSelector::ownerArguments(frame)) args.push_back(std::move(a));
    const int code = CNewFileSelector::runDialogProgram(args, nullptr, failure);
    // zenity exits with 0 for Yes but also for the Ok of a warning, so the kind is tested too and
    // a warning yields false.
    return kind == FileOps::MessageKind::YesNoQuestion && code == 0;
}

CNewFileSelector::FileExtension toSelectorExtension(const FileExtensionDescriptor& d) {
    return CNewFileSelector::FileExtension{d.description, d.extension};
}

// Open and import selectors differ only in their title.
CNewFileSelector* makeSelectFileSelector(DataHolder* holder, CFrame* frame, const std::string& title) {
    CNewFileSelector* selector = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
    if (!selector) return nullptr;
    selector->setTitle(title);
    selector->addFileExtension(toSelectorExtension(holder->getFileExtension()));
    for (int i = 0; i < holder->getExtraExtensionCount(); ++i)
        selector->addFileExtension(toSelectorExtension(holder->getExtraExtension(i)));
    selector->setAllowMultiFileSelection(holder->allowsMultipleFiles());
    // The result of runSelector is dropped, because callers tell a choice from a cancel by the
    // number of selected files. Without desktop dialogs the selector is returned without having
    // run.
    if (FileOps::desktopDialogsAvailable(frame)) FileOps::runSelector(selector, frame);
    return selector;
}

// Releases the selector when the operation returns, whatever the outcome.
struct SelectorRelease {
    // May be null, so the guard can be made before the caller tests the selector. It stands for
    // one reference: a copy of the guard would call forget a second time.
    CNewFileSelector* selector;
    ~SelectorRelease() {
        if (selector) selector->forget();
    }
};

}  // namespace

FileOps::~FileOps() = default;

void FileOps::setMessageBoxRunner(MessageBoxRunner runner) { messageBoxRunner() = std::move(runner); }

bool FileOps::showMessageBox(MessageKind kind, const std::string& title, const std::string& text, CFrame* frame) {
    if (messageBoxRunner()) return messageBoxRunner()(kind, title, text);
    std::string why = kNoDesktopDialogsText;
    if (CNewFileSelector::isAvailable()) {
        std::string failure;
        const bool yes = runDesktopMessageBox(kind, title, text, frame, failure);
        // An empty failure means the box was shown, so yes is the user's answer. Otherwise the
        // reason replaces the default text and the message moves on to the editor's box.
        if (failure.empty()) return yes;
        why = "The question cannot be shown: " + failure + ".";
    }
    // Never a silent No: the user learns what was asked and why it could not be.
    const std::string shown = kind == MessageKind::Warning ? text : text + "\n\n" + why;
    if (!showInEditor(frame, shown)) std::fprintf(stderr, "%s %s\n", title.c_str(), shown.c_str());
    return false;
}

bool FileOps::desktopDialogsAvailable(CFrame* frame) {
    // The leading :: selects the free function of the same name; without it the call would find
    // this member, which takes a frame and not a callback.
    return ::desktopDialogsAvailable([frame](const std::string& text) { return showInEditor(frame, text); });
}

bool FileOps::showInEditor(CFrame* frame, const std::string& text) {
    MessageBoxDialog* box = MessageBoxDialog::inFrame(frame);
    EventBus* bus = box ? box->getEventBus() : nullptr;
    if (!bus) return false;
    // The event lives on the stack and is published by address, so a subscriber must not hold on
    // to it after publish returns.
    ShowMessageOkDialogEvent e(text);
    bus->publish(&e);
    return true;
}

bool FileOps::runSelector(CNewFileSelector* selector, CFrame* frame) {
    const bool chosen = selector->runModal();
    const std::string& failure = selector->getFailure();
    if (!failure.empty() && !showInEditor(frame, failure)) std::fprintf(stderr, "%s\n", failure.c_str());
    return chosen;
}

CNewFileSelector* makeOpenSelector(DataHolder* holder, CFrame* frame) {
    return makeSelectFileSelector(holder, frame, holder->getOpenTitle());
}

CNewFileSelector* makeImportSelector(DataHolder* holder, CFrame* frame) {
    return makeSelectFileSelector(holder, frame, holder->getImportTitle());
}

CNewFileSelector* makeSaveSelector(DataHolder* holder, CFrame* frame) {
    CNewFileSelector* selector = CNewFileSelector::create(frame, CNewFileSelector::kSelectSaveFile);
    if (!selector) return nullptr;
    selector->setTitle(holder->getSaveTitle());
    selector->addFileExtension(toSelectorExtension(holder->getSaveFileExtension()));
    selector->setDefaultSaveName(holder->getDefaultSaveName());
    if (FileOps::desktopDialogsAvailable(frame)) FileOps::runSelector(selector, frame);
    return selector;
}

bool copyFileChecked(CFrame* frame, const std::string& source, const std::string& destinationFolder,
                     const std::string& destinationPath, bool refuseExisting, bool reportFailure) {
    const CopyFileResult result = copyFileInto(source, destinationFolder, destinationPath, refuseExisting);
    if (result == CopyFileResult::AlreadyExists) {
        FileOps::showMessageBox(FileOps::MessageKind::Warning, kWarningTitle,
                                "File with selected name is already imported. Please rename it and try again", frame);
        return false;
    }
    const bool copied = result == CopyFileResult::Copied;
    if (reportFailure && (!copied || !kit::fileExists(destinationPath)))
        FileOps::showMessageBox(FileOps::MessageKind::Warning, kWarningTitle, "Failed to copy file.", frame);
    return copied;
}

int FileOps::openAndLoad(DataHolder* holder, CFrame* frame) {
    if (!(holder->getCapabilities() & DataHolder::kCanOpen)) return 3;
    SelectorRelease release{makeOpenSelector(holder, frame)};
    if (!release.selector) return 2;
    const int count = int(release.selector->getNumSelectedFiles());
    if (count == 0) return 1;
    bool lastLoaded = false;
    // Each load is told its index and the total. The flag is overwritten every time, so when the
    // second of three files fails and the third loads, the answer is 0.
    for (int i = 0; i < count; ++i) lastLoaded = holder->loadFile(release.selector->getSelectedFile(i), i, count);
    return lastLoaded ? 0 : 2;
}

bool FileOps::saveWithDialog(DataHolder* holder, CFrame* frame) {
    if (!(holder->getCapabilities() & DataHolder::kCanSave)) return false;
    SelectorRelease release{makeSaveSelector(holder, frame)};
    if (!release.selector) return false;
    // A cancel counts as success, so false from this method means that saving was impossible or
    // failed.
    if (release.selector->getNumSelectedFiles() == 0) return true;
    const std::string path =
        pathWithExtension(release.selector->getSelectedFile(0), holder->getSaveFileExtension().extension);
    std::size_t length = 0;
    // The holder gets the final path, extension included. Nothing here frees the bytes, and they
    // must stay valid until the write ends. Passing the length keeps zero bytes inside the data
    // from cutting it short.
    const char* bytes = holder->saveData(path, &length);
    if (!bytes) return false;
    return kit::writeFileAtomic(path, std::string_view(bytes, length));
}

bool FileOps::deleteMenuFile(const std::map<int, std::string>& files, int key, CFrame* frame) {
    const auto found = files.find(key);
    if (found == files.end()) return false;
    const std::string path = found->second;
    return deleteFileConfirmed(path, frame);
}

bool FileOps::deleteFileConfirmed(const std::string& path, CFrame* frame) {
    // False covers a No, a question that could not be shown and a failed move to the trash; the
    // caller cannot tell them apart.
    if (!showMessageBox(MessageKind::YesNoQuestion, kWarningTitle, deletionQuestion(path), frame)) return false;
    if (deleteFileToTrash(path)) return true;
    showMessageBox(MessageKind::Warning, kWarningTitle, "Failed to delete bank. Please remove it manually", frame);
    return false;
}

int FileOps::importFiles(DataHolder* holder, CFrame* frame) {
    if (!(holder->getCapabilities() & DataHolder::kCanImport)) return 0;
    SelectorRelease release{makeImportSelector(holder, frame)};
    if (!release.selector) return 0;
    int copied = 0;
    for (std::size_t i = 0; i < release.selector->getNumSelectedFiles(); ++i) {
        const std::string source = release.selector->getSelectedFile(i);
        // Both separators are accepted: "/tmp/kits/bass.dat" gives "bass.dat", and a path without
        // one is taken whole.
        const auto separator = source.find_last_of("/\\");
        const std::string name = separator == std::string::npos ? source : source.substr(separator + 1);
        const std::string folder = holder->getInitialDirectory();
        // The destination is a plain join, so the holder's directory must end with a separator.
        // Breaking at the first failure keeps the files already copied: with three chosen and the
        // second name taken, the answer is 1.
        if (!copyFileChecked(frame, source, folder, folder + name, true, true)) break;
        ++copied;
    }
    return copied;
}

void FileOps::fillFileMenus(std::map<int, std::string>& firstMap, std::map<int, std::string>& secondMap,
                            const std::string& selectedPath, const std::string& firstFolder,
                            const std::string& secondFolder, const std::string& emptyText, COptionMenu* firstMenu,
                            COptionMenu* secondMenu, Mutex* lock, const std::string& suffix,
                            const std::string& defaultName) {
    // Menus and maps change under one hold of the lock, so a reader that takes the same lock does
    // not meet new entries with old keys. An early return added below would have to unlock first.
    if (lock) lock->lock();
    if (firstMenu) firstMenu->removeAllEntry();
    if (secondMenu) secondMenu->removeAllEntry();
    // The maps are emptied before selectedPath is read, so it must not refer to a string held in
    // either map.
    firstMap.clear();
    secondMap.clear();

    FileMenuLayout layout = layoutFileMenus(selectedPath, firstFolder, secondFolder, emptyText, secondMenu != nullptr,
                                            suffix, defaultName);
    auto fill = [](COptionMenu* menu, const std::vector<FileMenuEntry>& entries) {
        if (!menu) return;
        for (const FileMenuEntry& entry : entries) {
            if (entry.separator) {
                menu->addSeparator();
                continue;
            }
            int32_t flags = CMenuItem::kNoFlags;
            if (!entry.enabled) flags |= CMenuItem::kDisabled;
            if (entry.checked) flags |= CMenuItem::kChecked;
            menu->addEntry(entry.title, -1, flags);
        }
    };
    fill(firstMenu, layout.first);
    fill(secondMenu, layout.second);
    firstMap = std::move(layout.firstMap);
    secondMap = std::move(layout.secondMap);
    if (lock) lock->unlock();
}
