/*
 * Gives fuzz targets their common ground: a scratch folder, file helpers, and checks that abort
 * the process with a report when the library breaks a rule. An input starts with Begin, which
 * resets the library and opens a new log. After a library call, CheckResult reads the log back
 * through LogEntries and holds the result against the entries and the message table. How far the
 * log has been read is kept in one static cache, which ties LogEntries to the log that Begin
 * opened. The small XML parser here serves both that log and the result files, and some checks run
 * only when an environment variable names them.
 */
#include "fuzz/fuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "api/processState.h"
#include "api/zeq.h"
#include "common/resourceHandler.h"

namespace ZeqFuzz {

namespace fs = std::filesystem;

// Aborts instead of returning an error, because a fuzzing engine takes the abort signal as a crash
// and keeps the input. The flush comes first since abort does not promise one.
void Fail(const char* check, const std::string& detail)
{
    std::fprintf(stderr, "\n==== zeq fuzz check failed: %s\n%s\n", check, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// Compares whole names between commas: "finite,xml-control" turns on those two, and "all" turns on
// each check asked for. A blank after a comma becomes part of the name, so it would no longer
// match. Without the variable nothing is enabled.
bool Enabled(const char* check)
{
    const char* list = std::getenv("ZEQ_FUZZ_CHECKS");
    if (list == nullptr) {
        return false;
    }
    std::stringstream names(list);
    std::string name;
    while (std::getline(names, name, ',')) {
        if (name == "all" || name == check) {
            return true;
        }
    }
    return false;
}

namespace {

struct ScratchFolder {
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zeqFuzzXXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
        // copy with its own terminator.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) {
            Fail("mkdtemp", pattern);
        }
        path = buffer.data();
    }
    // Runs at a normal end of the process. After Fail it does not, since abort skips the
    // destructors of static objects, so the files of a failed check stay on disk.
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

const std::string& Scratch()
{
    // Made on the first call and shared by the whole process, so every path built from it lies in
    // the same folder.
    static ScratchFolder folder;
    return folder.path;
}

std::string Path(const std::string& name)
{
    return Scratch() + "/" + name;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // One test covers the open as well: a stream that failed to open stays failed through the
    // write.
    if (!out) {
        Fail("write", path);
    }
}

void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A file that is missing or cannot be opened reads as an empty string, so callers who must tell
// the two apart need Exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ignored;
    return fs::exists(path, ignored);
}

void Remove(const std::string& path)
{
    // Removing a file that is not there is no failure, which lets Begin call this before any log
    // exists.
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Keys are paths relative to the folder, so that two runs written to different folders can be
// compared name by name. A folder that cannot be opened gives an empty map, and empty subfolders
// leave no trace.
std::map<std::string, std::string> ReadFolder(const std::string& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, ignored)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path().string());
        }
    }
    return files;
}

void FreshFolder(const std::string& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
    // Unlike the removal above, a failure here throws, so a caller does not go on without its
    // folder.
    fs::create_directories(path);
}

// ---- The log ----

namespace {

std::string LogPath()
{
    return Path("log.xml");
}

// What has been read of the log file of the running input.
struct LogCache {
    // The two fields move together: read holds exactly the first end bytes of the log, and the
    // next entries are expected from there.
    size_t end = 5;  // after "<Log>"
    std::string read = "<Log>";
    std::vector<LogEntry> entries;
};

LogCache& Cache()
{
    static LogCache cache;
    return cache;
}

// One element of a parsed document.
struct Node {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;  // character data and CDATA, joined
    std::vector<Node> children;
};

// A strict recursive descent parser for the part of XML the checks need. All methods share the
// position m_at, and each reports failure by returning false with a reason in why. Document types
// are refused, as are comments outside the root and processing instructions after the declaration.
// The text is held by reference, so it must outlive the parser.
class XmlParser {
public:
    XmlParser(const std::string& text, bool controls) : m_text(text), m_controls(controls) {}

