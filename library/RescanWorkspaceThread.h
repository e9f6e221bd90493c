#pragma once
// Rebuilding the workspace index from the files while the user watches a "Reindexing" progress box with
// moving dots and a Cancel button. The whole rebuild runs on a worker thread inside one exclusive
// transaction, which the GUI thread opens: other instances sharing the workspace never see a half-built
// index, and a cancelled rescan leaves the index exactly as it was.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/EventBus.h"
#include "platform/gui/AnimationTarget.h"
#include "platform/os/Thread.h"
#include "storage/StorageResult.h"

class BrowserPanel;
class ImportNote;

// Position = milliseconds since the start; done only once cancelled.
class CancelableTimingFunction : public ITimingFunction {
public:
    float getPosition(uint32_t milliseconds) override { return timingPositionIdentity(milliseconds); }
    bool isDone(uint32_t) override { return cancelled.load(); }
    // [any thread]
    void cancel() { cancelled.store(true); }
    static float timingPositionIdentity(uint32_t milliseconds) { return float(milliseconds); }
    std::atomic<bool> cancelled{false};
};

// The progress box's text: "Reindexing " and one of sixteen 8-character frames of dots, changed at most
// every 500 ms.
class ReindexWorkspaceTextIAnimationTarget : public IAnimationTarget {
public:
    static constexpr float kFrameMs = 500.f;
    static const char* const kFrames[16];
    explicit ReindexWorkspaceTextIAnimationTarget(BrowserPanel* panel) : panel(panel) {}
    void animationStart(CView* view, const char* name) override;
    void animationTick(CView* view, const char* name, float position) override;
    void animationFinished(CView*, const char*, bool) override {}

    int32_t frameCounter = 0;
    BrowserPanel* panel;
    float lastChange = 0.f;
};

class RescanWorkspaceThread : public Thread, public IEventProcessor {
public:
    static constexpr int32_t kProgressDialog = 21;
    // The failure's code when the worker could not be started (SQLite's generic error: no index work
    // failed, the rescan did not run).
    static constexpr int kNotStartedCode = 1;

    // [GUI thread] Listens for the progress box's close result.
    explicit RescanWorkspaceThread(BrowserPanel* panel);
    // [GUI thread] Ends a running rescan first (abort, join), so no worker outlives its panel.
    ~RescanWorkspaceThread() override;

    // [GUI thread] Opens the exclusive transaction, shows the progress box and starts the worker. False
    // (with "Workspace action error" shown) when the workspace cannot be locked. A worker that cannot be
    // started fails the rescan as a failed rebuild does: the index stays as it was, every import note
    // stays, and the box says "cannot start a thread: CAUSE".
    virtual bool start() override;
    // [GUI thread] A sentence added to the error of the next rescan that fails to start or complete (what
    // the user's files that wait for it are); a rescan that succeeds drops it.
    void setFailureNote(std::string note) { failureNote_ = std::move(note); }
    // [GUI thread] What the work that asked for the next rescan has to tell (an import's left-out files):
    // shown with the rescan's outcome, in one box after its progress box has closed; a storage error
    // when storageError is set. When the rescan fails, shorterText (when given) is told in its place,
    // first, with the failure and its note below it, so that the box still holds every line.
    void tellAfterwards(std::string text, bool storageError, std::string shorterText = std::string()) {
        afterwards_ = std::move(text);
        afterwardsOnFailure_ = std::move(shorterText);
        afterwardsIsStorageError_ = storageError;
    }
    // [GUI thread] The rescan about to start lists files that work has just put into the workspace (an
    // import's folders): a panel that goes away meanwhile lets it end, rather than cancel it, so that
    // those files are listed whether or not the editor stays open.
    void indexesNewFiles() { indexesNewFiles_ = true; }
    // [GUI thread] The panel's teardown: waits for a rescan that indexes new files to end, and cancels
    // any other (abortAndJoin). What the rescan had still to tell (its failure, the work's report) is
    // handed back in untold, for the next editor to show; storageError as in tellAfterwards.
    void endForTeardown(std::string& untold, bool& storageError);
    // [GUI thread] The note of an import whose files are in place for the next rescan to list: removed
    // once a rescan that began after it has committed. While the panel lives it stays (a rescan that
    // fails or is cancelled keeps it for the next); should the process end first, the next panel finishes
    // that import (startFinishingNotedImports).
    void addImportNote(std::unique_ptr<ImportNote> note);
    // [GUI thread] Lists what the notes of imports cut short name (ImportNote::takeAbandoned), in place of
    // a rebuild of the whole index: a start as start() does, with the same box, failure and teardown;
    // told (storageError as in tellAfterwards) is shown with its outcome. False, with nothing started or
    // shown, when a rescan runs, no such note is in the workspace or the index takes no write now (the
    // notes then wait for a later panel).
    bool startFinishingNotedImports(const std::string& told = std::string(), bool storageError = false);
    // [worker thread] Removes the staging folders that killed imports left in the workspace, then the
    // rebuild (or the indexing of what the notes of imports cut short name), then finish().
    void run() override;
    // [worker thread, or the GUI thread when no thread could start] Commits, or rolls back after a
    // cancel or a failure (a worker that could not start is one), and hands the completion to the GUI
    // thread.
    virtual void finish();
    // [GUI thread] The progress box closed by Cancel or Escape: the rebuild stops and is rolled back.
    void process(IEvent* event) override;

