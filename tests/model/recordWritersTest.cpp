// The delimited records "16", "20", "30", "40" and "50" that model objects write for the risk array
// generator: their exact lines, and their values read back through the delimited risk parameter file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/callback.h"
#include "model/marginGroup.h"
#include "params/vcsvDatafile.h"
#include "tests/model/marginFixtures.h"

namespace Tolvarin::Calc {
namespace {

using File = Params::VCSVDatafile;
using Record = File::RecordType;

// Reads delimited risk parameter lines, behind a version 5 header, through the delimited file class
// and keeps every record after the header.
class RecordReader {
public:
    // Writes the lines to a temporary file, lets the file class parse it and returns what OnRecord
    // has gathered. m_records is not emptied first, so a second Read on the same reader would
    // return the earlier records too; the tests here make a new reader for their one Read.
    std::vector<Record> Read(const std::string& lines)
    {
        // The name of the running test keeps the files of different tests apart when they run at
        // the same time. current_test_info() is null outside a test, so Read needs a running one.
        const std::string path = ::testing::TempDir() +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv";
        {
            // The braces close the stream, and so flush it, before the file is opened for reading.
            // Binary mode keeps "\n" a single byte on Windows too.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << "10,\"R\",5,20250115,\"F\",20250115,120000,6\n" << lines;
        }
        // Made before the file object that is given its address, so it outlives that object.
        Common::Callback<int32_t, RecordReader, File::Container> callback(&RecordReader::OnRecord, this);
        {
            // No method is called on the file here: the records arrive through the callback within
            // its lifetime. The block ends that lifetime before the path is removed, as Windows
            // can refuse to remove a file that is still open.
            const File file("written.csv", path, false, &callback);
        }
        std::remove(path.c_str());
        return m_records;
    }

private:
    // The "10" record goes to AcceptHeader and is not kept, so index 0 in the tests is the first
    // line after the header. In both cases the value returned comes from the file object.
    int32_t OnRecord(File::Container& container)
    {
        auto& file = static_cast<File&>(container.File());
        const Record& record = *container();
        if (container.Key() == "10") {
            return file.AcceptHeader(record);
        }
        // Stores a copy, since the tests read the fields after the container and the file object
        // are gone.
        m_records.push_back(record);
        return file.Context();
    }

    std::vector<Record> m_records;
};

std::string Text(const Record& record, const char* field)
{
    return record[field].Value(true);
}

double Number(const Record& record, const char* field)
{
    return record[field].AsDouble(true);
}

// Fixes what the tests do not vary. In the written line this shows as "100,1," before the tick
// value and "1.00,2,1," after it, followed by the rate in ticks and a settlement style of 0.
Contract MakeContract(double tickValue, double initialMarginRate)
{
    return Contract("F1", "F", "Fut 1", "USD", 100.0, 1, tickValue, 1.0, 2, 1.0, initialMarginRate, 0, "", "");
}

// The contract group and the margin group are both "MG1" here, so a swap of the two would not show
// in these lines; the read-back test uses "CG" and "MG1" to tell them apart.
CombinedContract MakeCombinedContract(double extremePriceShift, double lossCovered)
{
    return CombinedContract("CC1", "Combined 1", "MG1", "MG1", "USD", extremePriceShift, lossCovered, 50, 10, 10, 10,
                            "");
}

class RecordWritersTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::LoadFixtureReferenceData(); }
};