    bool Parse(Node& root, std::string& why)
    {
        if (!CheckCharacters(why)) {
            return false;
        }
        SkipSpace();
        // The declaration is skipped up to its end mark without a look at its version or encoding.
        if (m_text.compare(m_at, 5, "<?xml") == 0) {
            const size_t end = m_text.find("?>", m_at);
            if (end == std::string::npos) {
                return Error("unterminated declaration", why);
            }
            m_at = end + 2;
        }
        SkipSpace();
        if (!Element(root, why, 0)) {
            return false;
        }
        SkipSpace();
        // Only white space may follow the root, so a second root or trailing rubbish is an error.
        if (m_at != m_text.size()) {
            return Error("content after the root element", why);
        }
        return true;
    }

    // A run of elements with white space around them, as the entries of a log.
    bool ParseSequence(std::vector<Node>& nodes, std::string& why)
    {
        if (!CheckCharacters(why)) {
            return false;
        }
        // Skipping space before each test lets trailing white space end the loop; an empty text
        // gives no nodes and succeeds. On failure the last node may be half filled.
        for (SkipSpace(); m_at < m_text.size(); SkipSpace()) {
            nodes.emplace_back();
            if (!Element(nodes.back(), why, 0)) {
                return false;
            }
        }
        return true;
    }

private:
    // Returns false in every case, so that callers can report and leave in one statement.
    bool Error(const std::string& what, std::string& why) const
    {
        why = what + " at byte " + std::to_string(m_at);
        return false;
    }

    bool CheckCharacters(std::string& why)
    {
        // With the check off, raw control characters pass as ordinary text instead of failing the
        // document.
        if (!m_controls) {
            return true;
        }
        for (size_t i = 0; i < m_text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(m_text[i]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                // Moves the position so that the message names the offending byte; on success m_at
                // is left at the start for the parse.
                m_at = i;
                return Error("control character " + std::to_string(c), why);
            }
        }
        return true;
    }

    void SkipSpace()
    {
        // strchr also finds the terminating zero of its own list, so without the last test a zero
        // byte in the text would be skipped as white space.
        while (m_at < m_text.size() && std::strchr(" \t\r\n", m_text[m_at]) != nullptr && m_text[m_at] != '\0') {
            ++m_at;
        }
    }

    // The cast matters: isalpha is undefined for negative values, which bytes from 0x80 up can be
    // in a plain char.
    static bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
    static bool NameChar(char c)
    {
        return NameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    }

    bool Name(std::string& name, std::string& why)
    {
        if (m_at >= m_text.size() || !NameStart(m_text[m_at])) {
            return Error("name expected", why);
        }
        const size_t start = m_at;
        while (m_at < m_text.size() && NameChar(m_text[m_at])) {
            ++m_at;
        }
        name = m_text.substr(start, m_at - start);
        return true;
    }

    // A reference after its "&", appended as the character it stands for (ASCII only).
    bool Reference(std::string& out, std::string& why)
    {
        const size_t end = m_text.find(';', m_at);
        // Ten characters are enough for "#x10FFFF", which has eight. The limit also leaves at most
        // nine decimal or eight hexadecimal digits, so the conversion below cannot overflow.
        if (end == std::string::npos || end - m_at > 10) {
            return Error("bad reference", why);
        }
        const std::string name = m_text.substr(m_at, end - m_at);
        static const std::map<std::string, char> named = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto found = named.find(name);
        if (found != named.end()) {
            out += found->second;
        } else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            // Checked by hand because strtoul would itself accept leading blanks and signs, and
            // stop quietly at the first bad character.
            if (digits.empty() ||
                digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
                return Error("bad character reference", why);
            }
            const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
            if (value == 0 || (value < 0x20 && value != 9 && value != 10 && value != 13) || value > 0x10FFFF) {
                return Error("character reference to a character XML does not allow", why);
            }
            // "&#65;" becomes "A", while "&#233;" becomes "?", so text beyond ASCII is accepted
            // but not kept exactly.
            out += value < 0x80 ? static_cast<char>(value) : '?';
        } else {
            return Error("unknown entity", why);
        }
        // Moved only on success, so an error points at the start of the reference.
        m_at = end + 1;
        return true;
    }

