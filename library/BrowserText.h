#pragma once
// Name and path helpers of the preset browser. Paths inside the browser and the workspace database use
// '/' separators; folders from the configuration or the file system may still carry '\'. All texts are
// UTF-8. normalizeSlashes is shared with the storage (storage/StorageText.h).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/StorageText.h"

class IEventBus;
namespace kit {
class ArchiveZipReader;
}

// [any thread] Without one leading and one trailing separator ('/' or '\'): "//a//" gives "/a/".
std::string stripSlashes(std::string_view path);

// [any thread] The first `named` names (three unless told), each in single quotes, then how many more:
// "'a', 'b', 'c' \u2026 and 2 more". Every box that lists names lists them so: DELETE's names as many as it
// shows whole, the others the first three, what a box has room for.
std::string quotedNames(const std::vector<std::string>& names, std::size_t named = 3);

// [any thread] Why a file the user picked cannot be opened for reading, in the system's words and by the
// file's name: "The file 'x.zvp2' cannot be opened: No such file or directory" (no closing stop). Empty
// when it opens as a file, whatever it holds: what is wrong then is for its reader to say.
std::string fileOpeningFailure(const std::string& path);

// [any thread] A usable preset name: '?', '*', '\' and '/' become '_', white space (blank, tab, CR, LF)
// and then control characters are cut from both ends; an empty result becomes "init".
std::string sanitizePresetName(std::string_view text);

// [any thread] "12. Warm Pad" gives "Warm Pad": the text after the first '.' (trimmed) when a decimal
// digit comes before that '.' and the '.' is not the last character; otherwise the name unchanged.
std::string stripNumberPrefix(std::string_view name);

// [GUI thread] Opens the archive; when it is not a readable zip, tells the user
// ("Error: Invalid archive file", Ok box, dialog id 0) and answers false.
bool openArchiveOrReport(kit::ArchiveZipReader& archive, const std::string& path, IEventBus& bus);

// [GUI thread] The first free file name in folder: base + extension, then base + " (1)" + extension and
// so on up to the number 99999. A path whose existence cannot be told counts as taken. On success
// fileName and path (folder + "/" + fileName) are set, both through normalizeSlashes; on giving up both
// are empty and the answer is false.
bool makeUniqueFileName(const std::string& folder, const std::string& baseName, const std::string& extension,
                        std::string& path, std::string& fileName);

// [any thread] The text with ASCII letters in lower case (other bytes unchanged): the browser's
// case-insensitive name comparisons.
std::string lowerAscii(std::string_view text);
