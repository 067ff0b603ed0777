#ifndef TOLVARIN_TESTS_ENGINE_MARGINRUNTESTSUPPORT_H
#define TOLVARIN_TESTS_ENGINE_MARGINRUNTESTSUPPORT_H

// The bundled sample (examples/data) and what the margin run tests need around it: reading files,
// the sample's positions as values, and hosts' callbacks that record what they receive.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"

namespace MarginRunTest {

inline std::string SamplePath(const std::string& name)
{
    return std::string(ZEQ_SOURCE_DIR) + "/examples/data/" + name;
}

using TestSupport::ReadFile;

// The lines of a text without their line ends, the empty ones left out.
inline std::vector<std::string> Lines(const std::string& text)
{
    return TestSupport::Lines(text, true);
}

// The comma-separated values of a line.
inline std::vector<std::string> Split(const std::string& line)
{
    return TestSupport::Fields(line);
}

// One position record "P" of a delimited position file.
struct PositionRow {
    std::string account, exchange, contract, type, expiry;
    int32_t strike;
    double lots;
    std::string regime, customerType;
};

inline std::vector<PositionRow> SamplePositions()
{
    std::vector<PositionRow> rows;
    for (const std::string& line : Lines(ReadFile(SamplePath("positions.csv")))) {
        const std::vector<std::string> v = Split(line);
        if (v[0] != "P") {
            continue;
        }
        rows.push_back({v[1], v[2], v[3], v[4], v[5], std::stoi(v[6]), std::stod(v[7]), v.size() > 8 ? v[8] : "",
                        v.size() > 9 ? v[9] : ""});
    }
    return rows;
}

// A series of a parameter file, as its delimited records give it.
struct SeriesOf {
    std::string exchange;
    std::string contract;
    std::string type;
    std::string expiry;
    int32_t strike;
};

inline std::string Unquoted(const std::string& value)
{
    return value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2) : value;
}

// Every series of a delimited parameter file, in file order.
inline std::vector<SeriesOf> SeriesOfFile(const std::string& delimitedPath)
{
    std::vector<SeriesOf> series;
    std::string exchange;
    std::string contract;
    std::string expiry;
    for (const std::string& line : Lines(ReadFile(delimitedPath))) {
        const std::vector<std::string> values = Split(line);
        if (values.size() < 3) {
            continue;
        }
        if (values[0] == "20") {
            exchange = Unquoted(values[1]);
        } else if (values[0] == "40") {
            contract = Unquoted(values[1]);
        } else if (values[0] == "50") {
            expiry = Unquoted(values[1]);
        } else if (values[0] == "60") {
            series.push_back({exchange, contract, Unquoted(values[2]), expiry, std::atoi(values[1].c_str())});
        }
    }
    return series;
}

// Every call of the results callback, as the CSV row it stands for (the exchange moved to the end,
// the figures in fixed notation with six decimals); a non-zero abortAt stops at that call.
class ResultsRecorder : public ZEQ_ResultsCallbackBase {
public:
    int32_t Invoke(uint32_t setId, const char* account, const char* exchange, const char* combinedContract,
                   const char* currency, uint32_t scenario, double scanningRisk, double strategySpreadCharge,
                   double intermonthSpreadCharge, double promptDateCharge, double intercontractCredit,
                   double shortOptionCharge, double baseInitialMargin, double clearingHouseRatio,
                   double clearingHouseMargin, double customerRatio, double initialMargin) override
    {
        ids.push_back(setId);
        std::ostringstream row;
        row.setf(std::ios::fixed, std::ios::floatfield);
        row << account << ',' << combinedContract << ',' << currency << ',' << scenario;
        for (const double figure : {scanningRisk, strategySpreadCharge, intermonthSpreadCharge, promptDateCharge,
                                    intercontractCredit, shortOptionCharge, baseInitialMargin, clearingHouseRatio,
                                    clearingHouseMargin, customerRatio, initialMargin}) {
            row << ',' << figure;
        }
        row << ',' << exchange;
        rows.push_back(row.str());
        return ++calls == abortAt ? 1 : 0;
    }

    std::vector<uint32_t> ids;
    std::vector<std::string> rows;
    int calls = 0;
    int abortAt = 0;
};

// The fragments the detail callback received, joined, and the set ids they came with.
class DetailRecorder : public ZEQ_ResultsDetailCallbackBase {
public:
    int32_t Invoke(uint32_t setId, const char* xml) override
    {
        ids.push_back(setId);
        text += xml;
        ++fragments;
        return 0;
    }

    std::vector<uint32_t> ids;
    std::string text;
    int fragments = 0;
};

// Whether the text is a sequence of well-formed elements: every tag closed in order, CDATA sections
// skipped, no bare "<" or "&" in attribute values or text.
inline bool WellFormed(const std::string& xml)
{
    const auto entityAt = [&](size_t i) {
        for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
            if (xml.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> open;
    size_t i = 0;
    while (i < xml.size()) {
        if (xml.compare(i, 9, "<![CDATA[") == 0) {
            const size_t end = xml.find("]]>", i + 9);
            if (end == std::string::npos) {
                return false;
            }
            for (size_t c = i + 9; c < end; ++c) {
                if (static_cast<unsigned char>(xml[c]) < 0x20 && xml[c] != '\t' && xml[c] != '\n' && xml[c] != '\r') {
                    return false;
                }
            }
            i = end + 3;
            continue;
        }
        if (xml[i] == '&' && !entityAt(i)) {
            return false;
        }
        // XML 1.0 allows no control character but tab, line feed and carriage return, in any form.
        if (static_cast<unsigned char>(xml[i]) < 0x20 && xml[i] != '\t' && xml[i] != '\n' && xml[i] != '\r') {
            return false;
        }
        if (xml[i] == '>') {
            return false;
        }
        if (xml[i] != '<') {
            ++i;
            continue;
        }
        const bool closing = i + 1 < xml.size() && xml[i + 1] == '/';
        size_t j = i + (closing ? 2 : 1);
        std::string name;
        while (j < xml.size() && xml[j] != '>' && xml[j] != ' ') {
            name += xml[j++];
        }
        bool quoted = false;
        for (; j < xml.size() && (quoted || xml[j] != '>'); ++j) {
            if (xml[j] == '"') {
                quoted = !quoted;
            } else if (xml[j] == '<' || (xml[j] == '&' && !entityAt(j))) {
                return false;
            }
        }
        if (j >= xml.size() || name.empty()) {
            return false;
        }
        if (closing) {
            if (open.empty() || open.back() != name) {
                return false;
            }
            open.pop_back();
        } else {
            open.push_back(name);
        }
        i = j + 1;
    }
    return open.empty();
}

} // namespace MarginRunTest

#endif
