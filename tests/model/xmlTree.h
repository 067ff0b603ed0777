#ifndef TOLVARIN_TESTS_MODEL_XMLTREE_H
#define TOLVARIN_TESTS_MODEL_XMLTREE_H

// A strict reader of the XML that the library writes, for tests: it refuses what is not well formed
// (unbalanced or mismatched tags, bad names, a bare "<" or "&" or a "]]>" in text, a duplicate or
// unquoted attribute, more than one document element) and gives the element tree, with entities and
// CDATA sections decoded. Also the detail callback that collects the fragments while it is the
// current XML target.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/zeq.h"
#include "common/xmlOutput.h"

namespace Tolvarin::Calc::Testing {

// One element of a parsed document: its name, attributes in document order, children and text.
struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;
    // Character data and CDATA sections, decoded and joined.
    std::string text;

    std::vector<std::string> ChildNames() const
    {
        std::vector<std::string> names;
        for (const XmlNode& child : children) {
            names.push_back(child.name);
        }
        return names;
    }

    // The n-th child of the name; a test failure and an empty node when there is none.
    const XmlNode& Child(const std::string& childName, size_t n = 0) const
    {
        for (const XmlNode& child : children) {
            if (child.name == childName && n-- == 0) {
                return child;
            }
        }
        ADD_FAILURE() << "no element " << childName << " in " << name;
        static const XmlNode none;
        return none;
    }

    // Every child of the name, in order.
    std::vector<const XmlNode*> All(const std::string& childName) const
    {
        std::vector<const XmlNode*> found;
        for (const XmlNode& child : children) {
            if (child.name == childName) {
                found.push_back(&child);
            }
        }
        return found;
    }

    // The attribute's value; a test failure and empty when there is none.
    std::string Attribute(const std::string& attributeName) const
    {
        for (const auto& [key, value] : attributes) {
            if (key == attributeName) {
                return value;
            }
        }
        ADD_FAILURE() << "no attribute " << attributeName << " on " << name;
        return std::string();
    }

    // (name, text) of every child, in order.
    std::vector<std::pair<std::string, std::string>> Leaves() const
    {
        std::vector<std::pair<std::string, std::string>> leaves;
        for (const XmlNode& child : children) {
            leaves.emplace_back(child.name, child.text);
        }
        return leaves;
    }
};

// A recursive-descent reader over one document text.
class XmlParser {
public:
    // The document element of the text; std::runtime_error naming the offset when the text is not a
    // well-formed document.
    static XmlNode Parse(const std::string& text)
    {
        XmlParser parser(text);
        XmlNode root;
        parser.Element(root);
        if (parser.m_at != text.size()) {
            parser.Fail("text after the document element");
        }
        return root;
    }

private:
    explicit XmlParser(const std::string& text) : m_text(text) {}

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error(what + " at offset " + std::to_string(m_at) + ": " + m_text.substr(m_at, 40));
    }

    bool StartsWith(const char* prefix) const { return m_text.compare(m_at, std::string(prefix).size(), prefix) == 0; }

    static bool IsNameStart(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }
    static bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    std::string Name()
    {
        if (m_at >= m_text.size() || !IsNameStart(m_text[m_at])) {
            Fail("name expected");
        }
        const size_t begin = m_at;
        while (m_at < m_text.size() && IsNameChar(m_text[m_at])) {
            ++m_at;
        }
        return m_text.substr(begin, m_at - begin);
    }

    void Spaces()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' ||
                                        m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    // An entity reference at "&", appended decoded.
    void Entity(std::string& out)
    {
        static const std::pair<const char*, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& [entity, character] : entities) {
            if (StartsWith(entity)) {
                out += character;
                m_at += std::string(entity).size();
                return;
            }
        }
        Fail("unknown entity");
    }

    void Element(XmlNode& node)
    {
        if (!StartsWith("<")) {
            Fail("start tag expected");
        }
        ++m_at;
        node.name = Name();
        for (;;) {
            const size_t before = m_at;
            Spaces();
            if (StartsWith("/>")) {
                m_at += 2;
                return;
            }
            if (StartsWith(">")) {
                ++m_at;
                break;
            }
            if (m_at == before) {
                Fail("space expected before an attribute");
            }
            Attribute(node);
        }
        Content(node);
        if (!StartsWith("</")) {
            Fail("end tag expected");
        }
        m_at += 2;
        if (Name() != node.name) {
            Fail("end tag does not match " + node.name);
        }
        Spaces();
        if (!StartsWith(">")) {
            Fail("> expected");
        }
        ++m_at;
    }

    void Attribute(XmlNode& node)
    {
        const std::string name = Name();
        for (const auto& attribute : node.attributes) {
            if (attribute.first == name) {
                Fail("duplicate attribute " + name);
            }
        }
        Spaces();
        if (!StartsWith("=")) {
            Fail("= expected");
        }
        ++m_at;
        Spaces();
        if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\'')) {
            Fail("quoted attribute value expected");
        }
        const char quote = m_text[m_at++];
        std::string value;
        while (m_at < m_text.size() && m_text[m_at] != quote) {
            if (m_text[m_at] == '<') {
                Fail("< in an attribute value");
            }
            if (m_text[m_at] == '&') {
                Entity(value);
            } else {
                value += m_text[m_at++];
            }
        }
        if (m_at >= m_text.size()) {
            Fail("attribute value not closed");
        }
        ++m_at;
        node.attributes.emplace_back(name, value);
    }

    void Content(XmlNode& node)
    {
        while (m_at < m_text.size()) {
            if (StartsWith("<![CDATA[")) {
                m_at += 9;
                const size_t end = m_text.find("]]>", m_at);
                if (end == std::string::npos) {
                    Fail("CDATA section not closed");
                }
                node.text += m_text.substr(m_at, end - m_at);
                m_at = end + 3;
            } else if (StartsWith("</")) {
                return;
            } else if (StartsWith("<")) {
                node.children.emplace_back();
                Element(node.children.back());
            } else if (StartsWith("&")) {
                Entity(node.text);
            } else if (StartsWith("]]>")) {
                Fail("]]> in text");
            } else {
                node.text += m_text[m_at++];
            }
        }
        Fail("element " + node.name + " not closed");
    }

    const std::string& m_text;
    size_t m_at = 0;
};

// Collects the XML fragments sent to the detail callback while it is the current target.
class XmlCapture : public ZEQ_ResultsDetailCallbackBase {
public:
    XmlCapture() : m_target(Common::XmlTarget{Common::g_xmlStream, this, 1}) {}
    XmlCapture(const XmlCapture&) = delete;
    XmlCapture& operator=(const XmlCapture&) = delete;

    int32_t Invoke(uint32_t, const char* xml) override
    {
        text += xml;
        return 0;
    }

    // The fragments as a document; a test failure and an empty node when it is not well formed.
    XmlNode Document() const
    {
        try {
            return XmlParser::Parse(text);
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << "not well formed: " << error.what() << "\n" << text;
            return XmlNode();
        }
    }

    std::string text;

private:
    const Common::XmlTargetScope m_target;
};

} // namespace Tolvarin::Calc::Testing

#endif
