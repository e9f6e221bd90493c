/*
 * Maps the three credential operations to libsecret's synchronous calls, which block the calling
 * thread until the service answers. Items are matched by the schema and the two attributes, so all
 * three operations must pass the same schema, target and user to reach the same item. Failures are
 * copied into the caller's record, which stays untouched on success.
 */
#include "online/SecretServiceBackend.h"

#include <libsecret/secret.h>

namespace {

// The attribute list ends at the entry with the null name. The attribute names here must match
// those passed in the calls below.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "com.tovlinsound.zelvo.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// The GError's text and code go to the record; the error is freed.
void takeError(GError* gerror, CredentialError& error) {
    error.kind = CredentialError::Failure;
    error.message = gerror && gerror->message ? gerror->message : "Secret Service failure.";
    error.code = gerror ? gerror->code : -1;
    if (gerror) g_error_free(gerror);
}

}  // namespace

bool SecretServiceBackend::store(const std::string& target, const std::string& user, const std::string& secret,
                                 CredentialError& error) {
    GError* gerror = nullptr;
    // The target serves as both the item's label and an attribute. An item with the same
    // attributes is updated rather than duplicated. The null before &gerror means no cancellable,
    // and the last null ends the list of attribute pairs; without it the call would read past its
    // arguments.
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, target.c_str(),
                                                   secret.c_str(), nullptr, &gerror, "target", target.c_str(),
                                                   "user", user.c_str(), nullptr);
    if (!ok) {
        takeError(gerror, error);
        return false;
    }
    return true;
}

std::string SecretServiceBackend::read(const std::string& target, const std::string& user, CredentialError& error) {
    GError* gerror = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &gerror, "target", target.c_str(), "user",
                                                user.c_str(), nullptr);
    // A null result can mean either a failure or no such item, so the error has to be tested
    // first; otherwise a service failure would be reported as NotFound.
    if (gerror) {
        takeError(gerror, error);
        return std::string();
    }
    if (!secret) {
        error.kind = CredentialError::NotFound;
        error.message = "Element not found.";
        error.code = -1;
        return std::string();
    }
    std::string text(secret);
    secret_password_free(secret);  // wipes the secret's memory
    return text;
}

bool SecretServiceBackend::remove(const std::string& target, const std::string& user, CredentialError& error) {
    GError* gerror = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &gerror, "target", target.c_str(), "user",
                                                        user.c_str(), nullptr);
    // False from the clear call is just as ambiguous: with an error set it is a failure, without
    // one nothing matched.
    if (gerror) {
        takeError(gerror, error);
        return false;
    }
    if (!removed) {
        error.kind = CredentialError::NotFound;
        error.message = "Element not found.";
        error.code = -1;
        return false;
    }
    return true;
}
