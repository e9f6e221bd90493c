#pragma once
// XML documents (UTF-8) for the sibling product's patch files. Parsing never processes document
// type declarations or entities beyond XML's own five and character references, so a patch file
// cannot pull in outside content or expand into a huge document.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace kit {

// A handle to one element of an XmlDocument; valid while the document lives. A null handle
// answers empty texts and null children.
class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(pugi::xml_node_struct* node) : node_(node) {}
    explicit operator bool() const { return node_ != nullptr; }

    std::string tag() const;
    // The attribute's value; empty when absent.
    std::string attribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const;
    // The element's text content (its first text or CDATA child).
    std::string text() const;
    // The direct child elements, in document order.
    std::vector<XmlNode> children() const;
    // The first direct child element with that tag (any tag when tag is empty) whose attribute
    // has exactly that value (no attribute test when attribute is empty).
    XmlNode findChild(std::string_view tag, std::string_view attribute = {}, std::string_view value = {}) const;

    // Appends a child element and returns it.
    XmlNode appendChild(std::string_view tag);
    // Adds the attribute at the end, or replaces the value of an existing one.
    void setAttribute(std::string_view name, std::string_view value);
    void setText(std::string_view text);

private:
    pugi::xml_node_struct* node_ = nullptr;
};

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // [any thread] Replaces the content with the parsed text or file. False (document empty) when
    // it is not well-formed XML or the file cannot be read.
    bool loadText(std::string_view text);
    bool loadFile(const std::string& path);
    // The root element; a null handle for an empty document.
    XmlNode root() const;
    // Makes a new root element (replacing the content) and returns it.
    XmlNode createRoot(std::string_view tag);
    // [any thread] The document as text with an XML declaration, indented by two spaces, LF line ends.
    std::string toText() const;

private:
    std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace kit
