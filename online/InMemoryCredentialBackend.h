/*
 * Keeps secrets in a map keyed by target and user together, and each operation holds the mutex for
 * its whole length. Lookups and deletions that miss fill the error record through one helper.
 */
#pragma once
// Credentials held in memory only: the back end of tests, which must not need a running secret store.
#include "online/CredentialStore.h"

#include <map>
#include <mutex>
#include <utility>

class InMemoryCredentialBackend : public CredentialBackend {
public:
    bool store(const std::string& target, const std::string& user, const std::string& secret,
               CredentialError&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Storing again under the same pair replaces the earlier secret.
        items_[{target, user}] = secret;
        return true;
    }
    std::string read(const std::string& target, const std::string& user, CredentialError& error) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = items_.find({target, user});
        if (it == items_.end()) {
            notFound(error);
            return std::string();
        }
        // The copy is made while the lock is held. An empty stored secret looks like a miss in the
        // returned text, and only the record's kind tells them apart.
        return it->second;
    }
    bool remove(const std::string& target, const std::string& user, CredentialError& error) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.erase({target, user}) == 0) {
            notFound(error);
            return false;
        }
        return true;
    }
    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

private:
    // The same kind, message and code that SecretServiceBackend reports for a missing item, so
    // callers see no difference between the two.
    static void notFound(CredentialError& error) {
        error.kind = CredentialError::NotFound;
        error.message = "Element not found.";
        error.code = -1;
    }
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
};
