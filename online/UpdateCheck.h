#pragma once
// The signed texts of the maker's servers and the version comparison of the update check. A signed
// text is the payload, "|" and the hexadecimal RSA (PKCS #1 v1.5, SHA-1) signature over the payload.
#include <string>

// [any thread] Splits at the first "|" and checks the signature with the given public key (PEM). Valid:
// appends the payload to `payload` and answers true.
bool verifySignedText(const std::string& text, const std::string& publicKeyPem, std::string& payload);

// [any thread] verifySignedText with the update check's key.
bool verifySignedUpdateResponse(const std::string& reply, std::string& payload);

// [any thread] True when the reply is validly signed and offers a version newer than current.
bool checkUpdateResponse(const std::string& reply, const std::string& current);

// [any thread] Dotted comparison, part by part as decimal numbers (an empty part is 0, a part is read up
// to its first non-digit); only the parts both texts have are compared.
bool isVersionNewer(const std::string& current, const std::string& candidate);
