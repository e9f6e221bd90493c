#pragma once
// A lock-free multi-producer queue of plain records with a pool of blocks allocated up front:
// 128 blocks of 32 records (room for 4096). A post that needs a block takes one from the pool
// (drained blocks return to it) and drops the record when none is free; posts never allocate,
// except that a thread's first post creates its producer record once.
// Instantiated in MessageQueue.cpp for the record types that use it.
#include <cstddef>
#include <memory>

template <typename T>
class MessageQueue {
public:
    static constexpr size_t kBlockSize = 32;     // records per block
    static constexpr size_t kPoolBlocks = 128;   // blocks allocated with the queue

    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // [any thread] Copies the record in; false when the pool is exhausted (the record is dropped).
    bool post(const T& message);
    // [the one consumer thread] Takes the next record; false when the queue is empty.
    bool take(T& message);
    // [any thread] An estimate, exact when no thread posts or takes meanwhile.
    size_t sizeApprox() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
