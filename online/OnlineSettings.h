#pragma once
// Where the online services go and the keys they check with. Every value has the program's default;
// a deployment (or a test) replaces them for the whole process before the services are used. Nothing
// here is a secret: the keys are public keys, the salt and vector only bind the cache to the program.
#include <string>

struct OnlineSettings {
    // The AI service's base for account requests: address, "/api/v1/", "token/"; the account ID follows.
    std::string aiTokenBase;
    // The update server's version file (signed version text).
    std::string updateVersionUrl;
    // The static web server's sale text (signed end time).
    std::string saleNoticeUrl;
    // The maker's web site, named in the newer-version text.
    std::string webSiteAddress;
    // RSA public keys (PEM) of the update reply, of a downloaded sale text and of the stored sale text.
    std::string updatePublicKeyPem;
    std::string saleNoticePublicKeyPem;
    std::string configValuePublicKeyPem;
    // 16 characters appended to the installation identifier before it is hashed into "lic_hash".
    std::string licHashSalt;
    // 32 hexadecimal digits: the initialisation vector of the encrypted AI configuration cache.
    std::string aiCacheIvHex;
    // False turns every online request of the process off: no socket is opened. The default is on unless
    // the environment variable ZELVO_NETWORK is "off" (test runs set it).
    bool networkAccess = true;
    // A PEM file of certificate authorities trusted instead of the system's store (a test server's own
    // authority); empty uses the system store. Certificates are verified either way.
    std::string caFile;

    // The program's defaults.
    static OnlineSettings defaults();
};

// [any thread] A copy of the process's settings (the defaults until replaced).
OnlineSettings onlineSettings();
// [main thread] Replaces the process's settings, network access and trusted authorities included.
void setOnlineSettings(const OnlineSettings& settings);
