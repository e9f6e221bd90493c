/*
 * Names, stores, reads and deletes credentials through one process-wide back end, which is created
 * on first use unless one was installed before. Each request first builds its target name, and a
 * name that cannot be built ends the request before the back end is reached. The account-ID
 * functions sit on top of this and reduce the error record to its kind. The mutex guards the
 * choice of back end, not the calls made on it.
 */
#include "online/CredentialStore.h"

#include "core/DataFolders.h"
#include "core/ProgramConstants.h"
#include "online/SecretServiceBackend.h"

#include <mutex>

namespace {

std::mutex backendMutex;
// Callers hold backendMutex: the pointer is tested and assigned here without a lock of its own.
std::unique_ptr<CredentialBackend>& installed() {
    static std::unique_ptr<CredentialBackend> backend;
    return backend;
}

// The lead byte's top bits give the number of continuation bytes, each of which must start with
// the bits 10. For C3 A9, C3 >> 5 is 6, so one byte follows, and A9 >> 6 is 2, so the pair passes.
bool isValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Refuses a stray continuation byte, and a sequence cut off by the end of the text before
        // its missing bytes would be indexed.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

constexpr const char* kAccountService = "nn";

}  // namespace

void setCredentialBackend(std::unique_ptr<CredentialBackend> backend) {
    std::lock_guard<std::mutex> lock(backendMutex);
    installed() = std::move(backend);
}

// The reference outlasts the lock, but setCredentialBackend destroys the object it replaces, so
// don't keep the reference across such a call.
CredentialBackend& credentialBackend() {
    std::lock_guard<std::mutex> lock(backendMutex);
    if (!installed()) installed() = std::make_unique<SecretServiceBackend>();
    return *installed();
}

// Writes the record only on failure, so callers clear it or start with a fresh one.
std::string makeCredentialTargetName(const std::string& service, const std::string& user, CredentialError& error) {
    if (service.empty() || user.empty() || !isValidUtf8(service) || !isValidUtf8(user)) {
        error.kind = CredentialError::Failure;
        error.message = "Failed to create credential target name.";
        error.code = -1;
        return std::string();
    }
    return std::string(bundleId) + "." + service + "/" + user;
}

bool storeCredential(const std::string& service, const std::string& user, const std::string& secret,
                     CredentialError& error) {
    error.clear();
    const std::string target = makeCredentialTargetName(service, user, error);
    if (target.empty()) return false;
    // A secret of exactly 2560 bytes passes. The test comes before the back end is called, so a
    // refused secret leaves the stored one as it was.
    if (secret.size() > kMaxCredentialSecretBytes) {
        error.kind = CredentialError::TooLong;
        error.message = "Password too long.";
        error.code = -1;
        return false;
    }
    return credentialBackend().store(target, user, secret, error);
}

std::string readCredential(const std::string& service, const std::string& user, CredentialError& error) {
    error.clear();
    const std::string target = makeCredentialTargetName(service, user, error);
    if (target.empty()) return std::string();
    return credentialBackend().read(target, user, error);
}

std::string readStoredAIAccountId(int32_t& kind) {
    CredentialError error;
    std::string id = readCredential(kAccountService, getUserName(), error);
    kind = error.kind;
    return id;
}

void saveStoredAIAccountId(const std::string& id, int32_t& kind) {
    CredentialError error;
    const std::string user = getUserName();
    if (!id.empty()) {
        storeCredential(kAccountService, user, id, error);
    } else {
        // Deleting when nothing is stored reports NotFound in `kind`, so a caller clearing an
        // already empty ID sees a non-zero kind.
        const std::string target = makeCredentialTargetName(kAccountService, user, error);
        if (!target.empty()) credentialBackend().remove(target, user, error);
    }
    kind = error.kind;
}

std::string maskAccountId(const std::string& id) {
    if (id.size() <= 10) return id;
    // The run of stars is fixed and doesn't show the ID's length: "abcdefghijkl" becomes
    // "abcd*******ijkl".
    return id.substr(0, 4) + "*******" + id.substr(id.size() - 4);
}
