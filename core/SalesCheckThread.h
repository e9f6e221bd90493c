#pragma once
// The daily sale-notice check, on a worker thread that the configuration starts and owns. After a random
// delay it reads the stored check time afresh (another instance may have checked meanwhile), downloads the
// signed sale text through the installed SaleNoticeService when the last check is more than 86000 s old,
// stores a validly signed text and records the check time, in memory and in the file. It touches no other
// setting, since the GUI thread uses those without the configuration's lock.
#include "platform/os/Mutex.h"
#include "platform/os/Thread.h"

class Config;

class SalesCheckThread : public Thread {
public:
    // [main thread] config is not owned and outlives this object (the configuration destroys it first).
    explicit SalesCheckThread(Config* config);
    // [worker thread]
    void run() override;
    // [main thread] Interrupts the initial delay or a download, waits for a check in progress and for the
    // thread to end.
    ~SalesCheckThread() override;

private:
    Config* config_;
    Mutex mutex_;
};
