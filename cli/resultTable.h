#ifndef ZEQ_CLI_RESULTTABLE_H
#define ZEQ_CLI_RESULTTABLE_H

#include <ostream>
#include <string>
#include <vector>

namespace ZeqTool {

// The rows of result CSV files, printed again as CSV or as an aligned table.
class ResultTable {
public:
    // Adds the rows of a result file (its first line is the header). With a key, every row gets it
    // in a leading "OutputKey" column. False when the file cannot be read.
    bool AddFile(const std::string& path, const std::string* key);

    // The header and rows as comma-separated lines.
    void WriteCsv(std::ostream& out) const;

    // Columns padded to their widest cell, numbers to the right, two spaces apart.
    void WriteAligned(std::ostream& out) const;

private:
    std::vector<std::string> m_header;
    std::vector<std::vector<std::string>> m_rows;
};

} // namespace ZeqTool

#endif