    bool Element(Node& node, std::string& why, int depth)
    {
        // Each level is one recursive call, so the limit keeps deeply nested input from using up
        // the stack. The outermost element has depth 0.
        if (depth > 200) {
            return Error("nesting too deep", why);
        }
        if (m_at >= m_text.size() || m_text[m_at] != '<') {
            return Error("element expected", why);
        }
        ++m_at;
        if (!Name(node.name, why)) {
            return false;
        }
        for (;;) {
            SkipSpace();
            if (m_at >= m_text.size()) {
                return Error("unterminated start tag", why);
            }
            // An empty element ends here, without the content loop and without an end tag.
            if (m_text.compare(m_at, 2, "/>") == 0) {
                m_at += 2;
                return true;
            }
            if (m_text[m_at] == '>') {
                ++m_at;
                break;
            }
            std::string name;
            if (!Name(name, why)) {
                return false;
            }
            SkipSpace();
            if (m_at + 1 >= m_text.size() || m_text[m_at] != '=' ||
                (m_text[m_at + 1] != '"' && m_text[m_at + 1] != '\'')) {
                return Error("attribute value expected", why);
            }
            // The value ends at the same kind of quote that opened it, so the other kind may stand
            // inside.
            const char quote = m_text[m_at + 1];
            m_at += 2;
            std::string value;
            while (m_at < m_text.size() && m_text[m_at] != quote) {
                if (m_text[m_at] == '<') {
                    return Error("'<' in an attribute value", why);
                }
                if (m_text[m_at] == '&') {
                    ++m_at;
                    if (!Reference(value, why)) {
                        return false;
                    }
                } else {
                    value += m_text[m_at++];
                }
            }
            if (m_at >= m_text.size()) {
                return Error("unterminated attribute value", why);
            }
            ++m_at;
            // emplace leaves an existing key alone and says so, which is how a repeated attribute
            // is noticed.
            if (!node.attributes.emplace(name, value).second) {
                return Error("attribute given twice", why);
            }
        }
        // Content up to the end tag.
        for (;;) {
            // Text around children is joined: "<a>x<b/>y</a>" gives node a the text "xy" and one
            // child b. The longer markers are tested before a bare "<", since CDATA, comments and
            // end tags all begin with it.
            if (m_at >= m_text.size()) {
                return Error("unterminated element " + node.name, why);
            }
            const char c = m_text[m_at];
            if (c != '<' && c != '&' && c != ']') {
                node.text += c;
                ++m_at;
            } else if (m_text.compare(m_at, 9, "<![CDATA[") == 0) {
                // The opening marker has 9 characters and the content is taken as it stands. For
                // "<![CDATA[a<b]]>" at position 0, end is 12, so 3 characters are appended and the
                // position becomes 15.
                const size_t end = m_text.find("]]>", m_at + 9);
                if (end == std::string::npos) {
                    return Error("unterminated CDATA section", why);
                }
                node.text.append(m_text, m_at + 9, end - m_at - 9);
                m_at = end + 3;
            } else if (m_text.compare(m_at, 4, "<!--") == 0) {
                const size_t end = m_text.find("-->", m_at + 4);
                if (end == std::string::npos) {
                    return Error("unterminated comment", why);
                }
                // Comments are dropped and add nothing to the node's text.
                m_at = end + 3;
            } else if (m_text.compare(m_at, 2, "</") == 0) {
                m_at += 2;
                std::string name;
                if (!Name(name, why)) {
                    return false;
                }
                // Together with the recursion this enforces nesting: an end tag can close only the
                // innermost open element.
                if (name != node.name) {
                    return Error("end tag " + name + " closes " + node.name, why);
                }
                SkipSpace();
                if (m_at >= m_text.size() || m_text[m_at] != '>') {
                    return Error("unterminated end tag", why);
                }
                ++m_at;
                return true;
            } else if (m_text[m_at] == '<') {
                // The reference to the new child stays valid during the call, because the
                // recursion adds to the child's own list and not to this one.
                node.children.emplace_back();
                if (!Element(node.children.back(), why, depth + 1)) {
                    return false;
                }
            } else if (m_text[m_at] == '&') {
                ++m_at;
                if (!Reference(node.text, why)) {
                    return false;
                }
            } else {
                // A single "]" is ordinary text; only the full CDATA end mark is forbidden outside
                // a section.
                if (m_text.compare(m_at, 3, "]]>") == 0) {
                    return Error("']]>' in character data", why);
                }
                node.text += m_text[m_at++];
            }
        }
    }

