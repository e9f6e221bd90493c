#pragma once
// Credentials in the desktop's Secret Service (libsecret): one item per target name, in the default
// collection, labelled with the target name and found by the attributes "target" and "user".
#include "online/CredentialStore.h"

class SecretServiceBackend : public CredentialBackend {
public:
    bool store(const std::string& target, const std::string& user, const std::string& secret,
               CredentialError& error) override;
    std::string read(const std::string& target, const std::string& user, CredentialError& error) override;
    bool remove(const std::string& target, const std::string& user, CredentialError& error) override;
};
