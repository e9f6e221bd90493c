#pragma once
// A JSON document as the program's files use it: members keep the order in which they were added,
// members are addressed by dotted paths, and numbers are written in the decimal form they were given.
//
// Paths: "a.b.c" walks nested objects; a segment in double quotes may hold dots ("\"x.y\".z");
// "[n]" after a segment indexes an array, and "[i]" uses the index set with setI().
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Adds members to a JSON object in time linear in their number, in the order they come. The ordered
// container behind ordered_json finds a name by a linear search, so building an object of n members
// through its operator[] compares n*n/2 names; preset files hold objects of several hundred members.
// A name given again keeps its first place and takes the new value, as operator[] does. While a
// builder is in use, the object must change only through it.
class JsonObjectBuilder {
public:
    // object must hold an object; its existing members are found too.
    explicit JsonObjectBuilder(nlohmann::ordered_json& object) : object_(&object) {}
    // The value of the member called name, appended last as null when there is none.
    nlohmann::ordered_json& operator[](std::string name);

private:
    // Small objects are searched directly; from this many members on, a hash table of positions is kept.
    static constexpr size_t kIndexFrom = 16;
    size_t positionOf(std::string_view name) const;
    void rebuild();
    void insert(size_t position);

    nlohmann::ordered_json* object_;
    std::vector<size_t> slots_;   // member position + 1 by hash, open addressing; 0 = free
};

class JsonDocument {
public:
    // An empty object.
    JsonDocument();
    ~JsonDocument();
    JsonDocument(const JsonDocument& other);
    JsonDocument& operator=(const JsonDocument& other);
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;

    // [any thread] Replaces the content with the parsed text. False (content unchanged) when the text is
    // not valid JSON, not an object or beyond the limits of parseJson; error() then says why.
    bool load(std::string_view text);
    // The same for a reader that needs only part of a large document: the value of the top-level member
    // called skippedMember is checked like all others but not kept; it reads as null.
    bool load(std::string_view text, std::string_view skippedMember);
    // [any thread] The same for a whole file (UTF-8, a byte-order mark is skipped); a file larger than
    // the limit is refused without being read.
    bool loadFile(const std::string& path);
    // [any thread] Why the last load failed.
    const std::string& error() const { return error_; }

    // [any thread] The document as text: compact (no white space) or pretty (two-space indent, LF line
    // ends). Invalid UTF-8 in texts is written as U+FFFD rather than failing.
    std::string emit(bool compact) const;
    void clear();

    // Reading by path; all answer "absent" values for a path that does not resolve.
    bool hasMember(std::string_view path) const;
    bool isNullOf(std::string_view path) const;
    // The member's text: a string itself, a number's decimal text, "true"/"false", an object's or array's
    // compact JSON. Nothing when absent or null.
    std::optional<std::string> stringOf(std::string_view path) const;
    // A number (truncated toward zero, saturating), the leading integer of a string, 1/0 for a boolean;
    // 0 when absent or anything else.
    int64_t intOf(std::string_view path) const;
    // True only for the JSON value true.
    bool boolOf(std::string_view path) const;

    // Writing by path: objects on the way are created, a missing member is appended last, an existing one
    // is replaced in place. False when the path cannot be made (it runs through a non-object).
    bool updateString(std::string_view path, const std::string& value);
    bool updateInt(std::string_view path, int64_t value);
    // The number is stored from its decimal text and written back as that text (an integer text stays an
    // integer, "37.5" stays 37.5). False when the text is not a JSON number.
    bool updateNumber(std::string_view path, std::string_view decimalText);
    bool updateBool(std::string_view path, bool value);
    bool updateValue(std::string_view path, const nlohmann::ordered_json& value);

    void setI(int index) { indexI_ = index; }

    // The underlying value, for callers that walk or build documents directly.
    nlohmann::ordered_json& value();
    const nlohmann::ordered_json& value() const;

private:
    const nlohmann::ordered_json* find(std::string_view path) const;

    std::unique_ptr<nlohmann::ordered_json> root_;
    std::string error_;
    int indexI_ = 0;
};

// Every JSON text the program reads (state chunks, preset files, configuration, server replies) goes
// through parseJson: a text larger than this is refused before it is parsed, and the parse stops at the
// first array or object nested deeper, so hostile input can neither exhaust the stack of a recursive walk
// nor the memory.
constexpr size_t kJsonMaxDepth = 128;                   // arrays and objects inside one another
constexpr size_t kJsonMaxBytes = size_t(16) << 20;      // text length

// [any thread] The value a JSON text holds (any kind: object, array, string, ...). Nothing for a text
// that is not valid JSON or exceeds the limits above; *error (when given) then says why.
std::optional<nlohmann::ordered_json> parseJson(std::string_view text, std::string* error = nullptr);
// [any thread] parseJson, but the value of the top-level member called skipped (when the text holds an
// object) is checked like all others and kept as null, without the cost of building it.
std::optional<nlohmann::ordered_json> parseJsonSkipping(std::string_view text, std::string_view skipped,
                                                        std::string* error = nullptr);

// [any thread] The JSON number that a decimal text stands for, in the form the kit writes numbers: an
// integer text becomes an integer, anything else a floating-point number. Nothing for a text that is not a
// number.
std::optional<nlohmann::ordered_json> jsonNumberFromText(std::string_view decimalText);

}  // namespace kit
