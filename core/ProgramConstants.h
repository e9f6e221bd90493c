#pragma once
// Process-wide constants shared by every instance; they never change. The texts are UTF-8 and the
// extensions include their leading dot.
class Mutex;

inline constexpr const char* bundleId = "com.tovlinsound.zelvo";
inline constexpr const char* programVersion = "1.5.21";
inline constexpr const char* buildNumber = "5399";
inline constexpr const char* legacyBankExtension = ".zvk";
inline constexpr const char* legacyPresetExtension = ".zvp";
inline constexpr const char* presetExtension = ".zvp2";
inline constexpr const char* siblingPatchExtension = ".ovpatch";
inline constexpr const char* workspaceArchiveExtension = ".zwzip";
inline constexpr const char* legacyPresetArchiveExtension = ".zvp.zip";
inline constexpr const char* siblingPatchArchiveExtension = ".ovpatch.zip";
inline constexpr const char* pathSeparator = "/";
inline constexpr const char* backslash = "\\";
// The AI service host is a deployment setting; the address below is where requests go by default.
inline constexpr const char* aiApiBase = "https://ai.tovlinsound.com/api/v1/";
inline constexpr const char* aiTokenBase = "https://ai.tovlinsound.com/api/v1/token/";
inline constexpr const char* dbTablePrefix = "aax_";
inline constexpr const char* platformWord = "aax";
inline constexpr const char* reindexBelowVersion = "1.5.11";
inline constexpr const char* workspaceKeyPrefix = ":w:";
inline constexpr const char* factoryKeyPrefix = ":f:";
inline constexpr const char* emptyText = "";
inline constexpr const char* attentionTitle = "Attention";
inline constexpr const char* errorPrefix = "Error: ";
// A 100 x 100 PNG, 8-bit grey with alpha, every pixel fully transparent (216 base64 characters).
extern const char* const placeholderIconPng;

// [any thread] "1.5.21-5399": the version text the state chunk records.
const char* versionWithBuild();

// [GUI thread] Serialises the one-time loading of the theme resource file by the editors of all instances.
Mutex& themeLoadLock();

// [any thread] Compares two dotted version texts numerically ("1.5.10" < "1.5.11" < "1.5.21"); missing
// parts count as 0, a part's leading digits are its value. Negative, zero or positive like strcmp.
int compareVersions(const char* a, const char* b);
