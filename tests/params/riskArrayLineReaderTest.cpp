// Delimited risk array lines read as they stand against the record's parse: a line is read so only
// where every value comes out as the parse gives it, and the parse (with its errors) reads the rest.

#include "params/riskArrayLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/params/recordingLog.h"
#include "tests/params/riskParameterLoader.h"

using namespace Tolvarin::Params;
using Tolvarin::FileHandling::DelimitedField;
using Tolvarin::FileHandling::Record;
using ParamsTest::Loader;

namespace {

// The values of every field of the line as the record's parse gives them, or the parse's error.
std::vector<std::string> ParsedValues(const Record<DelimitedField>& definition, const std::string& line)
{
    Record<DelimitedField> record(definition);
    std::vector<std::string_view> values(definition.FieldCount());
    try {
        record.ParseInPlace(line);
        record.Values(values.data(), values.size());
    } catch (const Tolvarin::Common::ErrorException& error) {
        return {"error " + error.Message()};
    }
    return std::vector<std::string>(values.begin(), values.end());
}

TEST(RiskArrayLineReader, ReadsDelimitedLinesAsTheParseReadsThemOrLeavesThemToIt)
{
    ParamsTest::RecordingLog log;
    Loader<VCSVDatafile> loader;
    auto file = loader.Load(ParamsTest::WriteTempFile("layout.csv", "10,R,5,20240115\n15,1,a,1\n15,2,b,1\n20,XEX\n"
                                                                     "40,AAA,O\n50,20240315\n60,100,C,1,1,1,5,6\n"),
                            true);
    const Record<DelimitedField>& definition = *file->LineDefinition(7);
    ASSERT_EQ(definition.KeyText(), "60");
    // A quoted value that runs across the first 64 bytes, with and without a delimiter inside.
    const std::string across = "60,100,\"" + std::string(60, 'A') + "\",2,10,0.5,1,2";
    std::string acrossWithDelimiter = across;
    acrossWithDelimiter[66] = ',';
    // One that closes at byte 64, the first of the second 64.
    const std::string toEdge = "60,100,\"" + std::string(56, 'A') + "\",2,10,0.5,1,2";
    std::string toEdgeWithDelimiter = toEdge;
    toEdgeWithDelimiter[30] = ',';
    const std::string padded = "60,100,C,2,10,0.5," + std::string(235, ' ') + "1,2";  // 256 bytes
    ASSERT_EQ(padded.size(), 256u);
    struct Case {
        std::string m_line;
        bool m_raw;  // read as it stands
    };
    const std::vector<Case> cases = {
        {"60,100,C,2,10,0.5,1,2", true},
        {"60,100,\"C\",2,10,0.5,\"3\",4", true},
        {"\"60\",100,\"C\",2,10,0.5,1,\"2\"", true},
        {"60, 100 , C ,2 ,10, 0.5 , -1.5e2 ,+7,  ,1e400,0x1F,abc,1 2", true},
        {"60,\" 100 \",\" C \",2,10,0.5,1,2", true},
        {"60,100,C,,,,,", true},
        {"60,100", true},
        {"", true},
        {"60,100,C,2,10,0.5,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19", true},
        {across, true},
        {padded, true},
        {padded + " ", false},  // longer than the line bits hold
        {acrossWithDelimiter, false},
        {toEdge, true},
        {toEdgeWithDelimiter, false},
        {"60,100,C,2,10,0.5,1,2\r", false},
        {"60,100,C\r,2,10,0.5,1,2", false},
        {"60,100,C,2,10,0.5,1\n,2", false},
        {"60,100,\"C,1\",2,10,0.5,7,8", false},
        {"60,100,\"C\",2,10,0.5,\"1,5\",4", false},
        {"60,100,\"P\"\"\",3,10,0.5,1,2", false},
        {"60,100,\"C,2,10,0.5,3,4", false},
        {"60,100,\"\",2,10,0.5,1,2", false},
        {"60,100, \"C\",2,10,0.5,1,2", false},
        {"60,100,\"C\" ,2,10,0.5,1,2", false},
        {"60,100,C\"x,2,10,0.5,1,2", false},
        {"60,100,\"C\"x,2,10,0.5,1,2", false},
        {"60,100,C,2,10,0.5,1,\"2", false},
        {"60,100,C,2,10,0.5,1,\"", false},
        {"60,100,C,2,10,0.5,1,2,\"", false},
    };
    RiskArrayLines::LayoutReader<DelimitedField> reader(definition);
    for (const Case& c : cases) {
        const std::vector<std::string> parsed = ParsedValues(definition, c.m_line);
        ASSERT_EQ(reader.ReadsRaw(c.m_line), c.m_raw) << '"' << c.m_line << '"';
        if (!c.m_raw) {
            continue;
        }
        reader.RawValues(c.m_line, definition.FieldCount());
        EXPECT_EQ(std::vector<std::string>(reader.m_values.begin(), reader.m_values.end()), parsed)
            << '"' << c.m_line << '"';
        // A row reads its first fields only: the same values, whatever the count.
        reader.RawValues(c.m_line, 3);
        EXPECT_EQ(std::vector<std::string>(reader.m_values.begin(), reader.m_values.begin() + 3),
                  std::vector<std::string>(parsed.begin(), parsed.begin() + 3))
            << '"' << c.m_line << '"';
    }
}

} // namespace
