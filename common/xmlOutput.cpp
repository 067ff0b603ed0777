/*
 * Writes XML results fragment by fragment to the current target: an open file stream, a detail
 * callback, or both. Each opening function builds its start tag and text in one shared buffer,
 * sends it and returns an XmlElement holding the name, from which XmlClose later makes the end
 * tag. Without a target nothing is built, yet the element is still returned, so callers need no
 * check of their own. Target and buffer are globals used without a lock, so writers must not run
 * at the same time.
 */
#include "common/xmlOutput.h"

#include <exception>

#include "api/zeq.h"
#include "common/helpers.h"

namespace Tolvarin::Common {

// Stream and callback are borrowed: nothing here deletes them, so they must live for as long as
// they are the current target.
std::ofstream* g_xmlStream = nullptr;
ZEQ_ResultsDetailCallbackBase* g_xmlDetailCallback = nullptr;
uint32_t g_xmlSetId = 0;

namespace {

void MakeCurrent(const XmlTarget& target) noexcept
{
    g_xmlStream = target.stream;
    g_xmlDetailCallback = target.detail;
    g_xmlSetId = target.setId;
}

} // namespace

XmlTarget CurrentXmlTarget() noexcept
{
    return XmlTarget{g_xmlStream, g_xmlDetailCallback, g_xmlSetId};
}

// The former target is saved in the initialiser list, before the body replaces it. Scopes can
// therefore nest, as long as they end in the reverse order of their start.
XmlTargetScope::XmlTargetScope(const XmlTarget& target) noexcept : m_previous(CurrentXmlTarget())
{
    MakeCurrent(target);
}

XmlTargetScope::~XmlTargetScope()
{
    MakeCurrent(m_previous);
}

// A scope that is still alive puts its saved target back when it ends, whatever was cleared in
// between.
void ClearXmlTarget() noexcept
{
    MakeCurrent(XmlTarget());
}

namespace {

// The fragment being built, kept for the life of the library so writing allocates only while it
// grows. Not a static object: result files are still closed while the library unloads, so the
// unload guard frees it last (ReleaseXmlBuffer).
std::string* g_buffer = nullptr;

// Also makes a new buffer when something is written after ReleaseXmlBuffer, which then needs
// another release.
std::string& Buffer()
{
    if (g_buffer == nullptr) {
        g_buffer = new std::string();
    }
    return *g_buffer;
}

// A stream that is set but closed does not count; a callback is enough by itself.
bool HasTarget()
{
    return (g_xmlStream != nullptr && g_xmlStream->is_open()) || g_xmlDetailCallback != nullptr;
}

// Starts a fragment: empties the buffer and returns it.
std::string& StartFragment()
{
    std::string& buffer = Buffer();
    // There is only one buffer, so a fragment has to be sent before the next one is started.
    buffer.clear();
    return buffer;
}

// Sends the built fragment to the stream, then to the detail callback, whose result is ignored.
void SendFragment()
{
    const std::string& buffer = Buffer();
    if (g_xmlStream != nullptr && g_xmlStream->is_open()) {
        g_xmlStream->write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    }
    if (g_xmlDetailCallback != nullptr) {
        // The pointer leads into the shared buffer, which the next fragment overwrites, so a
        // callback that wants to keep the text must copy it.
        g_xmlDetailCallback->Invoke(g_xmlSetId, buffer.c_str());
    }
}

// Replaces, from position from on, each byte that XML 1.0 allows in no form (the control
// characters but tab, line feed and carriage return; not even as a character reference) by "?".
void ReplaceControls(std::string& out, size_t from)
{
    // One byte replaces one byte, so the length stays the same; starting at from leaves the markup
    // before it alone.
    for (size_t i = from; i < out.size(); ++i) {
        if (IsXmlControl(out[i])) {
            out[i] = '?';
        }
    }
}

void AppendAttribute(std::string& out, const XmlAttribute& attribute)
{
    out += attribute.first;
    out += "=\"";
    // Inside double quotes only these three characters need escaping; an apostrophe or a
    // greater-than sign may stand as it is.
    for (const char c : attribute.second) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += IsXmlControl(c) ? '?' : c;
            break;
        }
    }
    out += '"';
}

// "<name" and one attribute, then ">".
void AppendStartWithAttribute(std::string& out, const std::string& name, const XmlAttribute& attribute)
{
    out += '<';
    out += name;
    out += ' ';
    AppendAttribute(out, attribute);
    out += '>';
}

void AppendStart(std::string& out, const std::string& name)
{
    out += '<';
    out += name;
    out += '>';
}

void AppendCdataIfAny(std::string& out, const std::string& text)
{
    // An element without text gets no empty CDATA section.
    if (!text.empty()) {
        AppendXmlCdata(out, text);
    }
}

} // namespace

bool XmlHasTarget()
{
    return HasTarget();
}

