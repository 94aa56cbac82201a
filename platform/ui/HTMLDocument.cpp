/*
 * Builds an owned tree of HTMLNode objects from HTML bytes using libxml2's recovering parser, and
 * offers lookups and serialisation over it. parse copies text, CDATA and elements with their
 * attributes, drops comments, and frees each libxml2 node once it is copied. Element and attribute
 * names are stored lower-cased, and adjacent text merges into one node. Serialisation escapes text
 * and attributes, writes script and style text raw, and gives void elements no end tag.
 */
#include "platform/ui/HTMLDocument.hpp"

#include "platform/core/Xml.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>

#include <algorithm>
#include <cctype>
#include <climits>

namespace plat {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Case is folded byte by byte, so only single-byte letters compare without regard to case.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string lowerCased(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool isVoidElement(std::string_view name)
{
    // Elements on this list are written with no end tag and none of their children.
    static constexpr std::string_view voids[] = { "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
        "param", "source", "track", "wbr" };
    return std::find(std::begin(voids), std::end(voids), name) != std::end(voids);
}

void appendEscaped(std::string& out, std::string_view text, bool inAttribute)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        // In a double-quoted attribute, only & and the quote are escaped; in text, the quote stays
        // literal.
        case '<': out += inAttribute ? "<" : "&lt;"; break;
        case '>': out += inAttribute ? ">" : "&gt;"; break;
        case '"': out += inAttribute ? "&quot;" : "\""; break;
        default: out += c;
        }
    }
}

// Script and style text is written back as it stands, as browsers do.
bool isRawTextElement(std::string_view name) { return name == "script" || name == "style"; }

// Maps a null libxml2 string to an empty one so std::string can be built from any result.
const char* text(const xmlChar* value) { return value ? reinterpret_cast<const char*>(value) : ""; }

}

HTMLNode::HTMLNode(Type type, std::string nameOrText)
    : m_type(type)
{
    // Element names are lower-cased so later name matches can be exact; a document node keeps
    // neither name nor text.
    if (type == Type::Text)
        m_text = std::move(nameOrText);
    else if (type == Type::Element)
        m_name = lowerCased(nameOrText);
}

HTMLNode& HTMLNode::appendChild(std::unique_ptr<HTMLNode> child)
{
    // The parent link does not own; it stays valid while the parent holds the child.
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return *m_children.back();
}

void HTMLNode::appendText(std::string_view text)
{
    // Text appended after text joins it, so "a" then "b" leaves one node, "ab".
    if (!m_children.empty() && m_children.back()->isText())
        m_children.back()->m_text += text;
    else
        appendChild(std::make_unique<HTMLNode>(Type::Text, std::string(text)));
}

