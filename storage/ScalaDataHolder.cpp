/*
 * Reads Scala tuning text into a list of scale entries and hands that list to the tuning state it
 * was given. loadData parses into a local list and passes it on only when the text was accepted,
 * so a refused file changes nothing but the error text. parse walks the text line by line through
 * three stages, description, note count and pitches, and leaves the pitch words to parsePitch. The
 * remaining methods give the file dialogs fixed answers, with one extension descriptor serving
 * both opening and saving.
 */
#include "storage/ScalaDataHolder.h"

#include "core/DataFolders.h"
#include "platform/kit/NumberText.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Plain comparisons keep the result independent of the C locale and are well defined for bytes of
// 128 and above, which may be negative as char.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns a view into the same characters, valid only as long as the text behind s.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The unsigned decimal integer at the start of s, saturating just above int's range; -1 when s
// does not start with a digit.
int64_t leadingUnsigned(std::string_view s) {
    if (s.empty() || !isDigit(s.front())) return -1;
    int64_t v = 0;
    // Capping after each digit keeps v at 2147483648 or less, so the next multiplication by ten
    // cannot overflow. "9999999999" ends at 2147483648, which callers can still reject as too
    // large.
    for (std::size_t i = 0; i < s.size() && isDigit(s[i]); ++i)
        v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t(std::numeric_limits<int>::max()) + 1);
    return v;
}

// One pitch word as an entry; false when it is not a pitch.
bool parsePitch(std::string_view word, ScaleEntry& e) {
    constexpr int64_t kIntMax = std::numeric_limits<int>::max();
    // The slash is tested before the point, so "3/2.5" is read as the ratio 3/2: each number ends
    // at its first non-digit.
    if (const std::size_t slash = word.find('/'); slash != std::string_view::npos) {
        const int64_t n = leadingUnsigned(word.substr(0, slash));
        const int64_t d = leadingUnsigned(word.substr(slash + 1));
        // Both the -1 for a missing digit and the capped value fail here, so the casts to int keep
        // their value and neither side is zero.
        if (n <= 0 || d <= 0 || n > kIntMax || d > kIntMax) return false;
        e = {ScaleEntry::kRatio, int(n), int(d), 0.0};
        return true;
    }
    if (word.find('.') != std::string_view::npos) {
        // Only a plain decimal number: no "inf", "nan" or hexadecimal forms.
        const char c = word.front();
        if (!(isDigit(c) || c == '-' || c == '+' || c == '.')) return false;
        const std::string text(word);
        char* end = nullptr;
        const double cents = textToDouble(text.c_str(), &end);
        if (end == text.c_str() || !std::isfinite(cents)) return false;
        e = {ScaleEntry::kCents, 0, 0, cents};
        return true;
    }
    const int64_t n = leadingUnsigned(word);
    if (n <= 0 || n > kIntMax) return false;
    e = {ScaleEntry::kRatio, int(n), 1, 0.0};
    return true;
}

}  // namespace

ScalaDataHolder::ScalaDataHolder(MicrotuningState* tuning)
    : tuning_(tuning), extension_{"Scala File", "scl", "", "scl"},
      initialDirectory_(getDefaultWorkspaceFolder() + "scl/") {}

ScalaDataHolder::~ScalaDataHolder() = default;

const FileExtensionDescriptor& ScalaDataHolder::getFileExtension() const { return extension_; }
const FileExtensionDescriptor& ScalaDataHolder::getSaveFileExtension() const { return extension_; }
int ScalaDataHolder::getExtraExtensionCount() const { return 0; }
const char* ScalaDataHolder::saveData(const std::string&, std::size_t* outLength) {
    if (outLength) *outLength = 0;
    return nullptr;
}
std::string ScalaDataHolder::getInitialDirectory() const { return initialDirectory_; }
std::string ScalaDataHolder::getOpenTitle() const { return {}; }
std::string ScalaDataHolder::getSaveTitle() const { return {}; }
std::string ScalaDataHolder::getDefaultSaveName() const { return {}; }
std::string ScalaDataHolder::getImportTitle() const { return {}; }
bool ScalaDataHolder::allowsMultipleFiles() const { return true; }
int ScalaDataHolder::getCapabilities() const { return kCanOpen | kCanImport; }

bool ScalaDataHolder::loadData(const char* bytes, std::size_t length, int, int, const std::string&) {
    std::vector<ScaleEntry> entries;
    if (!tuning_) {
        error_ = "no tuning state";
        return false;
    }
    // A null pointer becomes an empty text whatever the length, and parse refuses that with "no
    // note count".
    if (!parse(std::string_view(bytes ? bytes : "", bytes ? length : 0), entries, error_)) return false;
    tuning_->setEntries(std::move(entries));
    error_.clear();
    return true;
}

bool ScalaDataHolder::parse(std::string_view text, std::vector<ScaleEntry>& entries, std::string& error) {
    entries.clear();
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    // Editors on other systems may start the file with a UTF-8 byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    enum class Expect { Description, Count, Pitch } expect = Expect::Description;
    int64_t count = 0;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        // A line ends at LF, CR LF, a lone CR, or the end of the text.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        // CR LF must count as one break. Otherwise the LF would form an extra empty line, which
        // after a leading comment would be taken as the description and push the real description
        // into the count stage.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.front() == '!') continue;
        // The description may be empty, so this stage has to come before the test that skips empty
        // lines.
        if (expect == Expect::Description) {
            expect = Expect::Count;
            continue;
        }
        if (line.empty()) continue;
        const std::string_view word = line.substr(0, line.find_first_of(" \t"));
        if (expect == Expect::Count) {
            count = leadingUnsigned(word);
            if (count < 0) {
                error = "line " + std::to_string(lineNumber) + ": no note count";
                return false;
            }
            if (count > MicrotuningState::kMaxEntries) {
                error = "line " + std::to_string(lineNumber) + ": more than 65536 notes";
                return false;
            }
            expect = Expect::Pitch;
            continue;
        }
        // Tested before the word is parsed, so text after the last counted pitch is not checked.
        // With a count of 2, the lines "3/2", "2/1" and "end" give two entries and no error.
        if (static_cast<int64_t>(entries.size()) >= count) break;
        ScaleEntry e;
        if (!parsePitch(word, e)) {
            error = "line " + std::to_string(lineNumber) + ": not a pitch: " + std::string(line.substr(0, 40));
            entries.clear();
            return false;
        }
        entries.push_back(e);
    }
    if (expect != Expect::Pitch) {
        error = "no note count";
        entries.clear();
        return false;
    }
    return true;
}
