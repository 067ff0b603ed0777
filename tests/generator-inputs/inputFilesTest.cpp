/*
 * Checks how the generator's input file classes turn CSV fixtures into rows of named fields, using
 * one table that holds each file's class, columns and expected rows. Constructing a file object
 * reads the whole file and hands its rows to a callback, so the tests attach a recorder and
 * compare what it collected with the table. Some tests keep the object and read rows again by
 * number, which works only where the file retains them. The rest cover files that cannot be
 * opened, an unclosed quote, columns left off a row, and field names shared between record
 * definitions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/errorException.h"
#include "generator-inputs/marketDataFiles.h"
#include "generator-inputs/productFiles.h"
#include "generator-inputs/referenceDataFiles.h"
#include "params/vcsvRecords.h"
#include "tests/generator-inputs/rowRecorder.h"

using namespace Tolvarin::Params;
using namespace GeneratorInputsTest;
using Tolvarin::Common::ErrorException;
using InputDatafile = Tolvarin::FileHandling::Datafile<Record>;

namespace {

using Opener = std::unique_ptr<InputDatafile> (*)(const std::string&, const std::string&, RowCallback*);

// Every instantiation has the same signature whatever the file class, so its address fits the
// Opener member of the table. The derived pointer converts to the base one on return, and an error
// thrown while the file is being read passes straight through to the test.
template <typename FileT>
std::unique_ptr<InputDatafile> Open(const std::string& displayName, const std::string& path, RowCallback* callback)
{
    return std::make_unique<FileT>(displayName, path, callback);
}

// One input file: its class, the record name that every row carries, whether the generation needs
// it, its columns in order, and the data rows of its fixture after the title line.
struct FileCase {
    // Serves both as the file name given to DataPath and as the display name given to the file
    // object, which is the name that subscript errors quote.
    const char* fixture;
    Opener open;
    const char* recordName;
    // Decides what a path that cannot be opened must lead to: an exception when true, an object
    // that is not open and delivers no rows when false.
    bool required;
    std::vector<std::string> columns;
    // Each row needs a value for every column, because Named pairs them by position. Columns that
    // the fixture leaves off the end are written here as empty strings, and a surplus column is
    // not listed at all.
    std::vector<std::vector<std::string>> rows;
};

// The order matters: MissingTrailingColumnsReadAsEmptyAndZero takes products and
// contractsAndSettlements by their positions, 7 and 8. An entry added before them shifts both.
const std::vector<FileCase>& Files()
{
    static const std::vector<FileCase> files = {
        {"scenarios.csv", &Open<GENScenariosFile>, "Scenario", true,
         {"ScenarioNumber", "Description", "PairedScenario", "FuturesNumerator", "FuturesDenominator",
          "VolatilityShift", "DeltaWeighting"},
         {{"1", "Up 1/3, vol up", "2", "1", "3", "1", "1"},
          {"2", "Down 1/3 vol up", "1", "", "", "", ""},
          {"17", "Extreme up", "18", "3", "1", "0", "0.35"}}},
        {"contractTypes.csv", &Open<GENContractTypesFile>, "ContractType", true,
         {"ContractType", "GenericType", "Description"},
         {{"F", "F", "Future"}, {"CE", "O", "Call, early exercise"}, {"P", "O", "Put option"}}},
        {"currencies.csv", &Open<GENCurrenciesFile>, "Currency", true,
         {"CurrencyCode", "Description", "Exponent"},
         {{"ZZD", "Test dollar", "2"}, {"ZZY", "Test yen \"spot\"", "0"}}},
        {"marginGroups.csv", &Open<GENMarginGroupsFile>, "MarginGroups", false,
         {"MarginGroup", "Description"},
         {{"MG1", "Main margin group"}}},
        {"custMarginRatios.csv", &Open<CustMarginRatiosFile>, "CustMRDetailRecord", false,
         {"RegulatoryRegime", "MemberMarginRatio", "HedgerMarginRatio", "SpeculatorMarginRatio", "OtherMarginRatio"},
         {{"ESM", "1", "1.1", "1.35", "1.25"}}},
        {"chMarginRatios.csv", &Open<ClearingHouseMarginRatiosFile>, "ClearingHouseMRDetailRecord", false,
         {"CombinedContract", "Description", "Ratio"},
         {{"TST", "Test contract ratio", "1.05"}}},
        // Carriage return and line feed line ends, and a last line of a carriage return only: a row
        // whose every value is empty.
        {"paramOverrides.csv", &Open<GENParamOverrideFile>, "GENParamOverride", false,
         {"InitialMarginGroup", "InitialMarginGroupDescription", "ExchangeCode", "ExchangeShortName", "ContractGroup"},
         {{"MG2", "Override group", "Z", "ZEX", "CG1"}, {"", "", "", "", ""}}},
        // The option row stops after DeltaDivisor.
        {"products.csv", &Open<GENProductsFile>, "Product", true,
         {"GenericType", "ContractCode", "Description", "ContractCurrency", "TickDenominator", "MinPriceFluctuation",
          "TickValue", "DeltaDivisor", "DecimalLocator", "StrikeDenominator", "SettlementStyle"},
         {{"F", "FUT", "Test future", "ZZD", "100", "1", "10", "1", "2", "100", "1"},
          {"O", "OPT", "Option, on FUT", "ZZD", "100", "5", "12.5", "1", "", "", ""}}},
        // The put row has a column after DiscountFactor.
        {"contractsAndSettlements.csv", &Open<GENContractsAndSettlementsFile>, "ContractAndSettlements", true,
         {"ContractType", "ContractCode", "ExpiryDate", "Strike", "LotSize", "FuturesContractCode", "FuturesExpiry",
          "ActualExpiryDate", "SettlementPrice", "Volatility", "DiscountFactor"},
         {{"F", "FUT", "20220318", "0", "1", "", "", "20220318", "10250", "0", ""},
          {"C", "OPT", "20220311", "10250.5", "1", "FUT", "20220318", "20220311", "312.75", "0.2", "0.9985"},
          {"P", "OPT", "20220311", "10000", "1", "FUT", "20220318", "20220311", "101", "0.21", "0"}}},
        {"positionAllocation.csv", &Open<PositionAllocationFile>, "PADetailRecord", true,
         {"ContractCode", "ContractType", "ExpiryDate", "StrikePrice", "MappedContractCode", "MappedContractType",
          "MappedExpiryDate", "MappedStrikePrice", "CompositeDelta"},
         {{"OPT", "C", "20220311", "0", "FUT", "F", "20220318", "0", "0.5"}}},
        {"interestRates.csv", &Open<InterestRateFile>, "IRDetailRecord", false,
         {"BusinessDate", "CurrencyCode", "PeriodType", "StartDate", "StartYear", "Rate"},
         {{"20211222", "ZZD", "Y", "20211222", "0", "0.03"}, {"20211222", "ZZD", "Y", "20221222", "1", "0.035"}}},
        {"dividends.csv", &Open<DividendsFile>, "DIVDetailRecord", false,
         {"BusinessDate", "Exchange", "PhysicalCommodity", "ContractType", "DivDate", "DivAmount", "ForecastFlag"},
         {{"20211222", "Z", "FUT", "F", "20220103", "1.25", "N"}}},
        {"priceModels.csv", &Open<PriceModelFile>, "PMDetailRecord", false,
         {"PhysicalCommodity", "PriceModel"},
         {{"OPT", "TRINDA"}}},
    };
    return files;
}

// Values must be at least as long as columns, since the index runs over the columns and is not
// checked against the values. Passing the columns twice gives the expected title row, in which
// each field reads as its own name.
Fields Named(const std::vector<std::string>& columns, const std::vector<std::string>& values)
{
    Fields fields;
    for (size_t i = 0; i < columns.size(); ++i) {
        fields.emplace_back(columns[i], values[i]);
    }
    return fields;
}

// The file object is a temporary that is gone once the open statement ends, so only what the
// recorder collected is returned. Use it for what the callback saw, not for reading rows again by
// number.
std::vector<Row> ReadRows(const FileCase& file, const std::string& path)
{
    RowRecorder recorder;
    RowCallback callback(&RowRecorder::OnRow, &recorder);
    file.open(file.fixture, path, &callback);
    return recorder.rows;
}

} // namespace

// The title line is a row like any other, under the detail record's name in files with a header
// definition; every field reads by name to the value in its column.
TEST(GeneratorInputFiles, EveryRowReachesTheCallbackWithItsFieldsByName)
{
    for (const FileCase& file : Files()) {
        SCOPED_TRACE(file.fixture);
        const std::vector<Row> rows = ReadRows(file, DataPath(file.fixture));
        // The extra row is the title line: scenarios.csv has three data rows and must deliver
        // four. This is an ASSERT because the loop below indexes file.rows by the number of rows
        // read.
        ASSERT_EQ(rows.size(), file.rows.size() + 1);
        EXPECT_EQ(rows[0].fields, Named(file.columns, file.columns));
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].line, i + 1);
            EXPECT_EQ(rows[i].name, file.recordName);
            // These files have no row kinds and no versions, so the key stays empty and the
            // context stays 0 from the title line to the last row.
            EXPECT_EQ(rows[i].key, "");
            EXPECT_EQ(rows[i].context, 0);
            if (i > 0) {
                EXPECT_EQ(rows[i].fields, Named(file.columns, file.rows[i - 1])) << "row " << i + 1;
            }
        }
    }
}

TEST(GeneratorInputFiles, MissingRequiredFileFailsAndMissingOptionalFileHasNoRows)
{
    const std::string missing = DataPath("missing.csv");
    for (const FileCase& file : Files()) {
        SCOPED_TRACE(file.fixture);
        // A path to a file that does not exist and an empty path have to behave alike. The error
        // quotes the path and not the display name, so the empty one gives "Failed to open file:
        // {}".
        for (const std::string& path : {missing, std::string()}) {
            RowRecorder recorder;
            RowCallback callback(&RowRecorder::OnRow, &recorder);
            if (file.required) {
                try {
                    file.open(file.fixture, path, &callback);
                    // A non-fatal failure, so that one file class opening wrongly does not hide
                    // the results for the classes after it.
                    ADD_FAILURE() << "no error for " << path;
                } catch (const ErrorException& e) {
                    EXPECT_EQ(e.Code(), 15);
                    EXPECT_EQ(e.Message(), "Failed to open file: {" + path + "}");
                }
            } else {
                // For an optional file the constructor must return normally. The object can still
                // be asked for its type, and IsOpen is how a caller tells that there was nothing
                // to read.
                const std::unique_ptr<InputDatafile> opened = file.open(file.fixture, path, &callback);
                EXPECT_FALSE(opened->IsOpen());
                EXPECT_EQ(opened->Type(), "CSV");
            }
            // Holds for both branches: a required file must fail before any row, even a title row,
            // has reached the callback.
            EXPECT_TRUE(recorder.rows.empty());
        }
    }
}

// The series rows are released after their callback; the other files keep theirs, read again by
// row number while the file lives.
TEST(GeneratorInputFiles, SeriesRowsAreReleasedAndOtherRowsKept)
{
    for (const FileCase& file : Files()) {
        SCOPED_TRACE(file.fixture);
        RowRecorder recorder;
        RowCallback callback(&RowRecorder::OnRow, &recorder);
        // The object is held for the rest of the loop body because the kept rows belong to it, and
        // reading by number goes through it.
        const std::unique_ptr<InputDatafile> opened = file.open(file.fixture, DataPath(file.fixture), &callback);
        // The fixture is a plain character pointer, so it is made a string first to compare the
        // text and not the addresses.
        if (std::string(file.fixture) == "contractsAndSettlements.csv") {
            // The subscript alone must throw, without the container being called for its record.
            // Row 2 is the first data row and did pass through the callback, so the error shows
            // that it was let go afterwards.
            try {
                (*opened)[2];
                ADD_FAILURE() << "row 2 still kept";
            } catch (const ErrorException& e) {
                EXPECT_EQ(e.Message(), "Internal Error: {Subscript out of range: 2 (contractsAndSettlements.csv)}");
            }
        } else {
            // The subscript gives the row's container and the call gives its record. Row 2 matches
            // entry 0 of the table, since numbering starts at 1 and the title line takes the first
            // number.
            EXPECT_EQ(ReadAll(*(*opened)[2]()), Named(file.columns, file.rows[0]));
        }
    }
}

// How the generator reads the columns of a short products row and of the series rows.
TEST(GeneratorInputFiles, MissingTrailingColumnsReadAsEmptyAndZero)
{
    // Taken by position, with the two name checks below stopping the test if the table has been
    // reordered.
    const FileCase& products = Files()[7];
    const FileCase& series = Files()[8];
    ASSERT_STREQ(products.fixture, "products.csv");
    ASSERT_STREQ(series.fixture, "contractsAndSettlements.csv");
    RowRecorder recorder;
    RowCallback callback(&RowRecorder::OnRow, &recorder);
    const std::unique_ptr<InputDatafile> file = products.open(products.fixture, DataPath(products.fixture), &callback);
    // Row 3 is the option row, after the title line and the future. The reference points into a
    // row kept by the file, so file has to outlive it.
    const Record& option = *(*file)[3]();
    // MinPriceFluctuation and TickValue stand before the point where the row stops and show that
    // it is the right one. The three fields after them are beyond the row's end and must read as
    // zero without an error.
    EXPECT_EQ(option["MinPriceFluctuation"].AsLong(true), 5);
    EXPECT_DOUBLE_EQ(option["TickValue"].AsDouble(true), 12.5);
    EXPECT_EQ(option["DecimalLocator"].AsLong(true), 0);
    EXPECT_DOUBLE_EQ(option["StrikeDenominator"].AsDouble(true), 0.0);
    EXPECT_EQ(option["SettlementStyle"].AsLong(true), 0);

    // Released rows are read inside their callback.
    struct SeriesReader {
        // Takes its values out while the row still exists, because a series row cannot be reached
        // once its callback is over. It returns the file's current context, leaving that as it
        // was.
        int32_t OnRow(Container& container)
        {
            const Record& row = *container();
            strikes.push_back(row["Strike"].AsDouble(true));
            discountFactors.push_back(row["DiscountFactor"].Value(true));
            return container.File().Context();
        }
        std::vector<double> strikes;
        std::vector<std::string> discountFactors;
    } reader;
    Tolvarin::Common::Callback<int32_t, SeriesReader, Container> seriesCallback(&SeriesReader::OnRow, &reader);
    // The temporary reads the whole file in its constructor and is destroyed at the end of the
    // statement. The results live in reader, which is declared outside it.
    GENContractsAndSettlementsFile(series.fixture, DataPath(series.fixture), &seriesCallback);
    // Four values for three data rows: the title line comes first, and its text "Strike" reads as
    // the number 0.
    EXPECT_EQ(reader.strikes, (std::vector<double>{0.0, 0.0, 10250.5, 10000.0}));
    // Read as text, an empty discount factor stays distinct from a written "0", which a numeric
    // read would merge.
    EXPECT_EQ(reader.discountFactors, (std::vector<std::string>{"DiscountFactor", "", "0.9985", "0"}));
}

TEST(GeneratorInputFiles, UnclosedQuoteFailsWithTheLine)
{
    RowRecorder recorder;
    RowCallback callback(&RowRecorder::OnRow, &recorder);
    try {
        // The failure comes out of the constructor, so no object is left to inspect and only the
        // recorder shows how far the reading got.
        GENProductsFile("productsUnclosedQuote.csv", DataPath("productsUnclosedQuote.csv"), &callback);
        FAIL() << "no error";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.Code(), 12);
        EXPECT_EQ(e.Message(), "Badly formed/empty field: {F,\"FUT,Test future}");
    }
    // One row was delivered before the bad line, which shows that rows go to the callback as they
    // are read and not after the whole file has been accepted.
    EXPECT_EQ(recorder.rows.size(), 1u);
}

// A record name shared with the risk parameter file resolves every field in its own definition.
TEST(GeneratorInputFiles, FieldsResolveInTheirOwnDefinition)
{
    // Both records bear the same name but differ in layout: Description is the second value of the
    // generator's line and the third of the risk parameter line. If the definitions were mixed up,
    // the generator's Description would read "2" and the other "1".
    GENScenario generator("Scenario");
    VCSVScenario riskParameters("Scenario");
    generator.Parse("1,Generator up,2,1,3,1,1");
    riskParameters.Parse("15,1,Risk up,2");
    EXPECT_EQ(generator["Description"].Text(), "Generator up");
    EXPECT_EQ(riskParameters["Description"].Text(), "Risk up");
    EXPECT_EQ(generator["PairedScenario"].AsUInt64(true), 2u);
    EXPECT_EQ(riskParameters["PairedScenario"].AsUInt64(true), 2u);

    GENCurrency currency("Currency");
    currency.Parse("ZZD,Test dollar,2");
    try {
        // A name that the definition lacks is an error, unlike a defined column that the line is
        // too short to fill, which reads as empty.
        currency["Exchange"];
        FAIL() << "no error";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.Code(), 13);
        EXPECT_EQ(e.Message(), "Unknown field: {Exchange} - truncated record?");
    }
}
