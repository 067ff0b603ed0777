// The lines and comma-separated values of texts the library writes.
#ifndef TOLVARIN_TESTS_SUPPORT_LINES_H
#define TOLVARIN_TESTS_SUPPORT_LINES_H

#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

// The lines of a text without their line ends (a carriage return before the line feed removed);
// with skipEmpty the empty lines are left out.
inline std::vector<std::string> Lines(const std::string& text, bool skipEmpty = false)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!skipEmpty || !line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The comma-separated values of a line (no quotes handled); a trailing comma ends an empty value.
inline std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == ',') {
        fields.push_back("");
    }
    return fields;
}

// The lines of a text that begin with a record code and a comma.
inline std::vector<std::string> Records(const std::string& text, const std::string& code)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(text)) {
        if (line.compare(0, code.size() + 1, code + ",") == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// The lines of a text (line feeds removed, carriage returns kept) without those that begin with
// the prefix, joined again by line feeds.
inline std::string WithoutRecords(const std::string& text, const std::string& prefix)
{
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        if (line.compare(0, prefix.size(), prefix) != 0) {
            kept += line;
            kept += '\n';
        }
        start = end + 1;
    }
    return kept;
}

} // namespace TestSupport

#endif