    const std::string& m_text;
    bool m_controls;
    size_t m_at = 0;
};

// The message table's text of an id; false for an id the table lacks.
bool TableText(uint32_t code, std::string& text)
{
    // Any exception from the lookup is read as a missing id, so callers get a plain yes or no.
    try {
        text = Tolvarin::Common::ResourceHandler::GetMessage(static_cast<int32_t>(code));
        return true;
    } catch (...) {
        return false;
    }
}

// Whether a logged text is the table text of its id with its placeholders filled. A text that still
// holds "@@" is not judged: placeholders are filled from the start of the text, so a value holding
// "@@" takes the next value in its place, as the message rules say.
bool ShowsTableText(const std::string& table, const std::string& text)
{
    if (text.find("@@") != std::string::npos) {
        return true;
    }
    const size_t first = table.find("@@");
    if (first == std::string::npos) {
        return text == table;
    }
    // For the table text "File @@ has @@ rows" the head is "File {" and the tail is "} rows", so
    // "File {a.csv} has {3} rows" passes. What lies between the first and the last placeholder is
    // not compared.
    const std::string head = table.substr(0, first) + "{";
    const std::string tail = "}" + table.substr(table.rfind("@@") + 2);
    return text.size() >= head.size() + tail.size() - 1 && text.compare(0, head.size(), head) == 0 &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Describe(const std::vector<LogEntry>& entries)
{
    std::string text;
    for (const LogEntry& entry : entries) {
        text += entry.type + " " + std::to_string(entry.code) + " " + entry.text + "\n";
    }
    return text;
}

} // namespace

void Begin()
{
    Tolvarin::Api::ResetProcessState();
    // The cache must start over with the file: LogEntries expects the bytes it has read to be
    // unchanged, and entries of the previous input would otherwise be counted to this one.
    Cache() = LogCache();
    Remove(LogPath());
    // Drops the four characters of ".xml", since the library is given the log's name without its
    // extension.
    const std::string name = LogPath().substr(0, LogPath().size() - 4);
    if (ZEQ_OpenLogFile(name.c_str()) != 0) {
        Fail("ZEQ_OpenLogFile", name);
    }
    // No callback: entries go to the file only, without the console echo.
    ZEQ_RegisterLogCallback(nullptr, 0);
}