void AppendXmlCdata(std::string& out, const std::string& text)
{
    out += "<![CDATA[";
    const size_t from = out.size();
    size_t start = 0;
    // A CDATA section ends at the first "]]>", so each one in the text is divided between two
    // sections. For "a]]>b" the match is at 1: "a]]" goes into the first section, start becomes 3,
    // and ">b" goes into the second.
    for (size_t end = text.find("]]>"); end != std::string::npos; end = text.find("]]>", start)) {
        out.append(text, start, end + 2 - start);
        out += "]]><![CDATA[";
        start = end + 2;
    }
    out.append(text, start, std::string::npos);
    // Runs after the splitting, which it cannot upset: a "?" never completes an end mark.
    ReplaceControls(out, from);
    out += "]]>";
}

XmlElement::XmlElement(std::string name)
    : m_name(std::move(name)), m_open(true), m_uncaughtAtOpen(std::uncaught_exceptions())
{
}

XmlElement::XmlElement(XmlElement&& other) noexcept
    : m_name(std::move(other.m_name)), m_open(other.m_open), m_uncaughtAtOpen(other.m_uncaughtAtOpen)
{
    // Only one of the two objects may write the end tag, so the source gives up its claim.
    other.m_open = false;
}

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept
{
    // Without this test a self-assignment would mark the element as closed. Close an open element
    // before assigning over it, since its name is replaced without an end tag being written.
    if (this != &other) {
        m_name = std::move(other.m_name);
        m_open = other.m_open;
        m_uncaughtAtOpen = other.m_uncaughtAtOpen;
        other.m_open = false;
    }
    return *this;
}

XmlElement::~XmlElement()
{
    // Writes the end tag only when an exception raised since the opening is unwinding the stack;
    // on the normal path the caller closes the element. Comparing counts matters when the element
    // is opened during another unwinding: with 1 at the opening, 1 means a normal exit and 2 a new
    // exception.
    if (!m_open || std::uncaught_exceptions() <= m_uncaughtAtOpen) {
        return;
    }
    try {
        // An exception leaving a destructor would end the program, hence the catch-all around this
        // call.
        XmlClose(*this);
    } catch (...) {
        // The error already in flight is the one to report.
    }
}

XmlElement XmlOpen(const std::string& name, const std::string& text, bool cdata)
{
    if (HasTarget()) {
        std::string& out = StartFragment();
        AppendStart(out, name);
        if (cdata) {
            AppendCdataIfAny(out, text);
        } else {
            const size_t from = out.size();
            // Without cdata the text goes out unescaped, so the caller must pass text in which
            // ampersands and less-than signs are already valid XML.
            out += text;
            ReplaceControls(out, from);
        }
        SendFragment();
    }
    return XmlElement(name);
}

XmlElement XmlOpenInt(const std::string& name, int64_t value)
{
    if (HasTarget()) {
        std::string& out = StartFragment();
        AppendStart(out, name);
        out += ToString(value);
        SendFragment();
    }
    return XmlElement(name);
}

XmlElement XmlOpenDouble(const std::string& name, double value)
{
    if (HasTarget()) {
        std::string& out = StartFragment();
        AppendStart(out, name);
        AppendFixed(out, value, 6);
        SendFragment();
    }
    return XmlElement(name);
}

XmlElement XmlOpenWithAttribute(const std::string& name, const XmlAttribute& attribute,
                                const std::string& text)
{
    if (HasTarget()) {
        std::string& out = StartFragment();
        AppendStartWithAttribute(out, name, attribute);
        AppendCdataIfAny(out, text);
        SendFragment();
    }
    return XmlElement(name);
}

XmlElement XmlOpenWithAttributes(const std::string& name, const std::vector<XmlAttribute>& attributes,
                                 const std::string& text)
{
    if (HasTarget()) {
        std::string& out = StartFragment();
        out += '<';
        out += name;
        // With an empty list this space remains before the closing bracket, which XML allows.
        out += ' ';
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (i != 0) {
                out += ' ';
            }
            AppendAttribute(out, attributes[i]);
        }
        out += '>';
        AppendCdataIfAny(out, text);
        SendFragment();
    }
    return XmlElement(name);
}

XmlElement XmlOpenWithAttributeDouble(const std::string& name, const XmlAttribute& attribute,
                                      double value)
{
    if (HasTarget()) {
        std::string& out = StartFragment();
        AppendStartWithAttribute(out, name, attribute);
        AppendFixed(out, value, 6);
        SendFragment();
    }
    return XmlElement(name);
}

// Neither the name nor the nesting is checked. The end tag goes to the target current now, so
// close an element under the target it was opened with.
void XmlClose(const std::string& name)
{
    if (HasTarget()) {
        std::string& out = StartFragment();
        out += "</";
        out += name;
        out += '>';
        SendFragment();
    }
}

void XmlClose(XmlElement& element)
{
    if (element.m_open) {
        // Cleared before writing, so that neither a second call nor the destructor after a failed
        // write sends the end tag again.
        element.m_open = false;
        XmlClose(element.m_name);
    }
}

void ReleaseXmlBuffer()
{
    delete g_buffer;
    // Resetting the pointer makes a repeated release harmless and lets Buffer start afresh.
    g_buffer = nullptr;
}

} // namespace Tolvarin::Common