TEST_F(RecordWritersTest, EachRecordIsOneLineOfItsFieldsJoinedByCommas)
{
    struct Case {
        const char* name;
        // Holds the whole call instead of a model object, because the objects have different types
        // and a contract's WriteRecord also takes the version.
        std::function<void(std::ostream&)> write;
        const char* line;
    };
    // Texts are quoted, while numbers and the expiry date stand bare; a group name gets quotes
    // when it holds a comma. An expiry date or group name of "0" leaves its field empty. The comma
    // after the group count is written even when no name follows, so such a line ends in "0,".
    const Case cases[] = {
        {"margin group", [](std::ostream& s) { MarginGroup("ABC", "Main").WriteRecord(s); }, "16,\"ABC\",\"Main\"\n"},
        {"empty description", [](std::ostream& s) { MarginGroup("ABC", "").WriteRecord(s); }, "16,\"ABC\",\"\"\n"},
        {"exchange", [](std::ostream& s) { Exchange("X1", "Exch 1", "F").WriteRecord(s); },
         "20,\"X1\",\"Exch 1\",\"F\"\n"},
        {"combined contract", [](std::ostream& s) { MakeCombinedContract(2.0, 0.35).WriteRecord(s); },
         "30,\"CC1\",\"Combined 1\",\"MG1\",\"MG1\",\"USD\",2.00,0.3500,50,10,10,10,\"\"\n"},
        {"shift and loss cut to their widths", [](std::ostream& s) { MakeCombinedContract(12.5, 12.5).WriteRecord(s); },
         "30,\"CC1\",\"Combined 1\",\"MG1\",\"MG1\",\"USD\",12.5,12.500,50,10,10,10,\"\"\n"},
        {"contract", [](std::ostream& s) { MakeContract(10.0, 1000.0).WriteRecord(s, 5); },
         "40,\"F1\",\"F\",\"Fut 1\",\"USD\",100,1,10.0000000000000,1.00,2,1,100,0\n"},
        {"expiry with two groups",
         [](std::ostream& s) { Expiry("20250321", 1.0, 0.0, 0.0, 2, {"G1", "G2"}).WriteRecord(s); },
         "50,20250321,1.000000,0.0000,0.0000,2,G1,G2\n"},
        {"expiry without groups", [](std::ostream& s) { Expiry("20250321", 1.0, 0.0, 0.0, 0, {}).WriteRecord(s); },
         "50,20250321,1.000000,0.0000,0.0000,0,\n"},
        {"no date and no group name", [](std::ostream& s) { Expiry("0", 1.0, 0.1, -0.05, 1, {"0"}).WriteRecord(s); },
         "50,,1.000000,0.1000,-0.0500,1,\n"},
        // A value below zero keeps its sign where it shows as zero; a zero, also a negative one,
        // has none.
        {"shift rounding to zero",
         [](std::ostream& s) { Expiry("20250321", 1.0, -0.00001, -0.0, 0, {}).WriteRecord(s); },
         "50,20250321,1.000000,-0.0000,0.0000,0,\n"},
        // More groups counted than named: the missing names are not invented.
        {"count beyond the names", [](std::ostream& s) { Expiry("20250321", 1.0, 0.0, 0.0, 3, {"G1"}).WriteRecord(s); },
         "50,20250321,1.000000,0.0000,0.0000,3,G1\n"},
        // Texts that would break the line for a reader: quotes doubled, a comma quoted, line breaks dropped.
        {"quote in a description", [](std::ostream& s) { MarginGroup("ABC", "Main \"core\"").WriteRecord(s); },
         "16,\"ABC\",\"Main \"\"core\"\"\"\n"},
        {"line break in a description", [](std::ostream& s) { Exchange("X1", "Exch\r\n1", "F").WriteRecord(s); },
         "20,\"X1\",\"Exch1\",\"F\"\n"},
        {"comma in a group name", [](std::ostream& s) { Expiry("20250321", 1.0, 0.0, 0.0, 1, {"G,1"}).WriteRecord(s); },
         "50,20250321,1.000000,0.0000,0.0000,1,\"G,1\"\n"},
    };
    for (const Case& c : cases) {
        // A new stream for each case, so the comparison covers one line with its closing "\n" and
        // nothing left over from the case before.
        std::ostringstream stream;
        c.write(stream);
        EXPECT_EQ(stream.str(), c.line) << c.name;
    }
}

