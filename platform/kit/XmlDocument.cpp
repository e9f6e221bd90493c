/*
 * Wraps pugixml so that callers deal only in small handles and standard strings. An XmlDocument
 * owns the tree, which loadText, loadFile or createRoot fills; root and the XmlNode methods give
 * out handles holding raw node pointers, through which the tree is read and changed in place. All
 * three ways of filling empty the old tree first, so handles taken earlier must not be used
 * afterwards.
 */
#include "platform/kit/XmlDocument.h"

#include "platform/kit/Files.h"

#include <pugixml.hpp>

#include <cstring>
#include <sstream>

namespace kit {
namespace {

pugi::xml_node node(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

bool equals(const char* text, std::string_view s) { return std::string_view(text) == s; }

// Element content, attributes, character references and the five predefined entities; no DTD
// handling, no processing instructions or comments kept.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_eol;

}  // namespace

std::string XmlNode::tag() const { return node_ ? node(node_).name() : ""; }

std::string XmlNode::attribute(std::string_view name) const {
    if (!node_) return {};
    for (auto a : node(node_).attributes())
        if (equals(a.name(), name)) return a.value();
    return {};
}

bool XmlNode::hasAttribute(std::string_view name) const {
    if (!node_) return false;
    for (auto a : node(node_).attributes())
        if (equals(a.name(), name)) return true;
    return false;
}

std::string XmlNode::text() const { return node_ ? node(node_).text().get() : ""; }

std::vector<XmlNode> XmlNode::children() const {
    std::vector<XmlNode> out;
    if (!node_) return out;
    // pugixml counts text and CDATA as children too; they are skipped here.
    for (auto c : node(node_).children())
        if (c.type() == pugi::node_element) out.emplace_back(c.internal_object());
    return out;
}

XmlNode XmlNode::findChild(std::string_view tag, std::string_view attributeName, std::string_view value) const {
    if (!node_) return {};
    for (auto c : node(node_).children()) {
        if (c.type() != pugi::node_element) continue;
        if (!tag.empty() && !equals(c.name(), tag)) continue;
        if (!attributeName.empty()) {
            // Stays false when the element lacks the attribute, so an empty value matches only an
            // attribute that is present and empty.
            bool match = false;
            for (auto a : c.attributes())
                if (equals(a.name(), attributeName)) {
                    match = equals(a.value(), value);
                    break;
                }
            if (!match) continue;
        }
        return XmlNode(c.internal_object());
    }
    return {};
}

XmlNode XmlNode::appendChild(std::string_view tag) {
    if (!node_) return {};
    // The temporary string supplies the terminating zero that a string_view does not promise;
    // pugixml copies the name.
    return XmlNode(node(node_).append_child(std::string(tag).c_str()).internal_object());
}

void XmlNode::setAttribute(std::string_view name, std::string_view value) {
    if (!node_) return;
    const std::string n(name), v(value);
    auto a = node(node_).attribute(n.c_str());
    if (!a) a = node(node_).append_attribute(n.c_str());
    a.set_value(v.c_str());
}

void XmlNode::setText(std::string_view text) {
    // Sets the first text or CDATA child, or adds a text child when there is none; child elements
    // stay.
    if (node_) node(node_).text().set(std::string(text).c_str());
}

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::~XmlDocument() = default;

bool XmlDocument::loadText(std::string_view text) {
    doc_->reset();
    // load_buffer parses a copy, so the caller's text need not outlive this call.
    const auto result = doc_->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!result || !doc_->document_element()) {
        // After a parse error pugixml keeps what it had read so far; the reset drops that partial
        // tree.
        doc_->reset();
        return false;
    }
    return true;
}

bool XmlDocument::loadFile(const std::string& path) {
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        doc_->reset();
        return false;
    }
    std::string_view text = *bytes;
    // Skips a UTF-8 byte order mark. A file shorter than three bytes just fails the comparison.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return loadText(text);
}

XmlNode XmlDocument::root() const { return XmlNode(doc_->document_element().internal_object()); }

XmlNode XmlDocument::createRoot(std::string_view tag) {
    doc_->reset();
    return XmlNode(doc_->append_child(std::string(tag).c_str()).internal_object());
}

std::string XmlDocument::toText() const {
    std::ostringstream out;
    doc_->save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace kit
