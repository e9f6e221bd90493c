#include "library/RescanWorkspaceThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/DialogEvents.h"
#include "core/Config.h"
#include "library/AIResultInstaller.h"
#include "library/BrowserPanel.h"
#include "library/BrowserText.h"
#include "library/IdleWorkerBase.h"
#include "library/ImportNote.h"
#include "storage/MetadataStorage.h"
#include "storage/StorageResult.h"

const char* const ReindexWorkspaceTextIAnimationTarget::kFrames[16] = {
    ".       ", "..      ", "...     ", "....    ", ".....   ", "......  ", "....... ", "........",
    " .......", "  ......", "   .....", "    ....", "     ...", "      ..", "       .", "        ",
};

void ReindexWorkspaceTextIAnimationTarget::animationStart(CView*, const char*) {
    MessageDialogUpdateTextEvent text("Reindexing ...");
    panel->postEvent(text);
}

void ReindexWorkspaceTextIAnimationTarget::animationTick(CView*, const char*, float position) {
    if (position <= lastChange + kFrameMs) return;
    lastChange = position;
    ++frameCounter;
    if (frameCounter < 0) frameCounter = 0;
    MessageDialogUpdateTextEvent text(std::string("Reindexing ") + kFrames[frameCounter % 16]);
    panel->postEvent(text);
}

namespace {

// The rescan's completion on the GUI thread, in front of the view refresh chained to it.
class RescanCompletionWorker : public IdleWorkerBase {
public:
    RescanCompletionWorker(RescanWorkspaceThread* rescan, bool ended, CancelableTimingFunction* timing)
        : rescan_(rescan), ended_(ended), timing_(timing) {}
    ~RescanCompletionWorker() override {
        if (timing_) timing_->forget();
    }
    void run() override {
        CancelableTimingFunction* timing = timing_;
        timing_ = nullptr;
        rescan_->complete(ended_, timing);
    }

private:
    RescanWorkspaceThread* rescan_;
    bool ended_;  // committed or failed, not cancelled
    CancelableTimingFunction* timing_;  // one reference
};

// What the rescan has to tell, on an idle pass of its own after the refresh: the refresh closes the
// progress box, and a box shown in the same pass would close with it.
class RescanReportWorker : public IdleWorkerBase {
public:
    RescanReportWorker(RescanWorkspaceThread* rescan, StorageResult failure) : rescan_(rescan), failure_(std::move(failure)) {}
    void run() override { rescan_->report(failure_); }

private:
    RescanWorkspaceThread* rescan_;
    StorageResult failure_;
};

}  // namespace

RescanWorkspaceThread::RescanWorkspaceThread(BrowserPanel* panel) : panel_(panel) {
    if (EventBus* bus = panel_->getEventBus()) bus->subscribe(EventIds::MessageDialogCloseResult, this);
}

RescanWorkspaceThread::~RescanWorkspaceThread() {
    abortAndJoin();
    if (EventBus* bus = panel_->getEventBus()) bus->unsubscribeAll(this);
    closeHandle();
    if (timing_) timing_->forget();
}

bool RescanWorkspaceThread::start() {
    MetadataStorage& storage = *panel_->getStorage();
    StorageResult begun = storage.beginExclusive(true);
    if (begun.isError()) {
        indexesNewFiles_ = false;
        onlyNotedImports_ = false;
        showOutcome(begun);
        return false;
    }
    // Their files are in place already: this rescan lists them.
    for (std::unique_ptr<ImportNote>& note : pendingNotes_) runNotes_.push_back(std::move(note));
    pendingNotes_.clear();
    cancelled_.store(false);
    running_.store(true);
    workspace_ = panel_->getConfig()->workspaceDir;
    if (timing_) timing_->forget();
    timing_ = new CancelableTimingFunction;
    timing_->remember();  // the progress box holds the other reference
    auto* target = new ReindexWorkspaceTextIAnimationTarget(panel_);

    const std::string text;
    ShowProgressDialogEvent progress(&text, DialogButtons::ProgressSet, kProgressDialog, "Reindexing workspace");
    progress.setAnimation("ReindexingAnimation", target, timing_);
    panel_->postEvent(progress);

    {
        std::lock_guard<std::mutex> lock(doneMutex_);
        workerDone_ = false;
    }
    if (!Thread::start()) {
        // Nothing was rescanned: said as the failure it is, so that the index is rolled back and every
        // note handed in stays for a rescan that gets through (or for the next panel).
        result_ = StorageResult{kNotStartedCode, "Cannot rescan the workspace: cannot start a thread: " +
                                                     std::string(std::strerror(startError())) + "."};
        finish();
        std::lock_guard<std::mutex> lock(doneMutex_);
        workerDone_ = true;
    }
    return true;
}

