/*
 * Separates a signed text into payload and signature, checks it, and compares dotted versions. An
 * update reply is verified first, and only its signed part reaches the comparison.
 */
#include "online/UpdateCheck.h"

#include "online/OnlineSettings.h"
#include "platform/kit/NumberText.h"
#include "platform/kit/RsaSignature.h"

#include <vector>

bool verifySignedText(const std::string& text, const std::string& publicKeyPem, std::string& payload) {
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) return false;
    // The signature covers the bytes before the bar, without the bar itself. "1.2.3|ab12" followed
    // by a line break gives the payload "1.2.3" and the signature "ab12".
    const std::string signedPart = text.substr(0, bar);
    std::string signature = text.substr(bar + 1);
    // Servers end text files with a line break; it is no part of the signature.
    while (!signature.empty() && (signature.back() == '\n' || signature.back() == '\r')) signature.pop_back();
    if (!kit::verifyRsaSha1HexSignature(publicKeyPem, signedPart, signature)) return false;
    // Appends, so the caller should pass an empty string to get the payload alone; on failure it
    // is unchanged.
    payload += signedPart;
    return true;
}

bool verifySignedUpdateResponse(const std::string& reply, std::string& payload) {
    return verifySignedText(reply, onlineSettings().updatePublicKeyPem, payload);
}

bool checkUpdateResponse(const std::string& reply, const std::string& current) {
    std::string payload;
    if (!verifySignedUpdateResponse(reply, payload)) return false;
    return isVersionNewer(current, payload);
}

namespace {

// Yields at least one part: "1..2" gives "1", "", "2", and an empty text gives one empty part.
std::vector<std::string> splitKeepingEmpty(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

}  // namespace

bool isVersionNewer(const std::string& current, const std::string& candidate) {
    const std::vector<std::string> a = splitKeepingEmpty(current), b = splitKeepingEmpty(candidate);
    // The first differing part decides. For 1.9 against 1.10 the second parts are 9 and 10, so the
    // candidate is newer, although it would sort lower as text. 1.2 against 1.2.1 finds no
    // difference in the shared parts and answers false.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int64_t have = textToInt64(a[i]), offered = textToInt64(b[i]);
        if (offered > have) return true;
        if (offered < have) return false;
    }
    return false;
}