std::vector<LogEntry> LogEntries()
{
    // Entries are only ever inserted before the closing tag: each call reads the entries after the
    // last one it read, and checks that the file is still the same log around them.
    LogCache& cache = Cache();
    const std::string text = ReadFile(LogPath());
    const std::string open = "<Log>";
    const std::string close = "</Log>";
    // The length is tested first, which keeps the subtractions here and below from wrapping
    // around. The last comparison catches a log whose earlier entries were changed or lost.
    ZEQ_FUZZ_CHECK(text.size() >= cache.end + close.size() && text.compare(0, open.size(), open) == 0 &&
                       text.compare(text.size() - close.size(), close.size(), close) == 0 &&
                       text.compare(0, cache.end, cache.read) == 0,
                   "the log file is not a log:\n" + text);
    // For a log of 41 bytes on the first call, this takes 41 - 6 - 5 = 30 bytes from position 5,
    // which is what stands between the two tags.
    const std::string added = text.substr(cache.end, text.size() - close.size() - cache.end);
    std::string why;
    std::vector<Node> nodes;
    if (!XmlParser(added, Enabled("xml-control")).ParseSequence(nodes, why)) {
        Fail("log file well formed", why + "\n" + text);
    }
    for (const Node& entry : nodes) {
        ZEQ_FUZZ_CHECK(entry.name == "Entry" && entry.children.size() == 4, text);
        const std::string& code = entry.children[2].text;
        // Three to nine digits and nothing else: the largest such number, 999999999, fits in 32
        // bits, so stoul cannot throw and the cast loses nothing.
        ZEQ_FUZZ_CHECK(code.size() >= 3 && code.size() < 10 && code.find_first_not_of("0123456789") == std::string::npos,
                       text);
        // An entry without a type gets an empty one here, which CheckResult then refuses.
        cache.entries.push_back({entry.attributes.count("type") ? entry.attributes.at("type") : "",
                                 static_cast<uint32_t>(std::stoul(code)), entry.children[3].text});
    }
    // The closing tag is left out of what counts as read, because new entries go in front of it.
    cache.end = text.size() - close.size();
    cache.read = text.substr(0, cache.end);
    return cache.entries;
}

// Judges one call by its entries, from being the number of entries logged before it. A result of 0
// needs no entry, 1 needs a warning with id 1, and a higher result, say 42, needs an error entry
// with id 42. All entries are returned, not just the new ones.
std::vector<LogEntry> CheckResult(uint32_t result, const char* call, size_t from)
{
    const std::vector<LogEntry> entries = LogEntries();
    const std::string context = std::string(call) + " gave " + std::to_string(result) + "; log:\n" + Describe(entries);
    if (std::getenv("ZEQ_FUZZ_VERBOSE") != nullptr) {
        std::fprintf(stderr, "%s\n", context.c_str());
    }
    std::string table;
    ZEQ_FUZZ_CHECK(result <= 1 || TableText(result, table), "result not in the message table: " + context);
    // Zero is satisfied from the start; other results must be found among the entries below.
    bool found = result == 0;
    for (size_t i = from; i < entries.size(); ++i) {
        const LogEntry& entry = entries[i];
        ZEQ_FUZZ_CHECK(entry.type == "INF" || entry.type == "WRN" || entry.type == "ERR", context);
        // Entries with id 0 are not looked up, so their text is free.
        if (entry.code != 0) {
            ZEQ_FUZZ_CHECK(TableText(entry.code, table), "logged id not in the message table: " + context);
            ZEQ_FUZZ_CHECK(ShowsTableText(table, entry.text), "logged text is not its id's: " + context);
        }
        if (entry.type == "ERR") {
            // Ids 0 and 1 stand for success and for warnings, so neither may label an error.
            ZEQ_FUZZ_CHECK(entry.code > 1, "error entry without an error id: " + context);
        }
        if ((result == 1 && entry.type == "WRN" && entry.code == 1) || (result > 1 && entry.type == "ERR" && entry.code == result)) {
            found = true;
        }
    }
    ZEQ_FUZZ_CHECK(found, "result without its log entry: " + context);
    return entries;
}

bool WellFormedXml(const std::string& text, bool controls, std::string& why)
{
    Node root;
    return XmlParser(text, controls).Parse(root, why);
}

void CheckXmlFiles(const std::map<std::string, std::string>& files)
{
    for (const auto& file : files) {
        // The name must be longer than the suffix, which also keeps the subtraction from wrapping
        // for short names.
        if (file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".xml") == 0) {
            std::string why;
            if (!WellFormedXml(file.second, Enabled("xml-control"), why)) {
                Fail("result XML well formed", file.first + ": " + why + "\n" + file.second);
            }
        }
    }
}