void RescanWorkspaceThread::addImportNote(std::unique_ptr<ImportNote> note) {
    if (note && note->ok()) pendingNotes_.push_back(std::move(note));
}

bool RescanWorkspaceThread::startFinishingNotedImports(const std::string& told, bool storageError) {
    if (isRunning() || !ImportNote::anyAbandoned(panel_->getConfig()->workspaceDir)) return false;
    // An index that takes no write now (read-only, or held by another instance) was told of when the
    // import met it: the notes wait for a panel that can list their files, rather than every editor
    // that opens meanwhile showing the same refusal.
    if (panel_->getStorage()->checkWritable().isError()) return false;
    tellAfterwards(told, storageError);
    setFailureNote("Presets of an import that was cut short stay in the workspace folder; a rescan that gets "
                   "through adds them to the library.");
    // Like an import's own rescan, it ends before the panel goes: the files are in the workspace.
    indexesNewFiles();
    onlyNotedImports_ = true;
    start();  // a start refused (locked just now) has told so, with the text above
    return true;
}

void RescanWorkspaceThread::run() {
    // The notes of imports cut short in this workspace: what they name is listed by this rescan, and
    // they go once it has committed.
    std::vector<ImportNoteEntry> noted;
    std::vector<std::unique_ptr<ImportNote>> taken = ImportNote::takeAbandoned(workspace_, noted);
    for (std::unique_ptr<ImportNote>& note : taken) runNotes_.push_back(std::move(note));
    if (onlyNotedImports_) {
        result_ = panel_->getStorage()->indexEntries(noted);
    } else {
        if (!workspace_.empty()) removeAbandonedStagingFoldersUnder(workspace_);
        result_ = panel_->getStorage()->reindex(true, false, std::string());
    }
    finish();
    {
        std::lock_guard<std::mutex> lock(doneMutex_);
        workerDone_ = true;
    }
    doneCondition_.notify_all();
}

std::string RescanWorkspaceThread::unreadFoldersNote(const std::vector<std::string>& folders) const {
    if (onlyNotedImports_) return std::string();
    // The user's folders, named by their path below the workspace. (The factory library is the bundle's,
    // and a build without one lists none.)
    const std::string root = normalizeSlashes(workspace_ + "/");
    std::vector<std::string> names;
    for (const std::string& folder : folders) {
        const std::string path = normalizeSlashes(folder + "/");
        if (path == root) names.emplace_back("User library");
        else if (path.compare(0, root.size(), root) == 0) names.push_back(stripSlashes(path.substr(root.size())));
    }
    if (names.empty()) return std::string();
    return std::string("The rescan could not read ") + (names.size() == 1 ? "the folder " : "the folders ") + quotedNames(names) +
           ": what " + (names.size() == 1 ? "it holds" : "they hold") + " may be missing from the library.";
}

void RescanWorkspaceThread::finish() {
    MetadataStorage& storage = *panel_->getStorage();
    // A cancel that came before the rebuild began was cleared by it; the own flag still counts.
    const bool aborted = cancelled_.load() || storage.isAbortRequested();
    // A rebuild that failed (a full disk) is rolled back like a cancel, so the index stays as it was,
    // and the user is told; so is a commit that failed.
    StorageResult failure = aborted ? StorageResult{} : result_;
    if (aborted || failure.isError()) {
        storage.rollback();
    } else {
        StorageResult committed = storage.commit();
        if (committed.isError()) {
            failure = committed;
        } else {
            unreadNote_ = unreadFoldersNote(storage.getUnreadableFolders());
            // Listed now: their imports are complete. A note of another workspace folder (the setting
            // changed meanwhile) waits for a rescan of its own.
            for (std::unique_ptr<ImportNote>& note : runNotes_)
                if (note->isIn(workspace_)) note->remove();
            runNotes_.erase(std::remove_if(runNotes_.begin(), runNotes_.end(), [](const auto& note) { return !note->ok(); }),
                            runNotes_.end());
        }
    }
    result_ = StorageResult{};
    CancelableTimingFunction* timing = timing_;
    if (timing) timing->remember();
    auto* completion = new RescanCompletionWorker(this, !aborted, timing);
    if (IdleWorkerBase* refresh = panel_->makeFinishIndexingWorker()) completion->chain(refresh);
    panel_->enqueueIdleWorker(completion);
    pendingFailure_ = failure;
    reportPending_ = true;
    panel_->enqueueIdleWorker(new RescanReportWorker(this, failure));
}

