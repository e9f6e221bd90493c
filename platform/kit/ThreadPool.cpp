#include "platform/kit/ThreadPool.h"

#include <system_error>

namespace kit {

std::shared_ptr<ThreadPool> ThreadPool::shared(std::size_t threads) {
    static std::mutex guard;
    static std::weak_ptr<ThreadPool> current;
    std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<ThreadPool> pool = current.lock();
    if (!pool) {
        pool = std::make_shared<ThreadPool>(threads ? threads : 1);
        current = pool;
    }
    return pool;
}

ThreadPool::ThreadPool(std::size_t threads) {
    workers_.reserve(threads);
    try {
        for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error& e) {
        // No destructor runs for a constructor that throws, and a joinable thread destroyed unjoined
        // ends the program: the workers started so far are stopped here, whatever stopped the start.
        stop();
        throw std::system_error(e.code(), "cannot start a thread");
    } catch (...) {
        stop();  // the memory of a thread's state (std::bad_alloc), passed on as it is
        throw;
    }
}

ThreadPool::~ThreadPool() { stop(); }

void ThreadPool::stop() {
    std::deque<std::pair<Job, Dropped>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    for (auto& job : dropped)
        if (job.second) job.second();
    for (auto& worker : workers_) worker.join();
}

bool ThreadPool::post(Job job, Dropped dropped) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        queue_.emplace_back(std::move(job), std::move(dropped));
    }
    wake_.notify_one();
    return true;
}

void ThreadPool::workerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front().first);
            queue_.pop_front();
        }
        job();
    }
}

}  // namespace kit
