/*
 * Parses, reads, edits and writes JSON documents on top of the nlohmann library, keeping members
 * in their order of appearance. JsonDocument::load hands text to parseJsonSkipping, where
 * PlainScanner may first cut out the values of a skipped member and DocumentBuilder then builds
 * the tree from the parser's events. JsonObjectBuilder finds names by hash while large objects are
 * being filled. The read and update methods all work on the tree in root_ and share parsePath;
 * reads leave the tree alone, while updateValue creates what its path lacks. A failed load keeps
 * the previous tree.
 */
#include "platform/kit/Json.h"

#include "platform/kit/Files.h"
#include "platform/kit/NumberText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

namespace kit {

using ojson = nlohmann::ordered_json;

namespace {

// One part of a path: index counts when isIndex is set, name otherwise. The path a.b[2] becomes
// the name a, the name b and the index 2.
struct Step {
    bool isIndex = false;
    std::string name;
    size_t index = 0;
};

// Splits a dotted path into member names and array indexes; nothing for a malformed path.
std::optional<std::vector<Step>> parsePath(std::string_view path, int indexI) {
    // Each round of the loop reads one name and the indexes right after it, so a path cannot start
    // with an index. With indexI 4, rows[i].id gives the name rows, the index 4 and the name id.
    std::vector<Step> steps;
    size_t i = 0;
    const size_t n = path.size();
    if (n == 0) return std::nullopt;
    while (i < n) {
        Step member;
        // A quoted name may contain dots and brackets: "a.b".c has the two names a.b and c. There
        // is no escape for a quote inside it.
        if (path[i] == '"') {
            const size_t close = path.find('"', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            member.name = std::string(path.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            size_t end = i;
            while (end < n && path[end] != '.' && path[end] != '[') ++end;
            member.name = std::string(path.substr(i, end - i));
            i = end;
        }
        // Refuses a leading dot, a doubled one as in a..b, a leading bracket and an empty pair of
        // quotes.
        if (member.name.empty()) return std::nullopt;
        steps.push_back(std::move(member));
        while (i < n && path[i] == '[') {
            const size_t close = path.find(']', i);
            if (close == std::string_view::npos) return std::nullopt;
            const std::string_view inside = path.substr(i + 1, close - i - 1);
            Step index;
            index.isIndex = true;
            if (inside == "i") {
                // A negative indexI means that no current index is set, which makes a path with
                // [i] malformed.
                if (indexI < 0) return std::nullopt;
                index.index = static_cast<size_t>(indexI);
            } else {
                // Nine digits at most, so the sum below reaches 999999999 at the highest and
                // cannot overflow.
                if (inside.empty() || inside.size() > 9) return std::nullopt;
                size_t v = 0;
                for (char c : inside) {
                    if (c < '0' || c > '9') return std::nullopt;
                    v = v * 10 + static_cast<size_t>(c - '0');
                }
                index.index = v;
            }
            steps.push_back(index);
            i = close + 1;
        }
        if (i < n) {
            // After a closing quote or bracket only a dot may follow, so a[1]b is refused; the
            // test after it refuses a dot at the very end.
            if (path[i] != '.') return std::nullopt;
            ++i;
            if (i == n) return std::nullopt;
        }
    }
    return steps;
}

// Builds the parsed value as the library's own DOM builder does (a repeated name keeps its first place
// and takes the last value), but finds members through a JsonObjectBuilder, so large objects parse in
// linear time. It stops the parser at the first array or object nested deeper than kJsonMaxDepth, and
// keeps the values of a skipped top-level member as null without building them.
class DocumentBuilder {
public:
    DocumentBuilder(ojson& root, std::string_view skipped) : root_(root), skipped_(skipped) {}

    bool tooDeep() const { return tooDeep_; }

    bool null() { return add(nullptr); }
    bool boolean(bool v) { return add(v); }
    bool number_integer(ojson::number_integer_t v) { return add(v); }
    bool number_unsigned(ojson::number_unsigned_t v) { return add(v); }
    bool number_float(ojson::number_float_t v, const std::string&) { return add(v); }
    bool string(std::string& v) { return add(std::move(v)); }
    bool binary(ojson::binary_t& v) { return add(std::move(v)); }
    bool start_object(std::size_t) { return open(ojson::value_t::object); }
    bool start_array(std::size_t) { return open(ojson::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name) {
        // Names inside a skipped value are ignored, so member_ and skipNext_ keep their meaning
        // for the object around it.
        if (skipDepth_ > 0) return true;
        // One open container means the name belongs to the top-level object; the same name deeper
        // down is kept.
        skipNext_ = open_.size() == 1 && !skipped_.empty() && name == skipped_;
        // Points at the slot the coming value will fill, an existing one when the name is
        // repeated. Adding another name to the same object may move the slots, but the parser
        // sends no further name for it until this value is complete.
        member_ = &open_.back().members[std::move(name)];
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) { return false; }

private:
    // A container still being filled, with the name lookup for its members. For an array the
    // lookup is not used.
    struct Open {
        ojson* node;
        JsonObjectBuilder members;
    };

    template <class Value>
    ojson* place(Value&& v) {
        if (open_.empty()) {
            root_ = ojson(std::forward<Value>(v));
            return &root_;
        }
        // An array gets the value appended; an object gets it in the slot that key() chose, which
        // is how the last value of a repeated name wins.
        ojson* parent = open_.back().node;
        if (parent->is_array()) {
            auto& elements = parent->get_ref<ojson::array_t&>();
            elements.emplace_back(std::forward<Value>(v));
            return &elements.back();
        }
        *member_ = ojson(std::forward<Value>(v));
        return member_;
    }
    // True when the value now starting belongs to a skipped member (and null was put in its place).
    bool skipping() {
        // Inside a skipped value everything is dropped. Otherwise skipNext_ is used up by the
        // first value after the name, so a skipped number or string affects only itself.
        if (skipDepth_ > 0) return true;
        if (!skipNext_) return false;
        skipNext_ = false;
        place(nullptr);
        return true;
    }
    template <class Value>
    bool add(Value&& v) {
        // Skipped values still pass through the parser, so a syntax error inside one fails the
        // whole text.
        if (!skipping()) place(std::forward<Value>(v));
        return true;
    }
    bool open(ojson::value_t kind) {
        // Skipped containers count too, so the depth limit does not depend on what is skipped.
        // Returning false stops the parser, and tooDeep_ lets the caller tell this from a syntax
        // error.
        if (open_.size() + skipDepth_ >= kJsonMaxDepth) {
            tooDeep_ = true;
            return false;
        }
        if (skipping()) {
            // Counts the nesting of the skipped value: for [[1]] it goes 1, 2, 1, 0, and at 0 the
            // building resumes.
            ++skipDepth_;
            return true;
        }
        // The new node stays where it is while it is open: its parent gets nothing else meanwhile.
        ojson* node = place(kind);
        open_.push_back(Open{node, JsonObjectBuilder(*node)});
        return true;
    }
    bool close() {
        // Skipped containers were opened last, so they are closed before any entry of open_.
        if (skipDepth_ > 0) --skipDepth_;
        else open_.pop_back();
        return true;
    }

    ojson& root_;
    std::string_view skipped_;
    std::vector<Open> open_;
    ojson* member_ = nullptr;
    size_t skipDepth_ = 0;   // arrays and objects open inside a skipped value
    bool skipNext_ = false;
    bool tooDeep_ = false;
};

// Checks JSON text of the plain form the program writes, far faster than the library's parser, and
// only ever accepts what that parser accepts: strings of valid UTF-8 whose \\u escapes are no
// surrogates, numbers of at most 24 characters with at most two exponent digits (so none can overflow),
// the three literals, arrays and objects within the nesting limit. Anything else fails here, and the
// caller then leaves the whole text to the library, which decides.
class PlainScanner {
public:
    explicit PlainScanner(std::string_view text) : t_(text) {}

    // The text with the value of every top-level member called skipped replaced by null; nothing when
    // the text is not of the plain form or has no such member.
    std::optional<std::string> withoutSkipped(std::string_view skipped) {
        // Start and end offsets of the values to cut, in text order and without overlap. A
        // repeated name adds one span for each of its values.
        std::vector<std::pair<size_t, size_t>> spans;
        space();
        if (!take('{')) return std::nullopt;
        space();
        if (at('}')) return std::nullopt;
        for (;;) {
            const size_t keyStart = i_;
            if (!at('"') || !string()) return std::nullopt;
            // string() leaves the position just after the closing quote, so two quotes come off
            // the length: "ab" at 0 ends at 4, and the name is the 2 characters from 1.
            const std::string_view key = t_.substr(keyStart + 1, i_ - keyStart - 2);
            // An escaped name might spell the skipped one; the library compares names unescaped.
            if (key.find('\\') != std::string_view::npos) return std::nullopt;
            space();
            if (!take(':')) return std::nullopt;
            space();
            const size_t valueStart = i_;
            // The top-level object is level 1, so a container that is one of its values opens at
            // level 2.
            if (!value(2)) return std::nullopt;
            if (key == skipped) spans.emplace_back(valueStart, i_);
            space();
            if (take('}')) break;
            if (!take(',')) return std::nullopt;
            space();
        }
        space();
        // Text after the closing brace makes the whole scan fail. Without a span there is nothing
        // to cut, and the caller parses the original text.
        if (i_ != t_.size() || spans.empty()) return std::nullopt;
        // Copies the text between the spans and puts null in place of each. For {"a":[1],"b":2}
        // without a, the span is 5 to 8 and the result is {"a":null,"b":2}.
        std::string reduced;
        size_t from = 0;
        for (const auto& [start, end] : spans) {
            reduced.append(t_.substr(from, start - from));
            reduced.append("null");
            from = end;
        }
        reduced.append(t_.substr(from));
        return reduced;
    }

private:
    bool at(char c) const { return i_ < t_.size() && t_[i_] == c; }
    bool take(char c) {
        if (!at(c)) return false;
        ++i_;
        return true;
    }
    void space() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
    }
    bool literal(std::string_view word) {
        // substr stops at the end of the text, so a cut-off word such as "tru" simply compares
        // unequal.
        if (t_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    bool digits(size_t& count) {
        const size_t start = i_;
        while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
        count = i_ - start;
        return count > 0;
    }
    bool number() {
        const size_t start = i_;
        size_t count = 0;
        take('-');
        // JSON allows no digit after a leading zero: 0 and 0.5 pass, 01 does not.
        if (take('0')) {
            if (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') return false;
        } else if (!digits(count)) {
            return false;
        }
        if (take('.') && !digits(count)) return false;
        if (at('e') || at('E')) {
            ++i_;
            if (!take('+')) take('-');
            // Within 24 characters, at most 21 digits can stand before e99, so the value stays
            // below 1e120, far inside the range of a double.
            if (!digits(count) || count > 2) return false;
        }
        return i_ - start <= 24;
    }
    // A UTF-8 sequence of two to four bytes as RFC 3629 allows it, starting at the lead byte.
    bool multiByte() {
        // Positions past the end read as 0, which no range below accepts, so a sequence cut off by
        // the end of the text is refused without a separate length check.
        const auto byte = [this](size_t k) { return i_ + k < t_.size() ? static_cast<unsigned char>(t_[i_ + k]) : 0u; };
        const unsigned lead = byte(0);
        unsigned low = 0x80, high = 0xBF;
        size_t length;
        // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
        else return false;
        // Four leads narrow the second byte: E0 and F0 to shut out overlong forms, ED to shut out
        // surrogates, F4 to stay within U+10FFFF. ED A0 80, for example, would be U+D800 and fails
        // here.
        if (lead == 0xE0) low = 0xA0;
        else if (lead == 0xED) high = 0x9F;
        else if (lead == 0xF0) low = 0x90;
        else if (lead == 0xF4) high = 0x8F;
        if (byte(1) < low || byte(1) > high) return false;
        for (size_t k = 2; k < length; ++k) {
            if (byte(k) < 0x80 || byte(k) > 0xBF) return false;
        }
        i_ += length;
        return true;
    }
    // Must be called at the opening quote. On success the position is just behind the closing one;
    // text that ends before it is refused.
    bool string() {
        ++i_;   // the opening quote
        while (i_ < t_.size()) {
            const auto c = static_cast<unsigned char>(t_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c == '\\') {
                if (i_ + 1 >= t_.size()) return false;
                const char e = t_[i_ + 1];
                if (e == 'u') {
                    unsigned code = 0;
                    for (size_t k = 2; k < 6; ++k) {
                        const char h = i_ + k < t_.size() ? t_[i_ + k] : '\0';
                        const int v = h >= '0' && h <= '9' ? h - '0'
                                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                    : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
                        if (v < 0) return false;
                        code = code * 16 + static_cast<unsigned>(v);
                    }
                    if (code >= 0xD800 && code <= 0xDFFF) return false;
                    i_ += 6;
                } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
                    i_ += 2;
                } else {
                    return false;
                }
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                ++i_;
            } else if (!multiByte()) {
                return false;
            }
        }
        return false;
    }
    // A value whose arrays or objects, if any, open at nesting level `level`.
    bool value(size_t level) {
        if (i_ >= t_.size()) return false;
        // The first character settles the kind of value. Anything unknown goes to number(), which
        // fails when it finds no digit.
        switch (t_[i_]) {
        case '"': return string();
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        case '[':
        case '{': return container(level);
        default: return number();
        }
    }
    bool container(size_t level) {
        // Refuses the same depth as DocumentBuilder::open: a container at level kJsonMaxDepth
        // passes, one deeper does not.
        if (level > kJsonMaxDepth) return false;
        const char close = t_[i_] == '[' ? ']' : '}';
        ++i_;
        space();
        // Only an empty container may close here. After a comma another value or name must follow,
        // so [1,] is refused.
        if (take(close)) return true;
        for (;;) {
            if (close == '}') {
                if (!at('"') || !string()) return false;
                space();
                if (!take(':')) return false;
                space();
            }
            if (!value(level + 1)) return false;
            space();
            if (take(close)) return true;
            if (!take(',')) return false;
            space();
        }
    }

    std::string_view t_;
    size_t i_ = 0;
};

}  // namespace

std::optional<ojson> parseJsonSkipping(std::string_view text, std::string_view skipped, std::string* error) {
    // Stores the reason if the caller wants one and returns nothing, so each failure can leave in
    // one statement.
    auto refuse = [error](std::string why) {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (text.size() > kJsonMaxBytes)
        return refuse("JSON text larger than " + std::to_string(kJsonMaxBytes >> 20) + " MB");
    // A text of the plain form loses its skipped values before the library's parser sees it, so that
    // parser, the slower part by far, reads only what is kept.
    const std::optional<std::string> reduced =
        skipped.empty() ? std::nullopt : PlainScanner(text).withoutSkipped(skipped);
    // text now points into reduced, which must therefore stay alive until the parse is over.
    if (reduced) text = *reduced;
    ojson parsed;
    // The builder gets the skipped name in either case. If the scanner gave up, the builder drops
    // the values itself; if not, it finds the null and puts null there again.
    DocumentBuilder builder(parsed, skipped);
    if (!ojson::sax_parse(text.begin(), text.end(), &builder)) {
        if (builder.tooDeep()) return refuse("JSON nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
        return refuse("not valid JSON");
    }
    return parsed;
}

std::optional<ojson> parseJson(std::string_view text, std::string* error) {
    // An empty name switches skipping off in the scanner and in the builder alike.
    return parseJsonSkipping(text, std::string_view(), error);
}

// Finds the member, or appends it with a null value. The reference holds until another name is
// added, because growth may move the members.
ojson& JsonObjectBuilder::operator[](std::string name) {
    auto& members = object_->get_ref<ojson::object_t&>();
    const size_t found = positionOf(name);
    if (found < members.size()) return (members.begin() + static_cast<std::ptrdiff_t>(found))->second;
    members.emplace_back(std::move(name), nullptr);
    // The index is kept at most half full: 64 slots take up to 32 members, and the 33rd causes a
    // rebuild. Below kIndexFrom members no index exists and names are searched one by one.
    if (!slots_.empty() && members.size() * 2 <= slots_.size()) insert(members.size() - 1);
    else if (members.size() >= kIndexFrom) rebuild();
    return members.back().second;
}

size_t JsonObjectBuilder::positionOf(std::string_view name) const {
    const auto& members = object_->get_ref<const ojson::object_t&>();
    // Returns the member's position, or the number of members when the name is absent, on this
    // path as on the hashed one.
    if (slots_.empty()) {
        const auto it = std::find_if(members.begin(), members.end(), [name](const auto& m) { return m.first == name; });
        return static_cast<size_t>(it - members.begin());
    }
    const size_t mask = slots_.size() - 1;
    // Starts at the slot the hash points to and moves on, wrapping at the end. At least half the
    // slots are empty, so the search always ends. The mask stands in for a remainder because the
    // slot count is a power of two.
    for (size_t s = std::hash<std::string_view>()(name) & mask;; s = (s + 1) & mask) {
        if (slots_[s] == 0) return members.size();
        // Slots hold position + 1, leaving 0 for "empty". Different names can share a run of
        // slots, so the name itself is compared.
        if ((members.begin() + static_cast<std::ptrdiff_t>(slots_[s] - 1))->first == name) return slots_[s] - 1;
    }
}

void JsonObjectBuilder::rebuild() {
    const size_t count = object_->get_ref<const ojson::object_t&>().size();
    // Doubles until there are at least four slots for each member: 33 members need 132, so 64
    // grows to 128 and then 256. The next rebuild then comes only at the 129th member.
    size_t capacity = 64;
    while (capacity < count * 4) capacity *= 2;
    slots_.assign(capacity, 0);
    for (size_t p = 0; p < count; ++p) insert(p);
}

void JsonObjectBuilder::insert(size_t position) {
    const auto& members = object_->get_ref<const ojson::object_t&>();
    const std::string_view name = (members.begin() + static_cast<std::ptrdiff_t>(position))->first;
    const size_t mask = slots_.size() - 1;
    // The name must not be in the index yet, and a slot must be free; operator[] and rebuild see
    // to both.
    size_t s = std::hash<std::string_view>()(name) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = position + 1;
}

JsonDocument::JsonDocument() : root_(std::make_unique<ojson>(ojson::object())) {}
JsonDocument::~JsonDocument() = default;
// Copies the whole tree, so the two documents can be changed independently.
JsonDocument::JsonDocument(const JsonDocument& other)
    : root_(std::make_unique<ojson>(*other.root_)), error_(other.error_), indexI_(other.indexI_) {}
JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
    if (this != &other) {
        *root_ = *other.root_;
        error_ = other.error_;
        indexI_ = other.indexI_;
    }
    return *this;
}
// Moving takes the tree over and leaves the source without one, so the source may only be
// destroyed or moved into afterwards.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

ojson& JsonDocument::value() { return *root_; }
const ojson& JsonDocument::value() const { return *root_; }

// Only the tree is reset; the last error and the current index stay.
void JsonDocument::clear() { *root_ = ojson::object(); }

bool JsonDocument::load(std::string_view text) { return load(text, std::string_view()); }

bool JsonDocument::load(std::string_view text, std::string_view skippedMember) {
    // Removes a UTF-8 byte-order mark first, so it does not count towards the size limit and
    // PlainScanner finds the opening brace at the start.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    std::optional<ojson> parsed = parseJsonSkipping(text, skippedMember, &error_);
    if (!parsed) return false;
    // Arrays and plain values are valid JSON but are refused here, before root_ is touched,
    // because paths start with a member name.
    if (!parsed->is_object()) {
        error_ = "not a JSON object";
        return false;
    }
    *root_ = std::move(*parsed);
    error_.clear();
    return true;
}

bool JsonDocument::loadFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Avoids reading a huge file into memory just to refuse it. When the size is unknown, reading
    // goes ahead, and parseJsonSkipping checks the bytes really read.
    if (!ec && size > kJsonMaxBytes + 3) {   // room for a byte-order mark
        error_ = path + ": JSON text larger than " + std::to_string(kJsonMaxBytes >> 20) + " MB";
        return false;
    }
    auto bytes = readWholeFile(path);
    if (!bytes) {
        error_ = "cannot read " + path;
        return false;
    }
    return load(*bytes);
}

std::string JsonDocument::emit(bool compact) const {
    // An indent of -1 writes everything on one line, 2 spreads it over indented lines. With the
    // replace handler, invalid UTF-8 in a string comes out as U+FFFD; the library's default would
    // throw.
    return compact ? root_->dump(-1, ' ', false, ojson::error_handler_t::replace)
                   : root_->dump(2, ' ', false, ojson::error_handler_t::replace);
}

const ojson* JsonDocument::find(std::string_view path) const {
    auto steps = parsePath(path, indexI_);
    if (!steps) return nullptr;
    const ojson* node = root_.get();
    // A step that does not fit the node, such as an index into an object, ends the search just as
    // a missing member does. The pointer returned leads into the tree and holds only until the
    // tree is changed.
    for (const Step& step : *steps) {
        if (step.isIndex) {
            if (!node->is_array() || step.index >= node->size()) return nullptr;
            node = &(*node)[step.index];
        } else {
            if (!node->is_object()) return nullptr;
            auto it = node->find(step.name);
            if (it == node->end()) return nullptr;
            node = &*it;
        }
    }
    return node;
}

bool JsonDocument::hasMember(std::string_view path) const { return find(path) != nullptr; }

bool JsonDocument::isNullOf(std::string_view path) const {
    const ojson* v = find(path);
    // A missing member is not null: with {"a":null} the answer is true for a and false for b.
    return v && v->is_null();
}

std::optional<std::string> JsonDocument::stringOf(std::string_view path) const {
    const ojson* v = find(path);
    // Missing and null both give nothing; hasMember or isNullOf tells them apart. Numbers, arrays
    // and objects come back as compact JSON text, so a list of 1 and 2 reads "[1,2]".
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_boolean()) return std::string(v->get<bool>() ? "true" : "false");
    return v->dump(-1, ' ', false, ojson::error_handler_t::replace);
}

int64_t JsonDocument::intOf(std::string_view path) const {
    const ojson* v = find(path);
    // 0 also stands for a missing member, a null, an array or an object, so a caller who must know
    // the difference asks hasMember first.
    if (!v) return 0;
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_unsigned()) {
        const uint64_t u = v->get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                              : static_cast<int64_t>(u);
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (std::isnan(d)) return 0;
        // Converting a double outside the int64_t range is undefined, so large values are clamped
        // first. The bound lies a little below 2^63, about 9.223e18, so 9.21e18 already gives the
        // maximum. Smaller values lose their fraction: -2.7 becomes -2.
        if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    if (v->is_string()) return textToInt64(v->get_ref<const std::string&>());
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    return 0;
}

bool JsonDocument::boolOf(std::string_view path) const {
    const ojson* v = find(path);
    // Only a real true counts. The number 1 and the string "true" give false; nothing is converted
    // as intOf does.
    return v && v->is_boolean() && v->get<bool>();
}

bool JsonDocument::updateValue(std::string_view path, const ojson& value) {
    auto steps = parsePath(path, indexI_);
    if (!steps) return false;
    ojson* node = root_.get();
    // Follows the path like find, but turns nulls into the container the next step needs and adds
    // what is missing. A value of another kind is never replaced on the way: with a set to 5,
    // updating a.b fails. Everything below a newly made node is new as well, so no mismatch can
    // follow it, and a false return means the tree is unchanged.
    for (size_t k = 0; k < steps->size(); ++k) {
        const Step& step = (*steps)[k];
        const bool last = k + 1 == steps->size();
        if (step.isIndex) {
            if (node->is_null()) *node = ojson::array();
            if (!node->is_array()) return false;
            // Arrays grow to reach the index, as the writers build them element by element.
            while (node->size() <= step.index) node->push_back(nullptr);
            // Elements added only to reach the index stay null: setting index 3 of an empty array
            // gives three nulls and then the value.
            node = &(*node)[step.index];
        } else {
            if (node->is_null()) *node = ojson::object();
            if (!node->is_object()) return false;
            auto it = node->find(step.name);
            if (it == node->end()) {
                (*node)[step.name] = last ? value : ojson();
                // Looked up again because adding the member may have moved the others and made the
                // old iterator invalid.
                it = node->find(step.name);
            }
            node = &*it;
        }
        if (!last && !(*steps)[k + 1].isIndex && node->is_null()) *node = ojson::object();
    }
    *node = value;
    return true;
}

bool JsonDocument::updateString(std::string_view path, const std::string& value) { return updateValue(path, ojson(value)); }
bool JsonDocument::updateInt(std::string_view path, int64_t value) { return updateValue(path, ojson(value)); }
bool JsonDocument::updateBool(std::string_view path, bool value) { return updateValue(path, ojson(value)); }

bool JsonDocument::updateNumber(std::string_view path, std::string_view decimalText) {
    auto number = jsonNumberFromText(decimalText);
    // Text that is no JSON number leaves the tree as it was.
    return number && updateValue(path, *number);
}

// Checks the grammar by hand, then picks the narrowest type that keeps the value: int64_t, then
// uint64_t, then double. So 18446744073709551615 stays exact, while 1.0 and 1e3 are stored as
// doubles.
std::optional<ojson> jsonNumberFromText(std::string_view text) {
    // Accept exactly the JSON number grammar, so what is stored is what a reader of the file will parse.
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && text[i] == '-') ++i;
    if (i >= n) return std::nullopt;
    // A leading zero ends the integer part, so in 01 the 1 is left over and the whole-text test
    // below refuses it.
    if (text[i] == '0') {
        ++i;
    } else if (text[i] >= '1' && text[i] <= '9') {
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    } else {
        return std::nullopt;
    }
    bool integral = true;
    if (i < n && text[i] == '.') {
        integral = false;
        ++i;
        const size_t start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        // At least one digit must follow the point, so "1." is refused; the exponent has the same
        // rule.
        if (i == start) return std::nullopt;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        integral = false;
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t start = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == start) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    const std::string s(text);
    if (integral) {
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure.
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(s.c_str(), &end, 10);
        if (errno == 0) return ojson(static_cast<int64_t>(v));
        // strtoull accepts a minus sign and wraps the value round, so negative numbers skip this
        // attempt. One below the int64_t range, such as -9223372036854775809, goes on to the
        // double.
        if (s[0] != '-') {
            errno = 0;
            const unsigned long long u = std::strtoull(s.c_str(), &end, 10);
            if (errno == 0) return ojson(static_cast<uint64_t>(u));
        }
    }
    const double d = textToDouble(s.c_str());
    // JSON has no way to write infinity or NaN, so such a result is refused instead of stored.
    if (!std::isfinite(d)) return std::nullopt;
    return ojson(d);
}

}  // namespace kit