    // [GUI thread] From start until the completion ran on the GUI thread.
    bool isRunning() const { return running_.load(); }
    // [GUI thread] Raises the abort until the worker has ended, then joins it. Returns at once when
    // nothing runs. The panel calls this before it takes its own locks for teardown.
    void abortAndJoin();
    // [GUI thread] The completion handed over by finish(): ends the dots unless the rescan was cancelled
    // (ended: committed or failed), and reloads the table.
    void complete(bool ended, CancelableTimingFunction* timing);
    // [GUI thread] After the refresh that closed the progress box: the storage error of a rebuild or
    // commit that failed (the index then stays as it was), with what was to be told afterwards.
    void report(StorageResult failure);

private:
    // [GUI thread] The failure (when it is one) with its note, and what was to be told afterwards, in
    // one box; both are dropped then.
    void showOutcome(StorageResult failure);
    // [the worker] The line that names the workspace's folders among those the rebuild could not read
    // (absolute paths); empty when there are none, or when only imports' notes were listed.
    std::string unreadFoldersNote(const std::vector<std::string>& folders) const;
    // [GUI thread] The text of that box, and whether it is a storage error; both are dropped then.
    std::string composeOutcome(const StorageResult& failure, bool& storageError);

    BrowserPanel* panel_;
    CancelableTimingFunction* timing_ = nullptr;  // one reference while running
    std::atomic<bool> running_{false};
    std::atomic<bool> cancelled_{false};
    std::mutex doneMutex_;
    std::condition_variable doneCondition_;
    bool workerDone_ = true;
    StorageResult result_;  // the worker's reindex result, read by finish() on the same thread
    std::string failureNote_;  // GUI thread only, as the two below
    std::string afterwards_;
    std::string afterwardsOnFailure_;
    bool afterwardsIsStorageError_ = false;
    bool indexesNewFiles_ = false;  // GUI thread only
    bool reportPending_ = false;  // set by finish, cleared by report
    StorageResult pendingFailure_;  // finish's failure, for a report the panel's teardown drops
    std::string unreadNote_;  // set by a finish that committed, the folders it could not read; read by the report
    std::string workspace_;  // set by start, read by the worker
    bool onlyNotedImports_ = false;  // set by the GUI thread before start, read by the worker
    // Notes whose files no rescan has listed yet (GUI thread), and those the running one lists (the
    // worker's from start until finish, then the GUI thread's again in complete).
    std::vector<std::unique_ptr<ImportNote>> pendingNotes_;
    std::vector<std::unique_ptr<ImportNote>> runNotes_;
};
