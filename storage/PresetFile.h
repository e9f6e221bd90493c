#pragma once
// The preset file ".zvp2": one preset as pretty-printed UTF-8 JSON (LF line breaks), members
// "author", "vendor", "bank", "notes", "icon", ["favorite",] "tags" and "parameters" (short name ->
// normalised value, every parameter but 720, 723 and 724). The preset's name is the file name.
//
// Every reader of preset files (the workspace indexer, the browser model) goes through
// readPresetFile, so they all apply the same rules to a damaged or foreign file.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class Bank;
class Preset;

// The text every preset-file reader reports when a file gives no preset.
inline constexpr const char* kPresetLoadErrorText = "Error loading preset";

// Larger files are not preset files; they are refused before being read into memory (bytes).
inline constexpr std::size_t kMaxPresetFileBytes = 4194304;

// The most characters the editor lets a user type or paste into a preset's notes. Notes take any
// length a person writes; the bound only stops a pasted flood from growing the file past
// kMaxPresetFileBytes, where it could no longer be read back (a typed character takes at most 4
// bytes in the file), and from stalling the editor, which lays the notes out on every keystroke.
inline constexpr int kMaxNotesCharacters = 65536;
static_assert(4 * std::size_t(kMaxNotesCharacters) <= kMaxPresetFileBytes / 16, "the notes leave room for the rest of the file");

// [any thread] The file text of a preset: the member order above, two-space indentation, LF line
// breaks, values with at most 6 significant digits; "favorite" ("yes"/"no" after "icon") only
// when withFavorite. Short names come from the bank's parameter records.
std::string presetFileText(const Preset& preset, const Bank& bank, bool withFavorite);

// [main/GUI thread] Writes the preset file (without "favorite") to path, replacing an existing file
// only once the new content is complete (temporary + rename). True when the whole file was
// written; else why (when given) says what failed and its cause.
bool writePresetFile(const std::string& path, const Preset& preset, const Bank& bank, std::string* why = nullptr);
// [main/GUI thread] The same with "favorite": the browser's form of the file.
bool writePresetFileWithFavorite(const std::string& path, const Preset& preset, const Bank& bank, std::string* why = nullptr);

// What a reader takes from a preset file: everything, or what the workspace index keeps (metadata,
// favourite flag, tags), the parameters then all staying at the bank's defaults. Both accept and refuse
// the same files.
enum class PresetFileParts { all, metadataOnly };

// [any thread] A new preset from the JSON text of a preset file: named `name` (cut to 24 bytes),
// metadata from the text, parameters missing or outside 0..1 replaced by the bank's defaults,
// source type 0. Null when the text is not a JSON object.
std::unique_ptr<Preset> presetFromFileText(std::string_view text, const std::string& name, const Bank& bank,
                                           PresetFileParts parts = PresetFileParts::all);

// [any thread] Reads the preset file at path: a new preset named after the file (without folder
// and last extension). Null when the file is missing, larger than kMaxPresetFileBytes, or not a
// JSON object; kPresetLoadErrorText is then appended to errorText (when given).
std::unique_ptr<Preset> readPresetFile(const std::string& path, const Bank& bank, std::string* errorText = nullptr,
                                       PresetFileParts parts = PresetFileParts::all);