// Blanks the places where two runs of the same input may differ because of the clock, so that the
// rest can be compared byte for byte. Both sides of a comparison must go through it.
std::string WithoutStamps(const std::string& text)
{
    std::string out = text;
    const size_t generated = out.find("<Generated>");
    if (generated != std::string::npos) {
        const size_t end = out.find("</Generated>", generated);
        if (end != std::string::npos) {
            // Removes the opening tag and the value but leaves the closing tag, so a file with the
            // element still differs from one without it.
            out.erase(generated, end - generated);
        }
    }
    // A delimited header record "10": code, file type, version, business date, type, then the
    // creation date and time.
    if (out.compare(0, 3, "10,") == 0) {
        const size_t lineEnd = out.find('\n');
        // Without a line break lineEnd is npos, and the whole text is taken as the line.
        std::string line = out.substr(0, lineEnd);
        std::vector<std::string> fields;
        std::stringstream in(line);
        std::string field;
        while (std::getline(in, field, ',')) {
            fields.push_back(field);
        }
        // "10,a,b,c,d,20240102,1230" becomes "10,a,b,c,d,,". A record with fewer fields is left as
        // it is.
        if (fields.size() >= 7) {
            fields[5].clear();
            fields[6].clear();
            std::string joined;
            for (size_t i = 0; i < fields.size(); ++i) {
                joined += (i ? "," : "") + fields[i];
            }
            // Uses the length of the original line, so the line break and all that follows stay in
            // place.
            out.replace(0, line.size(), joined);
        }
    }
    return out;
}

void CheckSameFiles(const std::map<std::string, std::string>& first,
                    const std::map<std::string, std::string>& second)
{
    std::string names;
    for (const auto& file : first) {
        names += file.first + " ";
    }
    names += "/ ";
    for (const auto& file : second) {
        names += file.first + " ";
    }
    // Must come before the loop, which tests only the first map for its end and steps through the
    // second alongside it.
    ZEQ_FUZZ_CHECK(first.size() == second.size(), "runs wrote other files: " + names);
    for (auto a = first.begin(), b = second.begin(); a != first.end(); ++a, ++b) {
        // Both maps are sorted by name, so equal sets of files meet pair by pair, and the first
        // mismatch shows a file that one run lacks.
        ZEQ_FUZZ_CHECK(a->first == b->first, "runs wrote other files: " + names);
        if (WithoutStamps(a->second) != WithoutStamps(b->second)) {
            Fail("identical runs write identical files",
                 a->first + "\n---- first\n" + a->second + "\n---- second\n" + b->second);
        }
    }
}

void CheckFiniteCsv(const std::map<std::string, std::string>& files)
{
    if (!Enabled("finite")) {
        return;
    }
    for (const auto& file : files) {
        if (file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".csv") == 0) {
            std::stringstream rows(file.second);
            std::string row;
            while (std::getline(rows, row)) {
                std::stringstream values(row);
                std::string value;
                while (std::getline(values, value, ',')) {
                    // Rows are split at the line feed, so a carriage return would stay on the last
                    // value and hide a match.
                    if (!value.empty() && value.back() == '\r') {
                        value.pop_back();
                    }
                    // Signs are cut off so that "-nan" and "+inf" are caught too. The rest must
                    // match in full, so a word such as "info" passes; a value of signs alone
                    // becomes empty and passes as well.
                    const size_t start = value.find_first_not_of("+-");
                    const std::string bare = start == std::string::npos ? std::string() : value.substr(start);
                    ZEQ_FUZZ_CHECK(bare != "nan" && bare != "inf",
                                   file.first + ":\n" + file.second);
                }
            }
        }
    }
}

// Reads through ReadFile, so a wrong relative path gives an empty string and no error.
std::string SourceFile(const std::string& relative)
{
    return ReadFile(std::string(ZEQ_SOURCE_DIR) + "/" + relative);
}

} // namespace ZeqFuzz
