#pragma once
// A workspace database for rescan tests that can be held half-way through its walk.
#include <condition_variable>
#include <mutex>
#include <string>

#include "storage/MetadataStorage.h"

namespace zelvo::test {

// The workspace database whose walk stops after its first entry until the test lets it go on or an
// abort is requested: a rescan caught half-way, deterministically.
class GatedStorage : public MetadataStorage {
public:
    bool walkWorkspace(const std::string& root, FileItemOp& op, bool recurse, const std::string& subPath) override {
        Gate gate(*this, op);
        return MetadataStorage::walkWorkspace(root, gate, recurse, subPath);
    }
    void waitUntilHalfWay() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return halfWay; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    void requestAbort() override {
        MetadataStorage::requestAbort();
        std::lock_guard<std::mutex> lock(mutex);
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool halfWay = false;
    bool released = false;

private:
    class Gate : public FileItemOp {
    public:
        Gate(GatedStorage& owner, FileItemOp& inner) : owner_(owner), inner_(inner) {}
        int process(const std::string& path, bool isDirectory) override {
            const int result = inner_.process(path, isDirectory);
            std::unique_lock<std::mutex> lock(owner_.mutex);
            if (!owner_.halfWay) {
                owner_.halfWay = true;
                owner_.changed.notify_all();
                owner_.changed.wait(lock, [this] { return owner_.released || owner_.isAbortRequested(); });
            }
            return result;
        }
        void finished() override { inner_.finished(); }
        void aborted() override { inner_.aborted(); }
        void failed() override { inner_.failed(); }

    private:
        GatedStorage& owner_;
        FileItemOp& inner_;
    };
};

}  // namespace zelvo::test
