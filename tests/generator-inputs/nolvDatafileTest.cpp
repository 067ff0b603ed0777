/*
 * Checks how NolvDatafile recognises the rows of a versioned parameter file and lays out their
 * fields. Each row's kind is cut from its second value, and the version set by the latest accepted
 * header, carried as the file's context, decides how logical commodity rows are read. The tests
 * parse a fixture in the constructor while a recorder collects the rows, then compare both the
 * recording and rows read again by number with tables of expected values. Lines that are not
 * recognised keep their number but yield a warning and no row. The remaining tests cover the key
 * extraction by itself and files that fail to read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/errorException.h"
#include "common/logger.h"
#include "generator-inputs/nolvDatafile.h"
#include "tests/generator-inputs/rowRecorder.h"
#include "tests/params/recordingLog.h"

using namespace Tolvarin::Params;
using namespace GeneratorInputsTest;
using Tolvarin::Common::ErrorException;

namespace {

// The file is kept beside the recorded rows so that a test can compare what the callback saw with
// what the file still holds under the same row number.
struct NolvRead {
    std::unique_ptr<NolvDatafile> file;
    std::vector<Row> rows;
};

// The recorder and callback end with this function while the file lives on. That is enough because
// the constructor does all the parsing, so every row has been delivered before the recording is
// copied.
NolvRead ReadNolv(const std::string& fixture)
{
    RowRecorder recorder;
    RowCallback callback(&RowRecorder::OnNolvRow, &recorder);
    NolvRead read;
    read.file = std::make_unique<NolvDatafile>(fixture, DataPath(fixture), &callback);
    read.rows = recorder.rows;
    return read;
}

// The action is a callable so that the throwing expression, be it a constructor or a subscript,
// runs inside the try block. A missing error is reported without ending the test, and an exception
// of another type is not caught here.
template <typename Action>
void ExpectError(Action action, int32_t code, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.Code(), code);
        EXPECT_EQ(e.Message(), message);
    }
}

// Every row of the version 8 fixture, field by field as written there.
struct KindCase {
    // The name is that of the record definition, while kind is the key found in the line. Several
    // kinds could not be told from the name alone: a header's key is its interface name, such as
    // "NOLV8 Parameters", and not "HDR".
    const char* name;
    const char* kind;
    Fields fields;
};

// Entries stand in the order of the fixture's lines, so entry i is line i + 1. Values are kept
// exactly as written, which is why the two REC rows expect "Y" and "y".
const std::vector<KindCase>& VersionEightRows()
{
    static const std::vector<KindCase> rows = {
        {"HeaderRecord", "NOLV8 Parameters",
         {{"Identifier", "HDR"}, {"InterfaceName", "NOLV8 Parameters"}, {"InterfaceVersion", "8.0"},
          {"ExchangeCode", "Z"}, {"CreationDate", "20211222"}, {"CreationTime", "120000"},
          {"ExchangeShortName", "Test exchange"}}},
        {"RecordTypeDetails", "REC",
         {{"Identifier", "DAT"}, {"Type", "REC"}, {"RecordType", "LOG"},
          {"RecordDescription", "Logical commodity, per combined contract"}, {"RecordInUse", "Y"}}},
        {"RecordTypeDetails", "REC",
         {{"Identifier", "DAT"}, {"Type", "REC"}, {"RecordType", "CON"}, {"RecordDescription", "Physical commodity"},
          {"RecordInUse", "y"}}},
        {"LogicalCommodity", "LOG",
         {{"Identifier", "DAT"}, {"Type", "LOG"}, {"Exchange", "Z"}, {"LogicalCommodity", "TST"},
          {"MarginCurrency", "ZZD"}, {"DefaultVolatilityShiftUp", "0.25"}, {"DefaultVolatilityShiftDown", "0.2"},
          {"ShortOptionMinimunCharge", "150"}, {"StrategySpreadChargeMethod", "1"}, {"IntermonthSpreadMethod", "2"},
          {"MonthTierPeriodType", "M"}, {"SpotMonthChargeMethod", "1"}, {"IntermonthExchangeCode", "Z"},
          {"IntermonthPhysicalCommodity", "FUT"}, {"IntermonthContractType", "F"}, {"ExtremePriceShift", "3"},
          {"LossCovered", "0.35"}, {"Description", "Test logical commodity"}, {"ChargeRepresentation", "P"},
          {"StrategyFrontMonthType", "W"}, {"MarginGroup", "MG1"}, {"StrategyIntervalType", "I"}}},
        {"PhysicalCommodity", "CON",
         {{"Identifier", "DAT"}, {"Type", "CON"}, {"Exchange", "Z"}, {"PhysicalCommodity", "FUT"},
          {"GenericType", "F"}, {"ScanningRange", "1500"}, {"LogicalCommodity", "TST"}, {"VolShiftExpiry", "U"},
          {"PositionAllocation", "F"}}},
        {"StrategySpread", "SSP",
         {{"Identifier", "DAT"}, {"Type", "SSP"}, {"Exchange", "Z"}, {"LogicalCommodity", "TST"},
          {"StrategyType", "CAL"}, {"PeriodType", "M"}, {"FirstMonth", "1"}, {"ChargeRate", "45.5"}}},
        {"IntermonthTier", "IMT",
         {{"Identifier", "DAT"}, {"Type", "IMT"}, {"Exchange", "Z"}, {"LogicalCommodity", "TST"}, {"TierNo", "1"},
          {"Start", "0"}, {"End", "99999999"}, {"VolatilityShiftUp", "0.1"}, {"VolatilityShiftDown", "0.05"}}},
        {"IntermonthSpread", "IMS",
         {{"Identifier", "DAT"}, {"Type", "IMS"}, {"Exchange", "Z"}, {"LogicalCommodity", "TST"}, {"SpreadNo", "3"},
          {"ChargeRate", "80"}}},
        {"IntermonthSpreadLeg", "ISL",
         {{"Identifier", "DAT"}, {"Type", "ISL"}, {"Exchange", "Z"}, {"LogicalCommodity", "TST"}, {"SpreadNo", "3"},
          {"Tier", "2"}, {"MarketSide", "A"}, {"DeltaRatio", "-1"}}},
        {"SpotMonthCharge", "SMC",
         {{"Identifier", "DAT"}, {"Type", "SMC"}, {"Exchange", "Z"}, {"LogicalCommodity", "TST"},
          {"SpotMonth", "20220318"}, {"DeltaSign", "+"}, {"SpreadCharge", "120"}, {"OutrightCharge", "60"}}},
        {"SpotMonthChargeTemplate", "SMT",
         {{"Identifier", "DAT"}, {"Type", "SMT"}, {"Exchange", "Z"}, {"LogicalCommodity", "TST"},
          {"StartOffset", "0"}, {"EndOffset", "2"}, {"DeltaSign", "-"}, {"SpreadCharge", "100"},
          {"OutrightCharge", "50"}}},
        {"ScrafTiers", "SCT",
         {{"Identifier", "DAT"}, {"Type", "SCT"}, {"Exchange", "Z"}, {"LogicalCommodity", "TST"},
          {"StartMonth", "1"}, {"EndMonth", "3"}, {"ScalingFactor", "0.75"}}},
        {"IntercontractTier", "ICT",
         {{"Identifier", "DAT"}, {"Type", "ICT"}, {"Exchange", "Z"}, {"LogicalCommodity", "TST"}, {"TierNo", "1"},
          {"StartingIntermonthTier", "1"}, {"EndIntermonthTier", "2"}}},
        // Three legs; the fourth is empty.
        {"IntercontractSpread", "ICS",
         {{"Identifier", "DAT"}, {"Type", "ICS"}, {"Priority", "10"}, {"Method", "2"}, {"CreditRate", "0.6"},
          {"OffsetRate", "0.1"},
          {"Exch1", "Z"}, {"Log1", "TST"}, {"Tier1", "1"}, {"Ratio1", "1"}, {"Side1", "A"},
          {"Exch2", "Z"}, {"Log2", "TS2"}, {"Tier2", "1"}, {"Ratio2", "2"}, {"Side2", "B"},
          {"Exch3", "Y"}, {"Log3", "OTH"}, {"Tier3", "2"}, {"Ratio3", "3"}, {"Side3", "A"},
          {"Exch4", ""}, {"Log4", ""}, {"Tier4", ""}, {"Ratio4", ""}, {"Side4", ""}}},
    };
    return rows;
}

} // namespace

// Every row kind of a version 8 file reads by name to the values of its columns, in the callback
// and again by row number after the parse, which ends in the file's version.
TEST(NolvDatafile, EveryRowKindReadsItsFieldsByName)
{
    const NolvRead read = ReadNolv("nolvV8.csv");
    const std::vector<KindCase>& expected = VersionEightRows();
    // Checked first because the loop indexes the recorded rows by the size of the table.
    ASSERT_EQ(read.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].kind);
        const Row& row = read.rows[i];
        EXPECT_EQ(row.line, i + 1);
        EXPECT_EQ(row.name, expected[i].name);
        EXPECT_EQ(row.key, expected[i].kind);
        // The header is itself recognised in context 0, and its version takes effect only from the
        // next row on.
        EXPECT_EQ(row.context, i == 0 ? 0 : 8);
        EXPECT_EQ(row.fields, expected[i].fields);
        // All rows of this file stay readable after the parse, and they must give the same fields
        // as they did in the callback.
        EXPECT_EQ(ReadAll(*(*read.file)[row.line]()), expected[i].fields);
    }
    EXPECT_EQ(read.file->Context(), 8);
    EXPECT_EQ(read.file->Type(), "CSV");
}

// The header rows put their version in force: logical commodity rows are recognised only after
// one, in the layout of its version; every other kind in any context.
TEST(NolvDatafile, HeaderRowsSelectTheLayoutOfLogicalCommodityRows)
{
    // Has to exist before the file is read, since the warnings checked at the end are logged
    // during the parse.
    ParamsTest::RecordingLog log;
    // The count is not tied to this file and may already include warnings from elsewhere, so only
    // the difference is checked.
    const int32_t warningsBefore = Tolvarin::Common::WarningCount();
    const NolvRead read = ReadNolv("nolvVersions.csv");

    struct LineCase {
        uint32_t line;
        const char* name;  // nullptr: not recognised
        size_t fields;
        int32_t context;   // in which the row was recognised
    };
    const LineCase lines[] = {
        {1, nullptr, 0, 0},                 // a logical commodity row before any header
        {2, "RecordTypeDetails", 5, 0},
        {3, nullptr, 0, 0},                 // "NOLV9 Parameters"
        {4, "HeaderRecord", 6, 0},          // "NOLV4 Parameters": context 5
        {5, "LogicalCommodity", 19, 5},     // kind in quotes with spaces around
        {6, "LogicalCommodity", 19, 5},     // "LOGX"
        {7, "HeaderRecord", 7, 5},          // "NOLV6 Parameters"
        {8, "LogicalCommodity", 18, 6},
        {9, "PhysicalCommodity", 9, 6},     // Identifier "FOO"
        {10, "PhysicalCommodity", 9, 6},    // "CON" alone on its line
        {11, "HeaderRecord", 7, 6},         // "NOLV8 Parameters" not marked "HDR": no change
        {12, "LogicalCommodity", 18, 6},
        {13, "HeaderRecord", 7, 6},         // "NOLV7 ParametersX"
        {14, "LogicalCommodity", 21, 7},
        {15, nullptr, 0, 7},                // "ABC"
        {16, "HeaderRecord", 6, 7},         // "NOLV5 Parameters"
        {17, "LogicalCommodity", 19, 5},
    };
    // Moves separately from the line number, because unrecognised lines leave no recorded row: the
    // 17 lines give 14 rows.
    size_t next = 0;
    for (const LineCase& c : lines) {
        SCOPED_TRACE(c.line);
        if (c.name == nullptr) {
            // The number of an unrecognised line is not reused. Reading it fails as discarded, a
            // different message from that for a number past the end of the file.
            ExpectError([&] { (*read.file)[c.line]; }, 10,
                        "Internal Error: {Subscript refers to discarded record: " + std::to_string(c.line) +
                            " (nolvVersions.csv)}");
            // Leaves next where it is, so the following recognised line is matched with the right
            // recorded row.
            continue;
        }
        ASSERT_LT(next, read.rows.size());
        const Row& row = read.rows[next++];
        EXPECT_EQ(row.line, c.line);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.fields.size(), c.fields);
        EXPECT_EQ(row.context, c.context);
    }
    // Catches a row that was delivered without standing in the table, which the loop alone would
    // not notice.
    EXPECT_EQ(next, read.rows.size());
    EXPECT_EQ(read.file->Context(), 5);
    // The fixture has 17 lines, so 18 is the first number out of range.
    ExpectError([&] { (*read.file)[18]; }, 10, "Internal Error: {Subscript out of range: 18 (nolvVersions.csv)}");

    const std::vector<ParamsTest::LogEntry> unknown = log.WithCode(2);
    ASSERT_EQ(unknown.size(), 3u);
    EXPECT_EQ(unknown[0].text, "Unknown Record at line: {1}; Data: {DAT,LOG,Z,EARLY,ZZD}");
    EXPECT_EQ(unknown[1].text, "Unknown Record at line: {3}; Data: {HDR,NOLV9 Parameters,9.0,Z,20211222,120000}");
    EXPECT_EQ(unknown[2].text, "Unknown Record at line: {15}; Data: {DAT,ABC,Z,TST}");
    EXPECT_EQ(unknown[0].severity, 1u);  // a warning
    EXPECT_EQ(Tolvarin::Common::WarningCount(), warningsBefore + 3);
}

// Each layout has its own columns: a field of another version's layout is not there.
TEST(NolvDatafile, FieldsStandWhereTheirVersionPutsThem)
{
    const NolvRead read = ReadNolv("nolvVersions.csv");
    struct FieldCase {
        uint32_t line;
        const char* field;
        const char* value;  // nullptr: the layout lacks the field
    };
    // Fields do not simply accumulate with the version. LossCovered is there in context 5, gone in
    // 6 and back in 7, while MarginGroup appears in 6 and StrategyFrontMonthType in 7. A field
    // must therefore be looked up in the layout in force for its row, never assumed from a lower
    // version.
    const FieldCase fields[] = {
        {4, "ExchangeCode", "Z"},
        {4, "ExchangeShortName", nullptr},
        {5, "Type", "LOG"},
        {5, "LogicalCommodity", "V4L"},
        {5, "ExtremePriceShift", "2"},
        {5, "LossCovered", "0.3"},
        {5, "Description", "Version four"},
        {5, "ChargeRepresentation", "A"},
        {5, "MarginGroup", nullptr},
        {6, "Type", "LOGX"},
        {8, "Description", "Version six"},
        {8, "ChargeRepresentation", "A"},
        {8, "MarginGroup", "MG6"},
        {8, "ExtremePriceShift", nullptr},
        {8, "LossCovered", nullptr},
        {8, "StrategyFrontMonthType", nullptr},
        {9, "Identifier", "FOO"},
        {9, "LogicalCommodity", "V6L"},
        {10, "Identifier", "CON"},
        {10, "Type", ""},
        {11, "ExchangeShortName", "Ignored"},
        {12, "MarginGroup", "MG7"},
        {13, "InterfaceName", "NOLV7 ParametersX"},
        {14, "LossCovered", "0.32"},
        {14, "Description", "Version seven"},
        {14, "StrategyFrontMonthType", "F"},
        {14, "MarginGroup", "MG8"},
        {14, "StrategyIntervalType", nullptr},
        {16, "ExchangeShortName", nullptr},
        {17, "Description", "Version five"},
        {17, "StrategyFrontMonthType", nullptr},
    };
    for (const FieldCase& c : fields) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.field);
        const Record& row = *(*read.file)[c.line]();
        if (c.value == nullptr) {
            // The subscript itself throws, before any value is asked for.
            ExpectError([&] { row[c.field]; }, 13, std::string("Unknown field: {") + c.field + "} - truncated record?");
        } else {
            EXPECT_EQ(row[c.field].Value(true), c.value);
        }
    }
}

TEST(NolvDatafile, RowKindIsTheSecondValueCutToTheKeyLength)
{
    // Only supplies an object to call ExtractKey on; the lines examined are the ones in the table
    // below.
    const NolvRead read = ReadNolv("nolvV8.csv");
    struct KeyCase {
        const char* line;
        // An upper limit on the key's length, so a shorter value comes back whole: "LOG" is the
        // same at 16 and at 3.
        uint32_t length;
        const char* key;
    };
    // Quotes, surrounding blanks and a trailing carriage return are removed from the key. "NOLV7
    // Parameters" is exactly 16 characters long, so at that length the final X of "NOLV7
    // ParametersX" is dropped. A line with no comma gives its only value as the key, whereas an
    // empty second value gives an empty key and does not fall back on the first.
    const KeyCase keys[] = {
        {"DAT,LOG,Z,TST", 16, "LOG"},
        {"DAT,LOG,Z,TST", 3, "LOG"},
        {"DAT, \"LOG\" ,Z", 16, "LOG"},
        {"DAT,LOGX,Z", 16, "LOGX"},
        {"DAT,LOGX,Z", 3, "LOG"},
        {"HDR,NOLV7 ParametersX,7.0", 16, "NOLV7 Parameters"},
        {"HDR,NOLV7 ParametersX,7.0", 3, "NOL"},
        {"\"D A\",CON,Z", 3, "CON"},
        {"CON", 16, "CON"},
        {"DAT,LOG\r", 16, "LOG"},
        {"DAT,,LOG", 16, ""},
        {"DAT,", 3, ""},
    };
    for (const KeyCase& c : keys) {
        EXPECT_EQ(read.file->ExtractKey(c.line, c.length), c.key) << c.line << " / " << c.length;
    }
}

TEST(NolvDatafile, UnreadableFilesFail)
{
    // One recorder serves both failing files, so the count at the end covers the two together.
    RowRecorder recorder;
    RowCallback callback(&RowRecorder::OnNolvRow, &recorder);
    const std::string missing = DataPath("missing.csv");
    // The error quotes the path that was tried, not the display name passed as the first argument.
    ExpectError([&] { NolvDatafile("missing.csv", missing, &callback); }, 15, "Failed to open file: {" + missing + "}");
    // The quote opened in the row kind is never closed.
    ExpectError([&] { NolvDatafile("nolvUnclosedQuote.csv", DataPath("nolvUnclosedQuote.csv"), &callback); }, 12,
                "Badly formed/empty field: {DAT,\"LOG,Z,TST}");
    // The missing file can add no rows, so the single one comes from the second file, delivered
    // before its bad line stopped the parse.
    EXPECT_EQ(recorder.rows.size(), 1u);
}