// The expected texts are the value with two decimals for the shift and four for the loss cover,
// cut to 4 and 6 characters. 12.5 gives "12.50" and "12.5000", cut to "12.5" and "12.500"; 100
// gives "100.00" and "100.0000", cut to "100." and "100.00", so a bare point can end the shift.
TEST_F(RecordWritersTest, CombinedContractShiftAndLossCoverAreCutToTheirWidths)
{
    struct Case {
        double value;
        const char* shift;
        const char* loss;
    };
    const Case cases[] = {
        {2.0, "2.00", "2.0000"},     {0.5, "0.50", "0.5000"}, {12.5, "12.5", "12.500"},
        {100.0, "100.", "100.00"},   {0.35, "0.35", "0.3500"}, {1.0, "1.00", "1.0000"},
        {0.125, "0.13", "0.1250"},  // a half rounds away from zero
    };
    for (const Case& c : cases) {
        std::ostringstream stream;
        MakeCombinedContract(c.value, c.value).WriteRecord(stream);
        // The search text runs from the currency before the two fields to the short option minimum
        // of 50 after them, so one digit too many or too few in either field fails the match.
        const std::string expected = std::string(",\"USD\",") + c.shift + "," + c.loss + ",50,";
        EXPECT_NE(stream.str().find(expected), std::string::npos) << c.value << ": " << stream.str();
    }
}

// Versions 0 and 6 give the tick value 5 decimals; 5, 7 and 8 give it 13. The rate is divided by
// the tick value and rounded to a whole number, halves away from zero: 1255 / 10 = 125.5 becomes
// 126 and -125.5 becomes -126. -4 / 10 = -0.4 becomes "0", without a sign.
TEST_F(RecordWritersTest, ContractTickValueDecimalsFollowTheVersionAndTheRateIsInTicks)
{
    struct Case {
        uint64_t version;
        double tickValue;
        double initialMarginRate;
        const char* tail;  // TickValue to the end of the line
    };
    const Case cases[] = {
        {6, 0.01, 1.0, "0.01000,1.00,2,1,100,0\n"},
        {5, 0.01, 1.0, "0.0100000000000,1.00,2,1,100,0\n"},
        {7, 0.01, 1.0, "0.0100000000000,1.00,2,1,100,0\n"},
        {8, 0.01, 1.0, "0.0100000000000,1.00,2,1,100,0\n"},
        {0, 0.01, 1.0, "0.01000,1.00,2,1,100,0\n"},
        {5, 10.0, 1250.0, "10.0000000000000,1.00,2,1,125,0\n"},
        // 125.5 ticks round up.
        {5, 10.0, 1255.0, "10.0000000000000,1.00,2,1,126,0\n"},
        {5, 10.0, 4.0, "10.0000000000000,1.00,2,1,0,0\n"},
        {5, 10.0, -1255.0, "10.0000000000000,1.00,2,1,-126,0\n"},
        {5, 10.0, -4.0, "10.0000000000000,1.00,2,1,0,0\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream stream;
        MakeContract(c.tickValue, c.initialMarginRate).WriteRecord(stream, c.version);
        const std::string line = stream.str();
        // Compared from the end, as the fields before the tail do not vary. A line shorter than
        // the tail would make the unsigned subtraction wrap and substr throw std::out_of_range, so
        // the test would still fail.
        EXPECT_EQ(line.substr(line.size() - std::string(c.tail).size()), c.tail)
            << "version " << c.version << ": " << line;
    }
}

// A zero tick value gives no range in ticks: 0 is written and the warning says why.
TEST_F(RecordWritersTest, ZeroTickValueWritesRateZeroWithAWarning)
{
    // Must exist before the writes to collect their warnings. One log serves both rates, hence the
    // two warnings expected below.
    Testing::RecordedLog log;
    // A plain division would give infinity for 1250 / 0 and not-a-number for 0 / 0, so both rates
    // need the special case.
    for (const double rate : {1250.0, 0.0}) {
        std::ostringstream stream;
        MakeContract(0.0, rate).WriteRecord(stream, 5);
        EXPECT_EQ(stream.str(), "40,\"F1\",\"F\",\"Fut 1\",\"USD\",100,1,0.0000000000000,1.00,2,1,0,0\n") << rate;
    }
    // A rate of 0 warns as well, so the same text is expected twice. It shows the tick value with
    // five decimals, although the version 5 line has thirteen.
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>(2, "Potential Data Problem at line: {Contract F1 F}; Reason: {No Initial Margin "
                                          "Rate in ticks for Tick Value 0.00000; writing 0}"));
}

