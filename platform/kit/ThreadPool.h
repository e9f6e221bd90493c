#pragma once
// The kit's own small pool of worker threads for background transfers. One pool serves the whole
// process; it exists while someone holds it and is shut down (its threads joined) when the last holder
// lets go, so a host that unloads every instance leaves no thread behind.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

class ThreadPool {
public:
    using Job = std::function<void()>;
    // A job that the pool drops unrun (the pool shut down first) gets this call instead, on the thread
    // that shuts the pool down.
    using Dropped = std::function<void()>;

    // [any thread] The process's pool, made on first use with `threads` workers; throws as the
    // constructor does when it cannot be made.
    static std::shared_ptr<ThreadPool> shared(std::size_t threads = 4);

    // Throws std::system_error ("cannot start a thread: CAUSE") when a worker cannot be started (the
    // user's limit of threads reached), and passes on any other exception of a start (std::bad_alloc),
    // with none of the pool's threads left running either way.
    explicit ThreadPool(std::size_t threads);
    // [any thread but a worker] Stops taking jobs, drops queued ones (calling their Dropped) and joins the
    // workers after their current jobs end.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // [any thread] Queues a job; jobs start in the order queued. False once the pool is shutting down.
    bool post(Job job, Dropped dropped = nullptr);
    std::size_t threadCount() const { return workers_.size(); }

private:
    void workerLoop();
    // Drops the queued jobs and joins the workers (see the destructor).
    void stop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Job, Dropped>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace kit
