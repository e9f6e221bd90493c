#pragma once
// The AI service's configuration reply, kept for two days in the cache folder, encrypted with a key bound
// to this machine (AES-256-CBC of the text, base64 on one line). A file another machine wrote, or a
// damaged one, does not decrypt here and is deleted at the next read.
#include <cstdint>
#include <string>

class Config;

// [GUI thread] The decrypted configuration text, or "{}" when there is no usable file.
std::string readEncryptedAIConfigCache(Config& config);
// [GUI thread] Encrypts the text and replaces the file (atomically). False when it could not be written.
bool writeEncryptedAIConfigCache(Config& config, const std::string& text);
// [GUI thread] Local-time seconds at which the cache stops being valid: the file's modification time
// plus two days, or one day before now when there is no file.
int64_t aiConfigCacheExpiry(Config& config);
