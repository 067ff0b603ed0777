#include "generator/outputCheck.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"

namespace Tolvarin::Calc {

namespace {

// The value at a 0-based field index of a delimited line: fields are separated by commas outside
// double quotes; the value keeps its quotes (numbers are never quoted).
std::string_view FieldAt(std::string_view line, size_t index)
{
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || (line[i] == ',' && !quoted)) {
            if (index == 0) {
                return line.substr(start, i - start);
            }
            --index;
            start = i + 1;
        } else if (line[i] == '"') {
            quoted = !quoted;
        }
    }
    return std::string_view();
}

template <typename T>
T NumberOf(std::string_view text)
{
    return Common::ParseNumber<T>(text.data(), text.data() + text.size());
}

// The parent of a record code as the engine files it: 20 for 30, 30 for 31 to 37 and 40, 40 for
// 50, 50 for 60; 0 for the reference records; -1 for a code the engine does not know.
int32_t ParentOf(int32_t code)
{
    if ((code >= 11 && code <= 16) || code == 20 || code == 21) {
        return 0;
    }
    if (code == 30) {
        return 20;
    }
    if ((code >= 31 && code <= 37) || code == 40) {
        return 30;
    }
    if (code == 50) {
        return 40;
    }
    return code == 60 ? 50 : -1;
}

// Whether an unquoted field of the line is a number that is not finite ("inf", "nan", either
// signed), which the engine would read as 0.
bool HoldsNonFiniteNumber(std::string_view line)
{
    if (line.find("inf") == std::string_view::npos && line.find("nan") == std::string_view::npos) {
        return false;
    }
    for (size_t index = 1;; ++index) {
        std::string_view field = FieldAt(line, index);
        if (field.data() == nullptr) {
            return false;
        }
        if (!field.empty() && (field[0] == '-' || field[0] == '+')) {
            field.remove_prefix(1);
        }
        if (field == "inf" || field == "nan") {
            return true;
        }
    }
}

[[noreturn]] void Refuse(const std::string& reason)
{
    ZEQ_THROW(Common::Message(17).Arg(reason));
}

} // namespace

namespace {

// The checks of the file's records, one line at a time.
class RecordCheck {
public:
    void Line(std::string_view record)
    {
        ++m_line;
        const std::string_view key = FieldAt(record, 0);
        const int32_t code = NumberOf<int32_t>(key);
        if (m_line == 1) {
            if (key != "10") {
                Refuse("the first record is not a header record 10");
            }
            m_headerScenarios = NumberOf<int32_t>(FieldAt(record, 7));
            return;
        }
        const int32_t parent = ParentOf(code);
        if (parent < 0 || key.size() != 2) {
            Refuse("record " + std::string(key) + " at line " + Common::FormatUnsigned(m_line) + " is not expected");
        }
        if (parent > 0 && m_open.count(parent) == 0) {
            Refuse("record " + std::string(key) + " at line " + Common::FormatUnsigned(m_line) +
                   " does not follow a record " + Common::FormatInteger(parent));
        }
        if (code == 20 || code == 30 || code == 40 || code == 50) {
            // A new parent closes the records nested under the one before it.
            m_open.erase(m_open.upper_bound(code), m_open.end());
            m_open.insert(code);
        }
        if (code == 15) {
            m_scenarioNumbers.insert(NumberOf<uint64_t>(FieldAt(record, 1)));
        }
        if (HoldsNonFiniteNumber(record)) {
            Refuse("record " + std::string(key) + " at line " + Common::FormatUnsigned(m_line) +
                   " holds a number that is not finite");
        }
    }

    void End() const
    {
        if (m_line == 0) {
            Refuse("the file holds no records");
        }
        if (static_cast<uint64_t>(static_cast<uint32_t>(m_headerScenarios)) != m_scenarioNumbers.size()) {
            ZEQ_THROW(Common::Message(26).Arg(static_cast<uint32_t>(m_headerScenarios)).Arg(m_scenarioNumbers.size()));
        }
    }

private:
    uint32_t m_line = 0;
    int32_t m_headerScenarios = 0;
    std::set<uint64_t> m_scenarioNumbers;
    // Whether a record 20, 30, 40 and 50 has appeared since its own parent last did.
    std::set<int32_t> m_open;
};

// The size of the blocks the file is read in (a longer line gets a larger block).
constexpr size_t BlockSize = 64 * 1024;

} // namespace

void CheckRiskParameterFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        ZEQ_THROW(Common::Message(15).Arg(path));
    }
    // The file is read in blocks; the lines are the texts between line feeds, the last one needing
    // none, and empty ones are passed over.
    RecordCheck check;
    std::vector<char> block(BlockSize);
    size_t kept = 0;  // the bytes of a line begun in the block before, moved to the block's start
    for (;;) {
        if (kept == block.size()) {
            block.resize(2 * block.size());
        }
        in.read(block.data() + kept, static_cast<std::streamsize>(block.size() - kept));
        const size_t size = kept + static_cast<size_t>(in.gcount());
        const bool last = size < block.size();
        size_t start = 0;
        for (;;) {
            const void* found = std::memchr(block.data() + start, '\n', size - start);
            if (found == nullptr) {
                break;
            }
            const size_t end = static_cast<size_t>(static_cast<const char*>(found) - block.data());
            if (end > start) {
                check.Line(std::string_view(block.data() + start, end - start));
            }
            start = end + 1;
        }
        if (last) {
            // A line cut short by a read error is not checked: the error is reported.
            if (size > start && !in.bad()) {
                check.Line(std::string_view(block.data() + start, size - start));
            }
            break;
        }
        kept = size - start;
        std::memmove(block.data(), block.data() + start, kept);
    }
    if (in.bad()) {
        ZEQ_THROW(Common::Message(15).Arg(path));
    }
    check.End();
}

} // namespace Tolvarin::Calc
