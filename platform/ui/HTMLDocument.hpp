#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// One node of a web page: the document itself, an element (name in lower
// case, attributes in page order) or a run of text as written.
class HTMLNode {
public:
    enum class Type {
        Document,
        Element,
        Text
    };

    HTMLNode(Type type, std::string nameOrText);
    HTMLNode(const HTMLNode&) = delete;
    HTMLNode& operator=(const HTMLNode&) = delete;

    Type type() const { return m_type; }
    bool isElement() const { return m_type == Type::Element; }
    bool isText() const { return m_type == Type::Text; }
    // The element's name ("div"); empty for other nodes.
    const std::string& name() const { return m_name; }
    // The text of a text node.
    const std::string& text() const { return m_text; }

    HTMLNode* parent() const { return m_parent; }
    const std::vector<std::unique_ptr<HTMLNode>>& children() const { return m_children; }
    HTMLNode& appendChild(std::unique_ptr<HTMLNode> child);
    // Joins a text node that ends the children, so text stays in one run.
    void appendText(std::string_view text);

    const std::vector<std::pair<std::string, std::string>>& attributes() const { return m_attributes; }
    // Names compare without regard to case.
    std::optional<std::string> attribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const { return attribute(name).has_value(); }
    void setAttribute(std::string_view name, std::string value);
    void removeAttribute(std::string_view name);

    // The text of every text node below, in order.
    std::string textContent() const;
    // The children written back as markup.
    std::string innerHTML() const;
    std::string outerHTML() const;

    // The nearest ancestor element with this name, or null.
    HTMLNode* ancestorNamed(std::string_view name) const;
    // Descendant elements with this name ("*" for all) in document order.
    std::vector<HTMLNode*> descendantsNamed(std::string_view name) const;

private:
    void writeMarkup(std::string& out) const;

    Type m_type;
    std::string m_name;
    std::string m_text;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    HTMLNode* m_parent { nullptr };
    std::vector<std::unique_ptr<HTMLNode>> m_children;
};

// A page parsed with libxml2's HTML parser, which recovers from any markup
// and never reaches the network, turned into our own small tree.
class HTMLDocument {
public:
    // Elements nested deeper than this become siblings, in page order, under
    // the deepest element kept, so no walk over the tree can run out of stack.
    static constexpr int kMaximumDepth = 200;

    // `encoding` is the reply's charset; one libxml2 does not know is
    // ignored, and the page's own declaration or the parser's guess applies.
    // Never fails: bytes that are no page at all give an empty document.
    static std::shared_ptr<HTMLDocument> parse(std::string_view bytes, const std::optional<std::string>& encoding);

    HTMLNode& root() { return m_root; }
    const HTMLNode& root() const { return m_root; }
    HTMLNode* documentElement() const;
    HTMLNode* body() const;
    HTMLNode* head() const;
    // The first title element's text with white space collapsed; "" when none.
    std::string title() const;
    HTMLNode* elementById(std::string_view id) const;
    std::vector<HTMLNode*> elementsByTagName(std::string_view name) const { return m_root.descendantsNamed(name); }
    std::vector<HTMLNode*> forms() const { return elementsByTagName("form"); }

private:
    HTMLDocument();
    HTMLNode* firstElementNamed(std::string_view name) const;
    HTMLNode m_root;
};

// Runs of white space become one space, as the page shows them.
std::string collapseWhiteSpace(std::string_view text);

}
