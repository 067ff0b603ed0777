/*
 * Checks that risk parameter files load alike from their delimited and fixed-width encodings, for
 * several format versions, on demand and in full. A Loader acts as the record callback: it lists
 * the line and key of each record handed to it, consumes the mappings "21" and fills an index. The
 * tests then read records back by line and compare them with a table, with the other encoding, or
 * with the expected refusal or warnings. Constructing a Loader clears the scenario set that all
 * loaders share, so the order in which loaders are made and files are read matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/errorException.h"
#include "tests/params/recordingLog.h"
#include "tests/params/riskParameterLoader.h"

using namespace Tolvarin::Params;
using ParamsTest::DataPath;
using ParamsTest::Loader;

namespace {

using Fields = std::vector<std::pair<const char*, const char*>>;

// The fields of the first record of every code in the fixtures riskParameters*.{csv,dat}, as
// written there; every field not named here is empty. Fields that an older version's layout does
// not have are simply absent from its records.
const std::map<std::string, Fields>& Expected()
{
    // Values are compared as text, so "0.5000" must keep its trailing zeros. The header's
    // FormatVersion is left out because it differs from file to file;
    // CheckEveryFieldOfEveryRecordKind adds it. The sixteen losses of the "60" go with the
    // header's sixteen scenarios.
    static const std::map<std::string, Fields> expected = {
        {"10", {{"Key", "10"}, {"FileType", "R"}, {"BusinessDate", "20240115"}, {"FileIdentifier", "F"},
                {"FileCreationDate", "20240115"}, {"FileCreationTime", "173000"}, {"NumberOfScenarios", "16"}}},
        {"11", {{"Key", "11"}, {"ContractType", "F"}, {"GenericType", "F"}, {"Description", "Future"}}},
        {"12", {{"Key", "12"}, {"CurrencyCode", "USD"}, {"Description", "US Dollar"}, {"Exponent", "-2"}}},
        {"13", {{"Key", "13"}, {"ContractCurrency", "EUR"}, {"MarginCurrency", "USD"}, {"FxRate", "1.1"},
                {"ShiftUp", "0.05"}, {"ShiftDown", "0.04"}}},
        {"14", {{"Key", "14"}, {"ContractGroup", "MG1"}, {"SpreadPriority", "1"}, {"SpreadMethod", "10"},
                {"CreditRate", "0.5000"}, {"OffsetRate", "0.2500"}, {"NumberOfLegs", "2"}, {"ExchangeCode1", "XEX"},
                {"CombinedContract1", "AAA"}, {"TierNumber1", "1"}, {"SpreadSide1", "A"}, {"DeltaSpreadRatio1", "1"},
                {"ExchangeCode2", "YEX"}, {"CombinedContract2", "BBB"}, {"TierNumber2", "1"}, {"SpreadSide2", "B"},
                {"DeltaSpreadRatio2", "2"}}},
        {"15", {{"Key", "15"}, {"ScenarioNumber", "1"}, {"Description", "Unch, vol up"}, {"PairedScenario", "2"}}},
        {"16", {{"Key", "16"}, {"MarginGroup", "MG1"}, {"Description", "Main margin group"}}},
        {"20", {{"Key", "20"}, {"ExchangeCode", "XEX"}, {"Description", "Exch X"}, {"FileIdentifier", "F"}}},
        {"21", {{"Key", "21"}, {"ContractCode", "AAA"}, {"ContractType", "C"}, {"ExpiryDate", "20240315"},
                {"StrikePrice", "100"}, {"MappedContractCode", "AAA"}, {"MappedContractType", "F"},
                {"MappedExpiryDate", "20240315"}, {"MappedStrikePrice", "0"}, {"CompositeDelta", "0.5000"}}},
        {"30", {{"Key", "30"}, {"CombinedCode", "AAA"}, {"Description", "Combined A"}, {"ContractGroup", "CG1"},
                {"InitialMarginGroup", "MG1"}, {"MarginCurrency", "USD"}, {"ExtremePriceShift", "2.00"},
                {"LossCovered", "0.3500"}, {"ShortOptionMinimum", "100"}, {"StrategySpreadMethod", "10"},
                {"IntermonthSpreadMethod", "10"}, {"PromptDateMethod", "10"}, {"EndOfRiskPeriod", "20241231"}}},
        {"31", {{"Key", "31"}, {"NumberOfTiers", "2"}, {"Tier1", "1"}, {"StartExpiry1", "20240301"},
                {"EndExpiry1", "20240331"}, {"Tier2", "2"}, {"StartExpiry2", "20240401"}, {"EndExpiry2", "20240630"}}},
        {"32", {{"Key", "32"}, {"Priority", "1"}, {"ChargeRate", "12.5"}, {"NumberOfLegs", "2"}, {"Tier1", "1"},
                {"DeltaRatio1", "1"}, {"MarketSide1", "A"}, {"Tier2", "2"}, {"DeltaRatio2", "1"}, {"MarketSide2", "B"}}},
        {"33", {{"Key", "33"}, {"NumberOfExpiryGroups", "2"}, {"ExpiryGroup1", "20240315"}, {"SpreadCharge1", "10"},
                {"OutrightCharge1", "20"}, {"DeltaSign1", "B"}, {"ExpiryGroup2", "20240615"}, {"SpreadCharge2", "15"},
                {"OutrightCharge2", "25"}, {"DeltaSign2", "L"}}},
        {"34", {{"Key", "34"}, {"NumberOfTiers", "2"}, {"ICTier1", "1"}, {"StartMonthTier1", "1"},
                {"EndMonthTier1", "1"}, {"ICTier2", "2"}, {"StartMonthTier2", "2"}, {"EndMonthTier2", "2"}}},
        {"35", {{"Key", "35"}, {"Priority", "1"}, {"ChargeRate", "25"}, {"NumberOfLegs", "2"},
                {"ExpiryGroup1", "20240315"}, {"DeltaRatio1", "1"}, {"MarketSide1", "A"}, {"ExpiryGroup2", "20240615"},
                {"DeltaRatio2", "1"}, {"MarketSide2", "B"}}},
        {"36", {{"Key", "36"}, {"RegulatoryRegime", "REG"}, {"MemberMarginRatio", "1.000"},
                {"HedgerMarginRatio", "1.100"}, {"SpeculatorMarginRatio", "1.350"}, {"OtherMarginRatio", "1.200"}}},
        {"37", {{"Key", "37"}, {"Description", "House ratio"}, {"Ratio", "1.000"}}},
        {"40", {{"Key", "40"}, {"ContractCode", "AAA"}, {"GenericType", "F"}, {"Description", "Future A"},
                {"ContractCurrency", "USD"}, {"TickDenominator", "1"}, {"TickNumerator", "1"}, {"TickValue", "10.0"},
                {"DeltaDivisor", "1.00"}, {"DecimalLocator", "0"}, {"StrikeDenominator", "1"},
                {"InitialMarginRate", "300"}, {"SettlementStyle", "0"}}},
        {"50", {{"Key", "50"}, {"ExpiryDate", "20240315"}, {"DiscountFactor", "0.999000"}, {"VolShiftUp", "0.0000"},
                {"VolShiftDown", "0.0000"}, {"NumberOfGroups", "1"}, {"ExpiryGroup1", "20240315"}}},
        {"60", {{"Key", "60"}, {"StrikePrice", "0"}, {"ContractType", "F"}, {"LotSize", "1"},
                {"SettlementPrice", "10000"}, {"CompositeDelta", "1.0000"}, {"LossValue1", "0"}, {"LossValue2", "0"},
                {"LossValue3", "-100"}, {"LossValue4", "-100"}, {"LossValue5", "100"}, {"LossValue6", "100"},
                {"LossValue7", "-200"}, {"LossValue8", "-200"}, {"LossValue9", "200"}, {"LossValue10", "200"},
                {"LossValue11", "-300"}, {"LossValue12", "-300"}, {"LossValue13", "300"}, {"LossValue14", "300"},
                {"LossValue15", "-210"}, {"LossValue16", "210"}}},
    };
    return expected;
}

// Every field of a record as (name, value), in line order.
template <typename RecordT>
std::vector<std::pair<std::string, std::string>> AllFields(const RecordT& record)
{
    std::vector<std::pair<std::string, std::string>> fields;
    // The names come from the record's own definition, so the result follows the layout of the
    // version the record was read with. Empty fields are listed too, which lets a caller notice a
    // value in a field that should have none.
    for (size_t i = 0; i < record.FieldCount(); ++i) {
        fields.emplace_back(record.Definition(i).Name(), record[i].Value(true));
    }
    return fields;
}

// The records of a loaded file, in line order: (line, key, fields), read after the load.
template <typename FileT>
std::vector<std::pair<uint32_t, std::vector<std::pair<std::string, std::string>>>> ReadAll(
    FileT& file, const Loader<FileT>& loader)
{
    std::vector<std::pair<uint32_t, std::vector<std::pair<std::string, std::string>>>> records;
    for (const auto& [line, key] : loader.m_records) {
        // A consumed line, such as a mapping "21" for which the callback returned a negative
        // number, is no longer there to be read, though m_records still lists it. With loading on
        // demand, the records the callback did not need are parsed only here.
        if (!file.IsConsumed(line)) {
            records.emplace_back(line, AllFields(*file[line]()));
        }
    }
    return records;
}

// A fixture, named without its extension, and what loading it should give. The codes are those of
// Expected() that must not reach the callback. The warnings count lines, not codes: the delimited
// version 4 file lacks just "21" but has three such lines, hence 3 warnings.
struct VersionCase {
    const char* file;
    int32_t version;
    std::vector<std::string> unrecognisedCodes;
    int warnings;
};

// Compares the first record of each code with Expected() in both directions: each field of the
// record must have the listed value or be empty, and each listed value must be found in the
// record, apart from the few fields that version 3 does not have.
template <typename FileT>
void CheckEveryFieldOfEveryRecordKind(const VersionCase& c, bool lazyLoad)
{
    SCOPED_TRACE(std::string(c.file) + ParamsTest::Encoding<FileT>::Extension + (lazyLoad ? " on demand" : " in full"));
    // Created before the load, since the warnings counted below are given while the file is read.
    ParamsTest::RecordingLog log;
    Loader<FileT> loader;
    auto file = loader.Load(DataPath(std::string(c.file) + ParamsTest::Encoding<FileT>::Extension), lazyLoad);
    EXPECT_EQ(log.WithCode(2).size(), static_cast<size_t>(c.warnings));

    std::map<std::string, uint32_t> firstLine;
    for (const auto& [line, key] : loader.m_records) {
        // The emplace call leaves an existing entry alone, so a code keeps the line of its first
        // record, the one the table describes.
        firstLine.emplace(key, line);
    }
    for (const auto& [code, fields] : Expected()) {
        const bool unrecognised =
            std::find(c.unrecognisedCodes.begin(), c.unrecognisedCodes.end(), code) != c.unrecognisedCodes.end();
        EXPECT_EQ(firstLine.count(code), unrecognised ? 0u : 1u) << code;
        if (code == "21" && !unrecognised) {
            // The callback consumed the mappings: their fields were read while the file was read.
            const Fields& expected = Expected().at("21");
            // The whole lists are compared, so unlike the other codes a "21" must have just these
            // fields in this order. The Loader copied them from the first mapping it met, before
            // the line was consumed.
            EXPECT_EQ(loader.m_firstMapping,
                      (std::vector<std::pair<std::string, std::string>>(expected.begin(), expected.end())));
            continue;
        }
        if (unrecognised || firstLine.count(code) == 0) {
            continue;
        }
        const auto& record = *(*file)[firstLine[code]]();
        // A copy of the expected values from which each field found in the record is struck off,
        // so that whatever is left at the end was missing from the record.
        std::map<std::string, std::string> values(fields.begin(), fields.end());
        if (code == "10") {
            values["FormatVersion"] = std::to_string(c.version);
        }
        for (const auto& [name, value] : AllFields(record)) {
            // A field that the table does not name must be empty, so a value that slipped into a
            // neighbouring field fails here as well.
            EXPECT_EQ(value, values.count(name) ? values[name] : "") << code << " " << name;
            values.erase(name);
        }
        // What remains are the fields that only a later version's layout has.
        for (const auto& [name, value] : values) {
            // The rfind call with position 0 tests for a prefix. In a version 3 file the "14"
            // leaves TierNumber1 and TierNumber2 over, and the "30" leaves StrategySpreadMethod.
            // Anything else left over is a failure, and so is any leftover in version 4 or 5.
            const bool versioned = name.rfind("TierNumber", 0) == 0 || name == "StrategySpreadMethod";
            EXPECT_TRUE(versioned && c.version == 3) << code << " lacks " << name;
        }
    }
}

// The encodings need separate tables because they lack different codes in the same version. The
// fixed-width version 4 file has three "21" lines and one "36" that are not recognised, which
// makes 4 warnings; in version 3 one "35" comes on top and makes 5. The delimited layouts know
// "35" and "36" in both versions, so only the three mappings count there.
const VersionCase kFixedCases[] = {
    {"riskParameters", 5, {}, 0},
    {"riskParametersV4", 4, {"21", "36"}, 4},
    {"riskParametersV3", 3, {"21", "35", "36"}, 5},
};
const VersionCase kDelimitedCases[] = {
    {"riskParameters", 5, {}, 0},
    {"riskParametersV4", 4, {"21"}, 3},
    {"riskParametersV3", 3, {"21"}, 3},
};

} // namespace

TEST(RiskParameterFile, EveryRecordOfEveryVersionReadsItsFieldsByName)
{
    for (const bool lazyLoad : {true, false}) {
        for (const VersionCase& c : kFixedCases) {
            CheckEveryFieldOfEveryRecordKind<V5Datafile>(c, lazyLoad);
        }
        for (const VersionCase& c : kDelimitedCases) {
            CheckEveryFieldOfEveryRecordKind<VCSVDatafile>(c, lazyLoad);
        }
    }
}

TEST(RiskParameterFile, BothEncodingsOfTheSameContentGiveIdenticalRecords)
{
    for (const char* name : {"riskParameters", "riskParametersV4", "riskParametersV3", "riskParameters20Scenarios",
                             "riskParametersTwoHeaders"}) {
        for (const bool lazyLoad : {true, false}) {
            SCOPED_TRACE(std::string(name) + (lazyLoad ? " on demand" : " in full"));
            Loader<VCSVDatafile> delimitedLoader;
            auto delimited = delimitedLoader.Load(DataPath(std::string(name) + ".csv"), lazyLoad);
            // Read before the second Loader is made, because its constructor clears the shared
            // scenario set that this file filled.
            const auto delimitedRecords = ReadAll(*delimited, delimitedLoader);
            Loader<V5Datafile> fixedLoader;
            auto fixed = fixedLoader.Load(DataPath(std::string(name) + ".dat"), lazyLoad);
            const auto fixedRecords = ReadAll(*fixed, fixedLoader);
            if (std::string(name) == "riskParametersV4" || std::string(name) == "riskParametersV3") {
                // The fixed-width encoding has no "36" before version 5 and no "35" before version 4.
                EXPECT_LT(fixedRecords.size(), delimitedRecords.size());
                continue;
            }
            // Two empty lists would be equal too, so this makes sure that there was something to
            // compare.
            EXPECT_GT(fixedRecords.size(), 10u);
            // Line numbers are part of the comparison, so both encodings must have the same
            // records on the same lines.
            EXPECT_EQ(delimitedRecords, fixedRecords);
            // ReadAll leaves out the consumed mappings, so they are compared through what the
            // callback kept of them.
            EXPECT_EQ(delimitedLoader.m_mappings, fixedLoader.m_mappings);
        }
    }
}

TEST(RiskParameterFile, CrlfLineEndsBlankLinesAndQuotedKeysReadLikeThePlainFile)
{
    for (const bool lazyLoad : {true, false}) {
        ParamsTest::RecordingLog log;
        Loader<VCSVDatafile> plainLoader;
        auto plain = plainLoader.Load(DataPath("riskParameters.csv"), lazyLoad);
        Loader<VCSVDatafile> crlfLoader;
        auto crlf = crlfLoader.Load(DataPath("riskParametersCrlf.csv"), lazyLoad);
        // One log covers both loads, so neither the blank lines nor the quoted keys may be
        // reported as unrecognised.
        EXPECT_TRUE(log.WithCode(2).empty());
        // The pairs hold line numbers as well as keys, so the records must come out under the same
        // numbers in spite of the blank lines.
        EXPECT_EQ(crlfLoader.m_records, plainLoader.m_records);
        EXPECT_EQ(ReadAll(*crlf, crlfLoader), ReadAll(*plain, plainLoader));
        // Shows that the three mappings reached the callback, which ReadAll cannot tell because it
        // skips consumed lines.
        EXPECT_EQ(crlfLoader.m_mappings.size(), 3u);
    }
}

namespace {

// A header line of each encoding with the given file type and format version text.
std::string HeaderLine(bool fixed, const std::string& fileType, const std::string& version)
{
    // The fixed-width version field is two characters wide and filled from the left: "5" becomes "
    // 5" and an empty version two spaces, while "-1" fits as it is. Without the padding all later
    // columns would shift. The min keeps the unsigned subtraction from wrapping round if the text
    // is longer than two. Both forms end in a line break and announce one scenario.
    if (fixed) {
        std::string padded = version;
        padded.insert(0, 2 - std::min<size_t>(2, padded.size()), ' ');
        return "10" + fileType + padded + "20240115F 20240115173000  1\n";
    }
    return "10," + fileType + "," + version + ",20240115,F,20240115,173000,1\n";
}

template <typename FileT>
void CheckHeaderRefusals()
{
    const bool fixed = std::is_same<FileT, V5Datafile>::value;
    struct Case {
        const char* fileType;
        const char* version;
        const char* refusal;  // the text of error 17, or null when the header is accepted
    };
    // The file type and the version are both judged before the refusal, so "X" with "7" gives one
    // message with both complaints, the type first. Versions "0" and empty are accepted, although
    // "7" and "-1" are not.
    const Case cases[] = {
        {"R", "7", "Invalid Risk Parameter File: {FormatVersion not supported: 7}"},
        {"X", "5", "Invalid Risk Parameter File: {FileType must be 'R'}"},
        {"X", "7", "Invalid Risk Parameter File: {FileType must be 'R'. FormatVersion not supported: 7}"},
        {"R", "-1", "Invalid Risk Parameter File: {FormatVersion not supported: -1}"},
        {"R", "5", nullptr},
        {"R", "3", nullptr},
        {"R", "0", nullptr},
        {"R", "", nullptr},
    };
    for (const Case& c : cases) {
        // Each file needs a scenario, or the accepted headers would fail for lack of one. The
        // delimited description has no comma, since an unquoted one would split the field.
        const std::string scenario = fixed ? "15  1Unch, vol up     1\n" : "15,1,Unch,1\n";
        const std::string path = ParamsTest::WriteTempFile(std::string("header") + ParamsTest::Encoding<FileT>::Extension,
                                                           HeaderLine(fixed, c.fileType, c.version) + scenario);
        Loader<FileT> loader;
        if (c.refusal == nullptr) {
            auto file = loader.Load(path, true);
            // An empty version reads as 0, which is also what atoi returns for an empty text, so
            // one comparison serves all accepted rows.
            EXPECT_EQ(file->Context(), std::atoi(c.version)) << c.version;
            continue;
        }
        try {
            // The header is judged by the callback while the file is being read, so the error
            // leaves the load itself and no file object comes into being.
            loader.Load(path, true);
            ADD_FAILURE() << c.fileType << c.version << " accepted";
        } catch (const Tolvarin::Common::ErrorException& error) {
            EXPECT_EQ(error.Code(), 17);
            EXPECT_EQ(error.Message(), c.refusal);
        }
    }
}

// Loads a file of the given lines and returns the codes the callback was handed, in order.
template <typename FileT>
std::vector<std::string> RecognisedCodes(const std::vector<std::string>& lines, size_t& warnings)
{
    // Lines come without their line break, which is added here. Loading on demand suits lines that
    // consist of little more than a code, because the Loader then parses only the kinds it takes
    // values from.
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    ParamsTest::RecordingLog log;
    Loader<FileT> loader;
    auto file = loader.Load(ParamsTest::WriteTempFile(std::string("codes") + ParamsTest::Encoding<FileT>::Extension, text),
                            true);
    std::vector<std::string> codes;
    for (const auto& record : loader.m_records) {
        codes.push_back(record.second);
    }
    // Assigned and not added to, so a caller may use the same variable for several loads.
    warnings = log.WithCode(2).size();
    return codes;
}

} // namespace

TEST(RiskParameterFile, HeadersWithAWrongFileTypeOrVersionAreRefused)
{
    CheckHeaderRefusals<VCSVDatafile>();
    CheckHeaderRefusals<V5Datafile>();
}

TEST(RiskParameterFile, EachVersionRecognisesItsOwnRecordCodes)
{
    // One line per code after a header; lines of codes a version lacks give warning 2.
    const std::vector<std::string> codes = {"11", "12", "13", "14", "15", "16", "20", "21", "30", "31", "32",
                                            "33", "34", "35", "36", "37", "40", "50", "60"};
    struct Case {
        bool fixed;
        const char* version;
        std::vector<std::string> missing;
    };
    // Version "0" passes the header check but brings in no version's own codes, so "14", "21" and
    // "30" stay unrecognised in both encodings, and "35", "36" and "40" also in the fixed-width
    // one. Version 5 knows all nineteen codes of the list.
    const Case cases[] = {
        {false, "0", {"14", "21", "30"}},
        {false, "3", {"21"}},
        {false, "4", {"21"}},
        {false, "5", {}},
        {true, "0", {"14", "21", "30", "35", "36", "40"}},
        {true, "3", {"21", "35", "36"}},
        {true, "4", {"21", "36"}},
        {true, "5", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {HeaderLine(c.fixed, "R", c.version)};
        // Drops the line break that HeaderLine adds, because RecognisedCodes adds one to every
        // line and the file would otherwise get a blank line.
        lines.back().pop_back();
        std::vector<std::string> expected = {"10"};
        for (const std::string& code : codes) {
            // Only the scenario gets a number and a description, as the load cannot succeed
            // without a scenario. For the other kinds the bare code is enough to be recognised.
            lines.push_back(code == "15" ? (c.fixed ? "15  1Unch" : "15,1,Unch") : code);
            if (std::find(c.missing.begin(), c.missing.end(), code) == c.missing.end()) {
                expected.push_back(code);
            }
        }
        size_t warnings = 0;
        const std::vector<std::string> recognised =
            c.fixed ? RecognisedCodes<V5Datafile>(lines, warnings) : RecognisedCodes<VCSVDatafile>(lines, warnings);
        EXPECT_EQ(recognised, expected) << (c.fixed ? "fixed " : "delimited ") << c.version;
        // Each missing code stands on one line, so it must give exactly one warning. For the
        // fixed-width version "0" that is 6 warnings, with 14 recognised codes, the header
        // included.
        EXPECT_EQ(warnings, c.missing.size()) << (c.fixed ? "fixed " : "delimited ") << c.version;
    }
}

TEST(RiskParameterFile, LinesBeforeTheHeaderSeeOnlyTheRecordsOfEveryVersion)
{
    size_t warnings = 0;
    // The same line "30,AAA" stands before and after the header. The first gives the one warning,
    // because no version is known yet, and the second is recognised. The scenario needs no header.
    const std::vector<std::string> recognised =
        RecognisedCodes<VCSVDatafile>({"15,1,Unch", "30,AAA", "10,R,5,20240115", "30,AAA"}, warnings);
    EXPECT_EQ(recognised, (std::vector<std::string>{"15", "10", "30"}));
    EXPECT_EQ(warnings, 1u);
    // The space before "10" shifts the key, so this line is no header. The file therefore never
    // gets a version, and the "40" is refused along with it: two warnings, yet the load succeeds
    // thanks to the scenario.
    const std::vector<std::string> headerless = RecognisedCodes<V5Datafile>({"15  1Unch", " 10R 5", "40AAAF"}, warnings);
    EXPECT_EQ(headerless, (std::vector<std::string>{"15"}));
    EXPECT_EQ(warnings, 2u);
}

TEST(RiskParameterFile, AFileWithoutScenariosFails)
{
    // An empty file and one with a valid header but no "15" must fail in the same way, even when
    // loaded in full.
    for (const char* text : {"", "10,R,5,20240115\n20,XEX\n"}) {
        Loader<VCSVDatafile> loader;
        try {
            loader.Load(ParamsTest::WriteTempFile("empty.csv", text), false);
            ADD_FAILURE() << "loaded";
        } catch (const Tolvarin::Common::ErrorException& error) {
            EXPECT_EQ(error.Code(), 10);
            EXPECT_EQ(error.Message(), "Internal Error: {Uninitialised number of scenarios}");
        }
    }
    Loader<V5Datafile> loader;
    try {
        // A file that cannot be opened gives an error of its own, with the full path in its
        // message, and not the one about scenarios.
        loader.Load(DataPath("noSuchFile.dat"), true);
        ADD_FAILURE() << "opened";
    } catch (const Tolvarin::Common::ErrorException& error) {
        EXPECT_EQ(error.Code(), 15);
        EXPECT_EQ(error.Message(), "Failed to open file: {" + DataPath("noSuchFile.dat") + "}");
    }
}

TEST(RiskParameterFile, ARecordIsReadWithItsOwnVersionsFieldsInAFileWithTwoHeaders)
{
    for (const bool lazyLoad : {true, false}) {
        Loader<VCSVDatafile> delimitedLoader;
        auto delimited = delimitedLoader.Load(DataPath("riskParametersTwoHeaders.csv"), lazyLoad);
        Loader<V5Datafile> fixedLoader;
        auto fixed = fixedLoader.Load(DataPath("riskParametersTwoHeaders.dat"), lazyLoad);
        // The file's context is the version of the header read last. The records above that header
        // must still keep the layout of version 3, which the checks below establish.
        EXPECT_EQ(delimited->Context(), 5);
        // Lines 4 and 11 are the spreads "14", 6 and 13 the combined contracts "30" of versions 3 and 5.
        const auto check = [](auto& file) {
            const auto& spreadV3 = *file[4]();
            const auto& spreadV5 = *file[11]();
            EXPECT_FALSE(HasField(spreadV3, "TierNumber1"));
            EXPECT_TRUE(HasField(spreadV5, "TierNumber1"));
            EXPECT_EQ(spreadV3["SpreadPriority"].AsLong(true), 7);
            // In version 5 a TierNumber stands before each SpreadSide. Reading "B" and 4 from the
            // second leg of the version 3 record shows that its later fields are found without
            // counting those two.
            EXPECT_EQ(spreadV3["SpreadSide2"].Value(true), "B");
            EXPECT_EQ(spreadV3["DeltaSpreadRatio2"].AsLong(true), 4);
            EXPECT_EQ(spreadV5["SpreadPriority"].AsLong(true), 123);
            EXPECT_EQ(spreadV5["SpreadMethod"].AsLong(true), 1);
            EXPECT_EQ(spreadV5["TierNumber2"].AsUInt64(true), 3u);
            EXPECT_EQ(spreadV5["DeltaSpreadRatio2"].AsLong(true), 4);

            const auto& combinedV3 = *file[6]();
            const auto& combinedV5 = *file[13]();
            EXPECT_FALSE(HasField(combinedV3, "StrategySpreadMethod"));
            // StrategySpreadMethod comes just before this field in version 5. With that layout the
            // values of the older record would be taken one field off.
            EXPECT_EQ(combinedV3["IntermonthSpreadMethod"].AsLong(true), 11);
            EXPECT_EQ(combinedV3["PromptDateMethod"].AsLong(true), 12);
            EXPECT_EQ(combinedV3["EndOfRiskPeriod"].Value(true), "20241231");
            EXPECT_EQ(combinedV5["StrategySpreadMethod"].AsLong(true), 10);
            EXPECT_EQ(combinedV5["EndOfRiskPeriod"].Value(true), "20251231");

            EXPECT_EQ(file[7]()->operator[]("TickValue").AsDouble(true), 10.0);
            EXPECT_EQ(file[7]()->operator[]("SettlementStyle").AsLong(true), 1);
            EXPECT_EQ(file[14]()->operator[]("TickValue").AsDouble(true), 25.0);
            EXPECT_EQ(file[14]()->operator[]("SettlementStyle").AsLong(true), 1);
        };
        // The delimited file is checked after the second Loader has cleared and refilled the
        // shared scenarios. The records looked at are spreads, combined contracts and contracts,
        // not risk arrays, whose length depends on that set.
        check(*delimited);
        check(*fixed);
    }
}

TEST(RiskParameterFile, TheIndexFindsContractsAndTheirCombinedContractRecords)
{
    for (const bool lazyLoad : {true, false}) {
        Loader<V5Datafile> loader;
        auto file = loader.Load(DataPath("riskParameters.dat"), lazyLoad);
        // The one spread "14" stands before the first exchange, which takes it.
        EXPECT_EQ(loader.m_pendingAtExchange, (std::vector<size_t>{1, 0}));

        const ContractEntry option = loader.m_index.FindContract("XEX", "AAA", "O");
        // Refers into the entry above, so that entry has to stay alive as long as this is used.
        const IndexEntry& combined = option.m_combinedContract;
        EXPECT_EQ(combined.m_combinedCode, "AAA");
        EXPECT_EQ(combined.m_initialMarginGroup, "MG1");
        EXPECT_EQ(option.m_exchangeCode, "XEX");
        EXPECT_EQ((*file)[option.m_contractRef.m_line]()->operator[]("Description").Value(true), "Option A");
        // Key() is asked of the line itself, without the call operator that gives the parsed
        // record.
        EXPECT_EQ((*file)[combined.m_combinedContractRef.m_line].Key(), "30");
        const std::pair<const std::vector<RecordRef>*, const char*> lists[] = {
            {&combined.m_monthTiers, "31"},      {&combined.m_tierSpreads, "32"},
            {&combined.m_promptDates, "33"},     {&combined.m_icTiers, "34"},
            {&combined.m_strategyDetails, "35"}, {&combined.m_custMarginRatios, "36"},
            {&combined.m_clearingHouseMarginRatios, "37"}};
        for (const auto& [list, code] : lists) {
            // Has to stop the test on an empty list, because front() below needs an element.
            ASSERT_EQ(list->size(), 1u) << code;
            // The reference holds the file's display name, which is the path without its folder,
            // and not the path given to the load.
            EXPECT_EQ(list->front().m_file, "riskParameters.dat");
            EXPECT_EQ((*file)[list->front().m_line].Key(), code);
        }
        EXPECT_EQ(option.m_expiries.size(), 1u);

        const ContractEntry future = loader.m_index.FindContract("YEX", "BBB", "F");
        EXPECT_EQ(future.m_combinedContract.m_combinedCode, "BBB");
        EXPECT_EQ(future.m_combinedContract.m_initialMarginGroup, "MG2");
        EXPECT_EQ(future.m_combinedContract.m_monthTiers.size(), 1u);
        // The first combined contract has a "35" and this one has none, so the list must start
        // afresh with each "30".
        EXPECT_TRUE(future.m_combinedContract.m_strategyDetails.empty());
        EXPECT_EQ(future.m_expiries.size(), 2u);
        // AAA belongs to XEX and BBB to YEX, so the exchange must be part of the search. BBB has
        // no contract of type "O" either. A failed search returns an entry with an empty reference
        // and does not throw.
        EXPECT_TRUE(loader.m_index.FindContract("XEX", "BBB", "F").m_contractRef.IsEmpty());
        EXPECT_TRUE(loader.m_index.FindContract("YEX", "BBB", "O").m_contractRef.IsEmpty());
    }
}

TEST(RiskParameterFile, EachFileReadsItsCombinedContractsWithItsOwnVersionsLayout)
{
    Loader<VCSVDatafile> first;
    auto v3 = first.Load(DataPath("riskParametersV3.csv"), true);
    Loader<VCSVDatafile> second;
    // Loaded while the version 3 file is still in use, so that a layout kept in common by both
    // files would show up in the checks below.
    auto v5 = second.Load(DataPath("riskParameters.csv"), true);
    const auto& combinedV5 = *(*v5)[second.m_index.FindContract("XEX", "AAA", "F").m_combinedContract.m_combinedContractRef.m_line]();
    const auto& combinedV3 = *(*v3)[first.m_index.FindContract("XEX", "AAA", "F").m_combinedContract.m_combinedContractRef.m_line]();
    // Counted from zero, StrategySpreadMethod has index 9 and moves the three fields after it up
    // by one. EndOfRiskPeriod is therefore at 12 in version 5 and at 11 in version 3, with the
    // same value in both files.
    EXPECT_EQ(combinedV5.FieldIndex("StrategySpreadMethod"), 9u);
    EXPECT_EQ(combinedV5.FieldIndex("EndOfRiskPeriod"), 12u);
    EXPECT_EQ(combinedV3.FieldIndex("EndOfRiskPeriod"), 11u);
    EXPECT_EQ(combinedV3["EndOfRiskPeriod"].Value(true), "20241231");
    EXPECT_EQ(combinedV5["EndOfRiskPeriod"].Value(true), "20241231");
    // The callback does not parse a "14" when loading on demand, so this record is first parsed
    // here, after the version 5 file was loaded. It must still get the version 3 layout, without
    // tier numbers.
    const auto& spreadV3 = *(*v3)[8]();
    EXPECT_EQ(spreadV3["SpreadSide2"].Value(true), "B");
    EXPECT_FALSE(HasField(spreadV3, "TierNumber2"));
}