// The records in the order the generator writes them, read back as the model held them.
TEST_F(RecordWritersTest, EveryRecordReadsBackWithTheValuesTheModelHeld)
{
    const MarginGroup marginGroup("M\"1", "Main, \"core\" group");
    const Exchange exchange("X,1", "\"Exch\"", "F");
    // 2.5 and 0.35 fit their widths as "2.50" and "0.3500" and so read back whole. A shift of
    // 0.125 would be written as "0.13" and fail the comparison below.
    const CombinedContract combinedContract("CC1", "Combined \"1\", main", "CG", "MG1", "USD", 2.5, 0.35, 50, 10, 1,
                                            10, "20251231");
    const Contract contract("F1", "O", "Opt, \"1\"", "USD", 100.0, 1, 12.5, 0.5, 2, 1.0, 1250.0, 1, "", "");
    // The factor has six decimals and the shifts have no more than four, which is what the line
    // can hold. The count equals the number of names, so GroupNames[2] is valid below.
    const Expiry expiry("20250321", 0.987654, 0.1, -0.05, 3, {"20250321", "G,2", "G\"3"});

    std::ostringstream lines;
    marginGroup.WriteRecord(lines);
    exchange.WriteRecord(lines);
    combinedContract.WriteRecord(lines);
    // The reader puts a version 5 header before this version 7 line. Both versions write thirteen
    // decimals, so the line is the same; a version 6 line would carry five.
    contract.WriteRecord(lines, 7);
    expiry.WriteRecord(lines);
    RecordReader reader;
    const std::vector<Record> records = reader.Read(lines.str());

    // ASSERT ends the test on a wrong count, since the records are then taken by position.
    ASSERT_EQ(records.size(), 5u);
    const Record& r16 = records[0];
    EXPECT_EQ(r16.Key(), "16");
    EXPECT_EQ(Text(r16, "MarginGroup"), marginGroup.Code);
    EXPECT_EQ(Text(r16, "Description"), marginGroup.Description);

    const Record& r20 = records[1];
    EXPECT_EQ(r20.Key(), "20");
    EXPECT_EQ(Text(r20, "ExchangeCode"), exchange.Code);
    EXPECT_EQ(Text(r20, "Description"), exchange.Description);
    EXPECT_EQ(Text(r20, "FileIdentifier"), exchange.FileIdentifier);

    const Record& r30 = records[2];
    EXPECT_EQ(r30.Key(), "30");
    // The key counts as a field: "30" and the twelve values after it.
    EXPECT_EQ(r30.FieldCount(), 13u);
    EXPECT_EQ(Text(r30, "CombinedCode"), combinedContract.CombinedCode);
    EXPECT_EQ(Text(r30, "Description"), combinedContract.Description);
    EXPECT_EQ(Text(r30, "ContractGroup"), combinedContract.ContractGroup);
    EXPECT_EQ(Text(r30, "InitialMarginGroup"), combinedContract.InitialMarginGroup);
    EXPECT_EQ(Text(r30, "MarginCurrency"), combinedContract.MarginCurrency);
    EXPECT_DOUBLE_EQ(Number(r30, "ExtremePriceShift"), combinedContract.ExtremePriceShift);
    EXPECT_DOUBLE_EQ(Number(r30, "LossCovered"), combinedContract.LossCovered);
    EXPECT_EQ(r30["ShortOptionMinimum"].AsLong(true), combinedContract.ShortOptionMinimum);
    EXPECT_EQ(r30["StrategySpreadMethod"].AsLong(true), combinedContract.StrategySpreadMethod);
    EXPECT_EQ(r30["IntermonthSpreadMethod"].AsLong(true), combinedContract.IntermonthSpreadMethod);
    EXPECT_EQ(r30["PromptDateMethod"].AsLong(true), combinedContract.PromptDateMethod);
    EXPECT_EQ(Text(r30, "EndOfRiskPeriod"), combinedContract.EndOfRiskPeriod);

    const Record& r40 = records[3];
    EXPECT_EQ(r40.Key(), "40");
    EXPECT_EQ(Text(r40, "ContractCode"), contract.ContractCode);
    EXPECT_EQ(Text(r40, "GenericType"), contract.GenericType);
    EXPECT_EQ(Text(r40, "Description"), contract.Description);
    EXPECT_EQ(Text(r40, "ContractCurrency"), contract.ContractCurrency);
    EXPECT_DOUBLE_EQ(Number(r40, "TickDenominator"), contract.TickDenominator);
    EXPECT_EQ(r40["TickNumerator"].AsLong(true), contract.TickNumerator);
    EXPECT_DOUBLE_EQ(Number(r40, "TickValue"), contract.TickValue);
    EXPECT_DOUBLE_EQ(Number(r40, "DeltaDivisor"), contract.DeltaDivisor);
    EXPECT_EQ(r40["DecimalLocator"].AsLong(true), contract.DecimalLocator);
    EXPECT_DOUBLE_EQ(Number(r40, "StrikeDenominator"), contract.StrikeDenominator);
    // The scanning range of 1250 in money is 100 ticks of 12.5.
    EXPECT_DOUBLE_EQ(Number(r40, "InitialMarginRate") * contract.TickValue, contract.InitialMarginRate);
    EXPECT_EQ(r40["SettlementStyle"].AsLong(true), contract.SettlementStyle);

    const Record& r50 = records[4];
    EXPECT_EQ(r50.Key(), "50");
    EXPECT_EQ(Text(r50, "ExpiryDate"), expiry.ExpiryDate);
    EXPECT_DOUBLE_EQ(Number(r50, "DiscountFactor"), expiry.DiscountFactor);
    EXPECT_DOUBLE_EQ(Number(r50, "VolShiftUp"), expiry.VolShiftUp);
    EXPECT_DOUBLE_EQ(Number(r50, "VolShiftDown"), expiry.VolShiftDown);
    EXPECT_EQ(r50["NumberOfGroups"].AsUInt64(true), expiry.NumberOfGroups);
    EXPECT_EQ(Text(r50, "ExpiryGroup1"), expiry.GroupNames[0]);
    EXPECT_EQ(Text(r50, "ExpiryGroup2"), expiry.GroupNames[1]);
    EXPECT_EQ(Text(r50, "ExpiryGroup3"), expiry.GroupNames[2]);
    // Three groups were written. The name of a fourth can still be asked for and reads as an empty
    // text.
    EXPECT_EQ(Text(r50, "ExpiryGroup4"), "");
}

// Quotes and commas anywhere in a quoted text, in the middle of a line and at its end.
TEST_F(RecordWritersTest, QuotedTextsReadBackUnchanged)
{
    // Writing doubles each inner quote and puts quotes around the whole: a"b becomes "a""b", and a
    // text of two quotes becomes six. Reading has to undo both, also where a doubled quote touches
    // the closing one or stands next to a comma.
    const std::vector<std::string> texts = {"a\"b", "\"a", "a\"", "\"\"", "\"\"\"", "a,b", "a\"\"b",
                                            ",",    "\"a,b\"", "x]]>y", "\"\",\"", "a\"b\"c,d"};
    std::ostringstream lines;
    for (const std::string& text : texts) {
        MarginGroup(text, text).WriteRecord(lines);
    }
    RecordReader reader;
    const std::vector<Record> records = reader.Read(lines.str());

    // A misread quote could join or split lines and change the count, so the test stops before the
    // loop indexes records that may not exist.
    ASSERT_EQ(records.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Text(records[i], "MarginGroup"), texts[i]) << i;
        EXPECT_EQ(Text(records[i], "Description"), texts[i]) << i;
    }
}

} // namespace
} // namespace Tolvarin::Calc
