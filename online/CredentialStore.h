#pragma once
// The user's AI account ID, kept by the desktop's secret store (Secret Service), never in a file of the
// program. One credential per (service, user), named "com.tovlinsound.zelvo.<service>/<user>". Failures
// come back in a CredentialError; nothing here reports to the user, and no secret is ever logged.
#include <cstdint>
#include <memory>
#include <string>

struct CredentialError {
    enum Kind : int32_t { None = 0, Failure = 1, NotFound = 2, TooLong = 10 };
    int32_t kind = None;
    std::string message;
    int32_t code = 0;  // the back end's error code; -1 for the store's own failures; 0 with kind None

    void clear() { *this = CredentialError{}; }
};

// Where credentials live. The process uses the Secret Service unless a test installs another.
class CredentialBackend {
public:
    virtual ~CredentialBackend() = default;
    // [GUI thread] Each fills the error record on failure (kind NotFound when there is no such credential).
    virtual bool store(const std::string& target, const std::string& user, const std::string& secret,
                       CredentialError& error) = 0;
    virtual std::string read(const std::string& target, const std::string& user, CredentialError& error) = 0;
    virtual bool remove(const std::string& target, const std::string& user, CredentialError& error) = 0;
};

// [main thread] Installs the process's back end (owned from then on); null restores the Secret Service.
void setCredentialBackend(std::unique_ptr<CredentialBackend> backend);
// [any thread]
CredentialBackend& credentialBackend();

// Longest secret stored, in bytes.
inline constexpr std::size_t kMaxCredentialSecretBytes = 2560;

// [any thread] "com.tovlinsound.zelvo" "." service "/" user; empty, with the record filled, when the
// name cannot be made (an empty service or user, or text that is not UTF-8).
std::string makeCredentialTargetName(const std::string& service, const std::string& user, CredentialError& error);
// [GUI thread] Writes the secret (its UTF-8 bytes, at most 2560).
bool storeCredential(const std::string& service, const std::string& user, const std::string& secret,
                     CredentialError& error);
// [GUI thread] The stored secret, or empty (kind NotFound when none is stored).
std::string readCredential(const std::string& service, const std::string& user, CredentialError& error);

// [GUI thread] The AI account ID of the current user (service "nn"); the error kind goes to `kind`.
std::string readStoredAIAccountId(int32_t& kind);
// [GUI thread] Stores a non-empty ID, deletes the credential for an empty one; the error kind goes to `kind`.
void saveStoredAIAccountId(const std::string& id, int32_t& kind);
// [any thread] An ID longer than 10 bytes as its first 4 bytes, seven '*' and its last 4 bytes; a
// shorter one unchanged.
std::string maskAccountId(const std::string& id);