std::optional<std::string> HTMLNode::attribute(std::string_view name) const
{
    for (auto& [key, value] : m_attributes)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

void HTMLNode::setAttribute(std::string_view name, std::string value)
{
    for (auto& [key, existing] : m_attributes) {
        if (equalsIgnoringCase(key, name)) {
            // Replacing keeps the attribute's place and its first spelling; a new one is appended
            // lower-cased.
            existing = std::move(value);
            return;
        }
    }
    m_attributes.emplace_back(lowerCased(name), std::move(value));
}

void HTMLNode::removeAttribute(std::string_view name)
{
    // Every case-insensitive match is removed.
    std::erase_if(m_attributes, [&](auto& entry) { return equalsIgnoringCase(entry.first, name); });
}

std::string HTMLNode::textContent() const
{
    if (isText())
        return m_text;
    std::string result;
    for (auto& child : m_children)
        result += child->textContent();
    return result;
}

std::string HTMLNode::innerHTML() const
{
    std::string out;
    for (auto& child : m_children) {
        // Text inside script or style is written unescaped.
        if (child->isText() && isRawTextElement(m_name))
            out += child->m_text;
        else
            child->writeMarkup(out);
    }
    return out;
}

std::string HTMLNode::outerHTML() const
{
    std::string out;
    writeMarkup(out);
    return out;
}

void HTMLNode::writeMarkup(std::string& out) const
{
    switch (m_type) {
    case Type::Text:
        appendEscaped(out, m_text, false);
        return;
    case Type::Document:
        out += innerHTML();
        return;
    case Type::Element:
        out += '<';
        out += m_name;
        for (auto& [key, value] : m_attributes) {
            out += ' ';
            out += key;
            out += "=\"";
            appendEscaped(out, value, true);
            out += '"';
        }
        out += '>';
        // Any children of a void element are dropped from the markup.
        if (isVoidElement(m_name))
            return;
        out += innerHTML();
        out += "</";
        out += m_name;
        out += '>';
        return;
    }
}

HTMLNode* HTMLNode::ancestorNamed(std::string_view name) const
{
    for (HTMLNode* node = m_parent; node; node = node->m_parent)
        if (node->isElement() && node->m_name == name)
            return node;
    return nullptr;
}

std::vector<HTMLNode*> HTMLNode::descendantsNamed(std::string_view name) const
{
    // "*" matches every element. Results come in page order, a parent before its children.
    std::string wanted = lowerCased(name);
    std::vector<HTMLNode*> found;
    auto visit = [&](auto& self, const HTMLNode& node) -> void {
        for (auto& child : node.m_children) {
            if (!child->isElement())
                continue;
            if (wanted == "*" || child->m_name == wanted)
                found.push_back(child.get());
            self(self, *child);
        }
    };
    visit(visit, *this);
    return found;
}

HTMLDocument::HTMLDocument()
    : m_root(HTMLNode::Type::Document, {})
{
}

std::shared_ptr<HTMLDocument> HTMLDocument::parse(std::string_view bytes, const std::optional<std::string>& encoding)
{
    // Parse failure still returns a document, with an empty root.
    std::shared_ptr<HTMLDocument> document(new HTMLDocument);
    // Recover from bad markup, never fetch over the network, and report no errors or warnings.
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    XmlDocumentPointer owned = parseHTMLBytes(bytes, encoding, options);
    htmlDocPtr parsed = owned.get();
    if (!parsed)
        return document;

    // Walked with a stack of our own: libxml2 keeps any nesting a page has.
    // Each of libxml2's nodes is freed once it is copied (an element once
    // its children are), so a large page is never held twice over.
    struct Frame {
        xmlNodePtr next;
        HTMLNode* target;
        int depth;
        xmlNodePtr done; // freed when its children are
    };
    auto release = [](xmlNodePtr node) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    };
    // The root frame has nothing to release; the document itself belongs to owned.
    std::vector<Frame> stack { { parsed->children, &document->m_root, 0, nullptr } };
    while (!stack.empty()) {
        Frame& frame = stack.back();
        xmlNodePtr node = frame.next;
        if (!node) {
            xmlNodePtr done = frame.done;
            stack.pop_back();
            if (done)
                release(done);
            continue;
        }
        // Everything needed from the frame is read before any push, because growing the stack can
        // move the frame this reference points to.
        frame.next = node->next;
        HTMLNode* target = frame.target;
        int depth = frame.depth;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            target->appendText(text(node->content));
            release(node);
        } else if (node->type == XML_ELEMENT_NODE) {
            auto made = std::make_unique<HTMLNode>(HTMLNode::Type::Element, text(node->name));
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
                // The value is joined from the attribute's child nodes with entities substituted,
                // then freed once copied.
                xmlChar* value = xmlNodeListGetString(parsed, attribute->children, 1);
                made->setAttribute(text(attribute->name), text(value));
                xmlFree(value);
            }
            HTMLNode& element = target->appendChild(std::move(made));
            // Past kMaximumDepth, children go to the current parent, so they become siblings of
            // their element and the tree depth stops growing.
            if (depth < kMaximumDepth)
                stack.push_back({ node->children, &element, depth + 1, node });
            else
                stack.push_back({ node->children, target, depth, node });
        } else if (node->type == XML_COMMENT_NODE) {
            // Comments are dropped.
            release(node);
        }
    }
    return document;
}

HTMLNode* HTMLDocument::documentElement() const
{
    for (auto& child : m_root.children())
        if (child->isElement())
            return child.get();
    return nullptr;
}

// The first element with this name in page order; the search stops there,
// so it costs little however large the page.
HTMLNode* HTMLDocument::firstElementNamed(std::string_view name) const
{
    // Pre-order walk with a stack of (node, next child index). The match is exact, so a lower-case
    // name is needed to find anything.
    std::vector<std::pair<const HTMLNode*, std::size_t>> stack { { &m_root, 0 } };
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        // Every child of this node has been visited.
        if (next == node->children().size()) {
            stack.pop_back();
            continue;
        }
        HTMLNode* child = node->children()[next++].get();
        if (!child->isElement())
            continue;
        if (child->name() == name)
            return child;
        stack.emplace_back(child, 0);
    }
    return nullptr;
}

HTMLNode* HTMLDocument::body() const
{
    return firstElementNamed("body");
}

HTMLNode* HTMLDocument::head() const
{
    return firstElementNamed("head");
}

std::string HTMLDocument::title() const
{
    // Uses the first title anywhere in the page, not only in head.
    auto titles = m_root.descendantsNamed("title");
    if (titles.empty())
        return {};
    auto collapsed = collapseWhiteSpace(titles.front()->textContent());
    // After collapsing there is at most one space at each end, so one erase trims fully; "  My\n
    // Page " becomes " My Page ", then "My Page".
    if (!collapsed.empty() && collapsed.front() == ' ')
        collapsed.erase(0, 1);
    if (!collapsed.empty() && collapsed.back() == ' ')
        collapsed.pop_back();
    return collapsed;
}

HTMLNode* HTMLDocument::elementById(std::string_view id) const
{
    // An element without an id yields nullopt, which never equals id.
    for (HTMLNode* element : m_root.descendantsNamed("*"))
        if (element->attribute("id") == id)
            return element;
    return nullptr;
}

std::string collapseWhiteSpace(std::string_view text)
{
    std::string result;
    bool inSpace = false;
    for (char c : text) {
        // Any run of these characters becomes one space; a leading or trailing run is kept as a
        // single space.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            if (!inSpace)
                result += ' ';
            inSpace = true;
        } else {
            result += c;
            inSpace = false;
        }
    }
    return result;
}

}
