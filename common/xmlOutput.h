#ifndef TOLVARIN_COMMON_XMLOUTPUT_H
#define TOLVARIN_COMMON_XMLOUTPUT_H

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

class ZEQ_ResultsDetailCallbackBase;

namespace Tolvarin::Common {

// The current XML target, process-wide and empty at load: g_xmlStream receives fragments while it
// is set and open; g_xmlDetailCallback receives them, with g_xmlSetId, while it is set. A fragment
// goes first to the stream, then to the callback. The writers below only read it; it is set only
// through an XmlTargetScope (and emptied by ClearXmlTarget).
extern std::ofstream* g_xmlStream;
extern ZEQ_ResultsDetailCallbackBase* g_xmlDetailCallback;
extern uint32_t g_xmlSetId;

// The three parts of the current XML target together; null and 0 for none.
struct XmlTarget {
    std::ofstream* stream = nullptr;
    ZEQ_ResultsDetailCallbackBase* detail = nullptr;
    uint32_t setId = 0;
};

// The target current now.
XmlTarget CurrentXmlTarget() noexcept;

// Makes a target current while it lives and puts back the one it found when it ends, on every way
// out, errors included. Its users (a margin run's account group, the result files' headers and
// closing tags, a position set's detail document, a generation's option dump) each hold one while
// they write, so no target outlives the writing, and the stream or callback it names, as long as
// the scopes end before the objects they name go. Scopes nest: an inner one restores the outer's.
class XmlTargetScope {
public:
    explicit XmlTargetScope(const XmlTarget& target) noexcept;
    ~XmlTargetScope();
    XmlTargetScope(const XmlTargetScope&) = delete;
    XmlTargetScope& operator=(const XmlTargetScope&) = delete;

private:
    XmlTarget m_previous;
};

// Process reset and library unload, when no scope is open: no target.
void ClearXmlTarget() noexcept;

// Whether a fragment written now would reach a target: the stream set and open, or the callback set.
bool XmlHasTarget();

// An attribute: name and value.
using XmlAttribute = std::pair<std::string, std::string>;

// An element opened by one of the writers below: its name, to be passed to XmlClose. An element
// that is still open when it goes out of scope because an error is passing through is closed
// then, so a document stays well formed after a failed run; otherwise only XmlClose closes it.
class XmlElement {
public:
    // An element whose start tag has just been written.
    explicit XmlElement(std::string name);
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;
    XmlElement(XmlElement&& other) noexcept;
    XmlElement& operator=(XmlElement&& other) noexcept;
    ~XmlElement();

    const std::string& Name() const { return m_name; }
    operator const std::string&() const { return m_name; }

    // Whether XmlClose has not yet been called on it.
    bool IsOpen() const { return m_open; }

private:
    friend void XmlClose(XmlElement& element);

    std::string m_name;
    bool m_open;
    int m_uncaughtAtOpen;  // errors already in flight when the element was opened
};

// Whether XML 1.0 allows the byte in no form: a control character other than tab, line feed and
// carriage return. Bytes from 0x80 belong to characters of the text's own encoding and are kept.
inline bool IsXmlControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Appends the text as a CDATA section: a "]]>" inside it ends one section after its "]]" and
// starts the next before its ">", so a reader sees the text unchanged, and each control
// character that XML 1.0 allows in no form becomes "?". Every XML the library writes (result
// files, detail documents, the option dump, the log file) carries outside text this way.
void AppendXmlCdata(std::string& out, const std::string& text);

// The writers send one fragment each and nothing else: no declaration, line breaks or
// indentation. With no target set they build nothing and only return the element. Doubles are
// written in fixed notation with six decimals (1.5 as 1.500000), integers in decimal. Text in a
// CDATA section is written by AppendXmlCdata; attribute values have "&", "<" and '"' escaped;
// in attribute values and plain text each control character that XML 1.0 allows in no form
// becomes "?"; names are unchanged.

// "<name>", then the text when not empty: in a CDATA section when cdata is set, else unchanged.
XmlElement XmlOpen(const std::string& name, const std::string& text, bool cdata);
// "<name>" and the value.
XmlElement XmlOpenInt(const std::string& name, int64_t value);
XmlElement XmlOpenDouble(const std::string& name, double value);
// "<name attribute="value">", then the text in a CDATA section when not empty.
XmlElement XmlOpenWithAttribute(const std::string& name, const XmlAttribute& attribute,
                                const std::string& text);
// "<name" and " attribute="value"" for each attribute in order ("<name >" for none), ">", then
// the text in a CDATA section when not empty.
XmlElement XmlOpenWithAttributes(const std::string& name, const std::vector<XmlAttribute>& attributes,
                                 const std::string& text);
// "<name attribute="value">" and the number.
XmlElement XmlOpenWithAttributeDouble(const std::string& name, const XmlAttribute& attribute,
                                      double value);

// "</name>".
void XmlClose(const std::string& name);
// "</name>" for an element that is still open; marks it closed.
void XmlClose(XmlElement& element);

// Library unload, after the result files are closed: frees the fragment buffer, which otherwise
// lives for the whole process. A later fragment makes a new buffer.
void ReleaseXmlBuffer();

} // namespace Tolvarin::Common

#endif
