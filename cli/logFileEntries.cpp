/*
 * Reads back what one library call appended to the XML log file, by plain text search instead of
 * an XML parser. Mark runs before the call and keeps the byte position where new entries will
 * begin; ReadNew runs after it, reads from there to the end and hands over the entries. ReadNew
 * does not move the mark, so a second one without a new Mark delivers the same entries again.
 */
#include "logFileEntries.h"

#include <fstream>
#include <iterator>

#include "console.h"

namespace ZeqTool {

namespace {

const std::string kClose = "</Log>";
const std::string kEntryStart = "<Entry type=\"";
const std::string kCodeStart = "<Code>";
const std::string kMessageStart = "</Code><Message><![CDATA[";
const std::string kEntryEnd = "]]></Message></Entry>";
// Where the library split a "]]>" of a message between two CDATA sections.
const std::string kCdataSplice = "]]><![CDATA[";

uint32_t SeverityOf(const std::string& type)
{
    if (type == "WRN") {
        return SeverityWarning;
    }
    if (type == "ERR") {
        return SeverityError;
    }
    // Any other type counts as a note.
    return SeverityNote;
}

} // namespace

void LogFileEntries::Mark()
{
    std::ifstream in(m_path, std::ios::binary | std::ios::ate);
    if (!in) {
        // With no file yet, everything found in it later is new.
        m_offset = 0;
        return;
    }
    const std::streamoff size = in.tellg();
    m_offset = size > 0 ? static_cast<uint64_t>(size) : 0;
    // The next entry takes the place of the closing tag: a file of 100 bytes that ends in "</Log>"
    // gives the offset 94.
    if (m_offset >= kClose.size()) {
        std::string tail(kClose.size(), '\0');
        in.seekg(static_cast<std::streamoff>(m_offset - kClose.size()));
        if (in.read(&tail[0], static_cast<std::streamsize>(tail.size())) && tail == kClose) {
            m_offset -= kClose.size();
        }
    }
}

void LogFileEntries::ReadNew(const Receiver& receiver) const
{
    std::ifstream in(m_path, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(m_offset))) {
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The message ends at the first kEntryEnd: a "]]>" inside it is always split.
    for (size_t at = text.find(kEntryStart); at != std::string::npos; at = text.find(kEntryStart, at)) {
        const size_t typeStart = at + kEntryStart.size();
        const size_t typeEnd = text.find('"', typeStart);
        const size_t code = text.find(kCodeStart, typeStart);
        const size_t message = text.find(kMessageStart, typeStart);
        const size_t end = text.find(kEntryEnd, typeStart);
        if (typeEnd == std::string::npos || code == std::string::npos || message == std::string::npos ||
            end == std::string::npos || !(typeEnd < code && code < message && message < end)) {
            // An incomplete entry ends the reading; the ones before it have already been
            // delivered.
            return;
        }
        const std::string digits = text.substr(code + kCodeStart.size(), message - code - kCodeStart.size());
        // Leading zeros do no harm: "004" gives 4.
        uint32_t value = 0;
        for (const char c : digits) {
            if (c >= '0' && c <= '9') {
                value = value * 10 + static_cast<uint32_t>(c - '0');
            }
        }
        std::string body = text.substr(message + kMessageStart.size(), end - message - kMessageStart.size());
        for (size_t splice = body.find(kCdataSplice); splice != std::string::npos;
             splice = body.find(kCdataSplice, splice)) {
            // Joins the message again: "a]]]]><![CDATA[>b" becomes "a]]>b".
            body.erase(splice, kCdataSplice.size());
        }
        receiver(SeverityOf(text.substr(typeStart, typeEnd - typeStart)), value, body);
        // Going on after the whole entry keeps an entry start quoted inside a message from being
        // read as an entry.
        at = end + kEntryEnd.size();
    }
}

} // namespace ZeqTool
