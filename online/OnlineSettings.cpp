/*
 * Builds the default settings and keeps the process's copy behind a mutex. Readers get a copy of
 * the whole set, so a later replacement cannot change values they already hold. Replacing the
 * settings also passes network access and the authority file to the kit, while merely reading the
 * defaults does not.
 */
#include "online/OnlineSettings.h"

#include "core/ProgramConstants.h"
#include "platform/kit/HttpClient.h"

#include <cstdlib>
#include <cstring>

#include <mutex>

namespace {

// The public half of the signing key of the maker's update and sale texts.
const char* const kSigningPublicKeyPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAjWArLj57F6308WGq1HGX\n"
    "ipa/ZxSyOSztZLpUe0XwlOlFfjdpYbl6f2K7JlfbSdQ2AVanO37VuZOg7JZy2JL4\n"
    "8rcNUwvOHWiU+ubPm/RSm0IlnNz+Xkj8ifjR+BcFzpdalMI8z63jht+sUlcr97gK\n"
    "zLWNZkCYERaTAwXMbaqWuA6N84lYO9IzANvklg1TmMZ4mWg+GgaC++KkpV9ocGCL\n"
    "aqrFCHxPj+jlfmtKo8scXA5PSZ7oaviJI497zZtOfoztR1j9vZFp3D+YT29OW1HZ\n"
    "aHbW+zQT3aWKuc3Z9xNUHdCbotWOLTbx5XkgQk/ZoRzEPbi/IvjVrUykZkZscBub\n"
    "0wIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

std::mutex settingsMutex;

void applyToKit(const OnlineSettings& s) {
    kit::setNetworkAccess(s.networkAccess);
    kit::setTrustedCaFile(s.caFile);
}

// Call with settingsMutex held, since the reference leads straight to the shared settings. The
// defaults are built on the first call, so later changes of the environment don't reach them.
OnlineSettings& current() {
    // The kit starts from the environment and the user's configuration; only an explicit change of the
    // settings overrides what they chose.
    static OnlineSettings settings = OnlineSettings::defaults();
    return settings;
}

}  // namespace

OnlineSettings OnlineSettings::defaults() {
    OnlineSettings s;
    // The leading :: picks the program constant; without it the name would mean the member of the
    // same name.
    s.aiTokenBase = ::aiTokenBase;
    s.updateVersionUrl = "https://update.tovlinsound.com/zelvo/version.aax";
    s.saleNoticeUrl = "https://static.tovlinsound.com/zelvo.sale.txt";
    s.webSiteAddress = "https://www.tovlinsound.com";
    s.updatePublicKeyPem = kSigningPublicKeyPem;
    s.saleNoticePublicKeyPem = kSigningPublicKeyPem;
    s.configValuePublicKeyPem = kSigningPublicKeyPem;
    s.licHashSalt = "Rt7omcwDZbO6yJtG";
    s.aiCacheIvHex = "229230E8D3287D3B1C670B35EF995BA9";
    const char* network = std::getenv("ZELVO_NETWORK");
    // Only the exact text "off" disables the network: an unset variable, "OFF" or "0" leaves it
    // on.
    s.networkAccess = !(network && std::strcmp(network, "off") == 0);
    return s;
}

OnlineSettings onlineSettings() {
    std::lock_guard<std::mutex> lock(settingsMutex);
    return current();
}

void setOnlineSettings(const OnlineSettings& settings) {
    std::lock_guard<std::mutex> lock(settingsMutex);
    current() = settings;
    // Done under the same lock, so that concurrent calls cannot leave the kit with one caller's
    // values and the stored settings with another's.
    applyToKit(settings);
}
