/*
 * Gathers the lines of CSV files in memory and prints them again, joined by commas or as padded
 * columns. Each AddFile call appends its rows, but only the first header met is kept and later
 * ones are dropped without comparison, so the files are expected to share their columns. Cells
 * stay text throughout; whether a column is numeric is worked out only for aligned output.
 */
#include "resultTable.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace ZeqTool {

namespace {

// The result files hold no quoted values.
std::vector<std::string> SplitLine(const std::string& line)
{
    std::vector<std::string> cells;
    size_t start = 0;
    // Empty cells are kept, so "a,,b" gives "a", "" and "b", and a trailing comma gives an empty
    // last cell.
    for (size_t comma = line.find(','); comma != std::string::npos; comma = line.find(',', start)) {
        cells.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    cells.push_back(line.substr(start));
    return cells;
}

bool IsNumber(const std::string& cell)
{
    if (cell.empty()) {
        return false;
    }
    // Looks at the characters, not their order: "-1.5e3" passes, while "-" has no digit and "N/A"
    // has other letters. The unsigned char parameter matters because isdigit is undefined for
    // negative values.
    return std::all_of(cell.begin(), cell.end(), [](unsigned char c) {
        return std::isdigit(c) != 0 || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }) && std::any_of(cell.begin(), cell.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

void WriteJoined(std::ostream& out, const std::vector<std::string>& cells)
{
    for (size_t i = 0; i < cells.size(); ++i) {
        out << (i == 0 ? "" : ",") << cells[i];
    }
    out << '\n';
}

} // namespace

bool ResultTable::AddFile(const std::string& path, const std::string* key)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> cells = SplitLine(line);
        if (key != nullptr) {
            cells.insert(cells.begin(), first ? std::string("OutputKey") : *key);
        }
        if (first) {
            if (m_header.empty()) {
                m_header = std::move(cells);
            }
            first = false;
        } else {
            m_rows.push_back(std::move(cells));
        }
    }
    // A normal end of file also sets the fail state, so only bad() tells a read error; rows read
    // before it stay in the table.
    return !in.bad();
}

void ResultTable::WriteCsv(std::ostream& out) const
{
    if (!m_header.empty()) {
        WriteJoined(out, m_header);
    }
    for (const std::vector<std::string>& row : m_rows) {
        WriteJoined(out, row);
    }
}

void ResultTable::WriteAligned(std::ostream& out) const
{
    std::vector<size_t> widths(m_header.size(), 0);
    // A column starts as numeric and one non-numeric cell ends that; the header has no say.
    // Without rows, every heading is aligned left.
    std::vector<bool> numeric(m_header.size(), !m_rows.empty());
    auto measure = [&widths](const std::vector<std::string>& cells) {
        if (cells.size() > widths.size()) {
            widths.resize(cells.size(), 0);
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            widths[i] = std::max(widths[i], cells[i].size());
        }
    };
    measure(m_header);
    for (const std::vector<std::string>& row : m_rows) {
        measure(row);
        // A row longer than those before it opens new columns, which start as numeric because no
        // earlier row has a cell there.
        numeric.resize(widths.size(), true);
        for (size_t i = 0; i < row.size(); ++i) {
            numeric[i] = numeric[i] && IsNumber(row[i]);
        }
    }
    auto write = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            // Cannot underflow, as every cell was measured first. For a numeric column holding "5"
            // and "120" the width is 3, so "5" gets two spaces before it.
            const std::string padding(widths[i] - cells[i].size(), ' ');
            line += i == 0 ? "" : "  ";
            line += numeric[i] ? padding + cells[i] : cells[i] + padding;
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << '\n';
    };
    write(m_header);
    for (const std::vector<std::string>& row : m_rows) {
        write(row);
    }
}

} // namespace ZeqTool