void RescanWorkspaceThread::complete(bool ended, CancelableTimingFunction* timing) {
    if (timing) {
        // After a cancel the box is closed already; else the dots end, after a failure too (the report
        // follows the refresh).
        if (ended) timing->cancel();
        timing->forget();
    }
    panel_->reloadPresetTable();
    indexesNewFiles_ = false;
    onlyNotedImports_ = false;
    // Not listed (a cancel, a failure): kept for the next rescan, or for the next panel.
    for (std::unique_ptr<ImportNote>& note : runNotes_) pendingNotes_.push_back(std::move(note));
    runNotes_.clear();
    running_.store(false);
}

void RescanWorkspaceThread::report(StorageResult failure) {
    reportPending_ = false;
    pendingFailure_ = StorageResult{};
    showOutcome(std::move(failure));
}

void RescanWorkspaceThread::showOutcome(StorageResult failure) {
    bool storageError = false;
    const std::string text = composeOutcome(failure, storageError);
    if (text.empty()) return;
    if (storageError) {
        if (EventBus* bus = panel_->getEventBus()) showStorageError(StorageResult{failure.code, text}, *bus);
    } else {
        panel_->showMessage(text);
    }
}

std::string RescanWorkspaceThread::composeOutcome(const StorageResult& failure, bool& storageError) {
    std::string text;
    storageError = afterwardsIsStorageError_;
    if (failure.isError()) {
        // What the work that asked for the rescan has to tell comes first, as it does when the rescan
        // goes through; the failure follows it.
        text = afterwardsOnFailure_.empty() ? afterwards_ : afterwardsOnFailure_;
        text += (text.empty() ? "" : "\n") + failure.message;
        if (!failureNote_.empty()) text += "\n" + failureNote_;
        storageError = true;
    } else {
        text = afterwards_;
        if (!unreadNote_.empty()) text += (text.empty() ? "" : "\n") + unreadNote_;
    }
    unreadNote_.clear();
    failureNote_.clear();
    afterwards_.clear();
    afterwardsOnFailure_.clear();
    afterwardsIsStorageError_ = false;
    return text;
}

void RescanWorkspaceThread::process(IEvent* event) {
    if (!event || event->getType() != EventIds::MessageDialogCloseResult) return;
    if (static_cast<MessageDialogCloseResultEvent*>(event)->dialogId != kProgressDialog) return;
    cancelled_.store(true);
    panel_->getStorage()->requestAbort();
}

void RescanWorkspaceThread::endForTeardown(std::string& untold, bool& storageError) {
    if (indexesNewFiles_) {
        std::unique_lock<std::mutex> lock(doneMutex_);
        doneCondition_.wait(lock, [this] { return workerDone_; });
    }
    indexesNewFiles_ = false;
    abortAndJoin();
    // The report queued behind the completion goes with the panel's queue: its text goes on instead.
    if (reportPending_) untold = composeOutcome(pendingFailure_, storageError);
    // Shown by another editor, later: it says whose report it is.
    if (!untold.empty())
        untold += pendingFailure_.isError() ? "\nThe editor was closed before this could be shown."
                                            : "\nThe editor was closed before this could be shown; the imported presets are listed.";
    reportPending_ = false;
    pendingFailure_ = StorageResult{};
}

void RescanWorkspaceThread::abortAndJoin() {
    std::unique_lock<std::mutex> lock(doneMutex_);
    if (!workerDone_) {
        cancelled_.store(true);
        // The rebuild clears the abort flag when it begins, so it is raised again until the worker ends.
        while (!workerDone_) {
            panel_->getStorage()->requestAbort();
            doneCondition_.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    lock.unlock();
    wait();
}
