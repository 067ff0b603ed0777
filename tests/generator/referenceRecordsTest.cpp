// The reference inputs and their records "11" to "20": scenarios, contract types, currencies,
// intercontract spreads of the NOLV rows, margin groups, the exchange, the margin ratios; the NOLV
// row switches, interest rates, dividends and price model assignments.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/single.h"
#include "generator/generator.h"
#include "generatorTestSupport.h"

namespace GeneratorTest {
namespace {

using ReferenceRecords = GeneratorFixture;

const char* const NolvRows =
    "DAT,REC,LOG,Logical Commodity,Y\nDAT,REC,CON,Physical Commodity,Y\n"
    "DAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,CON,XYZ,ABC,O,2500,ABC,,\n";

// A NOLV file of a header and a LOG row of its version, the CON rows of the minimal set and more.
std::string Nolv(int version, const std::string& rows)
{
    switch (version) {
    case 6:
        return std::string("HDR,NOLV6 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n") + NolvRows +
               "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,ABC Combined,A,LMG\n" + rows;
    case 7:
        return std::string("HDR,NOLV7 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n") + NolvRows +
               "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,3,40,ABC Combined,A,,LMG\n" + rows;
    default:
        return std::string("HDR,NOLV5 Parameters,1,XYZ,20240115,180000\n") + NolvRows +
               "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A\n" + rows;
    }
}

TEST_F(ReferenceRecords, ScenarioFactorsComeFromTheRowOrTheBuiltInTable)
{
    // Scenario 3 without a numerator moves a third up whatever its other columns hold; an explicit
    // row is taken as it stands; number 0 (the title line among them) is no scenario.
    Input("scenariosFile", "scenarios.csv",
          "ScenarioNumber,Description,PairedScenario,FuturesNumerator,FuturesDenominator,VolatilityShift,"
          "DeltaWeighting\n"
          "3,Third up,4,,9,9,9\n0,Not a scenario,0,1,1,1,1\n4,Explicit,3,2,3,0,0.5\n"
          "5,Extreme up,6,3,3,0,0\n6,Extreme down,5,-3,3,0,0\n");
    ASSERT_EQ(Generate(), 0u);
    const std::string output = Output();
    EXPECT_EQ(Records(output, "15"),
              (std::vector<std::string>{"15,3,\"Third up\",4", "15,4,\"Explicit\",3", "15,5,\"Extreme up\",6",
                                        "15,6,\"Extreme down\",5"}));
    EXPECT_EQ(Fields(Lines(output).front())[7], "4");
    // 250 ticks: a third up and two thirds up, then the two extremes at 175.
    EXPECT_EQ(Records(output, "60").front(), "60,0,\"F\",1,5000,1.0000,-83,-167,-175,175");
}

TEST_F(ReferenceRecords, ScenarioWithoutAFuturesMoveIsRefusedAsALoss)
{
    LogRecorder log;
    Input("scenariosFile", "scenarios.csv", "1,Up,2,1,1,0,0\n17,No factors,1,,,,\n3,Up,4,1,1,0,0\n4,Down,3,-1,1,0,0\n");
    EXPECT_EQ(Generate(), 10u);
    ASSERT_FALSE(log.Texts(Error, 10).empty());
    EXPECT_EQ(log.Texts(Error, 10).front(),
              "Internal Error: {Risk array of ABC 20240300 0 F holds a value that is not a number of ticks}");
}

TEST_F(ReferenceRecords, ContractTypesAndCurrenciesAreWrittenAsTheyArrive)
{
    Input("contractTypesFile", "types.csv",
          "ContractType,GenericType,Description\nF,F,Futures\nCAL,O,Too long\nC,O,Call\nP,O,Put\nF,F,Again\n");
    Input("currenciesFile", "currencies.csv", "CurrencyCode,Description,Exponent\nUSD,US Dollar,-2\nEURO,No,2\n"
                                              "EUR,Euro,\n");
    ASSERT_EQ(Generate(), 0u);
    const std::string output = Output();
    EXPECT_EQ(Records(output, "11"), (std::vector<std::string>{"11,\"F\",\"F\",\"Futures\"", "11,\"C\",\"O\",\"Call\"",
                                                               "11,\"P\",\"O\",\"Put\"", "11,\"F\",\"F\",\"Again\""}));
    EXPECT_EQ(Records(output, "12"), (std::vector<std::string>{"12,\"USD\",\"US Dollar\",-2", "12,\"EUR\",\"Euro\",0"}));
}

TEST_F(ReferenceRecords, NoContractTypeOrCurrencyStopsWithError409)
{
    struct Case {
        const char* key;
        const char* text;
        const char* what;
    };
    const Case cases[] = {{"contractTypesFile", "ContractType,GenericType,Description\n", "Contract Types"},
                          {"currenciesFile", "CurrencyCode,Description,Exponent\nUSDX,Too long,2\n", "Currencies"}};
    for (const Case& c : cases) {
        LogRecorder log;
        const std::string good = settings[c.key];
        const std::string path = Input(c.key, "empty.csv", c.text);
        EXPECT_EQ(Generate(), 409u) << c.key;
        EXPECT_TRUE(log.Has(Error, 409, std::string("Missing mandatory {") + c.what + "} data from: {" + path + "}"))
            << c.key;
        settings[c.key] = good;
    }
}

TEST_F(ReferenceRecords, IntercontractSpreadRowsBecomeRecords14)
{
    LogRecorder log;
    const std::string spreads =
        "DAT,REC,ICS,Intercontract Spread,Y\n"
        // Method 2 keeps its offset rate; both legs, the third exchange empty ends them.
        "DAT,ICS,1,2,50,5,Q,ABC,1,1,A,Q,DEF,1,2,B,,GHI,1,1,A,Q,JKL,1,1,B\n"
        // Method 10 divides the offset rate by 100; a ratio of 0 becomes 1 with warning 6.
        "DAT,ICS,2,10,25,5,Q,ABC,1,0,A,Q,DEF,2,3,B\n"
        // No leg at all.
        "DAT,ICS,3,11,10,0,,ABC,1,1,A\n";
    for (const int version : {5, 6}) {
        Input("nolvParameterFile", "nolv.csv", Nolv(version, spreads));
        ASSERT_EQ(Generate(), 1u);
        const std::string offset = version == 5 ? "5.0000" : "5";
        EXPECT_EQ(Records(Output(), "14"),
                  (std::vector<std::string>{
                      "14,\"\",1,2,0.5000," + offset + ",2,\"Q\",\"ABC\",1,\"A\",1,\"Q\",\"DEF\",1,\"B\",2",
                      "14,\"\",2,10,0.2500,0.0500,2,\"Q\",\"ABC\",1,\"A\",1,\"Q\",\"DEF\",2,\"B\",3",
                      "14,\"\",3,11,0.1000,0,0,"}))
            << version;
    }
    EXPECT_EQ(log.Texts(Warning, 6), (std::vector<std::string>(2, "Missing Delta Spread Ratio on Record: {ICS} "
                                                                  "(assuming 1)")));

    // A loaded overrides row gives every leg its exchange code and every spread its contract group.
    Input("paramOverridesFile", "overrides.csv", "QOR,Brevanholt,,,GRP\n");
    Input("nolvParameterFile", "nolv.csv", Nolv(5, spreads));
    ASSERT_EQ(Generate(), 1u);
    EXPECT_EQ(Records(Output(), "14").front(),
              "14,\"GRP\",1,2,0.5000,5.0000,2,\"\",\"ABC\",1,\"A\",1,\"\",\"DEF\",1,\"B\",2");
    EXPECT_EQ(Records(Output(), "20").front(), "20,\"\",\"\",\"F\"");
}

TEST_F(ReferenceRecords, MarginGroupAndExchangeRecords)
{
    struct Case {
        int version;
        const char* marginGroups;
        const char* overrides;
        std::vector<std::string> records16;
        const char* record20;
        const char* record30Group;
    };
    const Case cases[] = {
        {5, nullptr, nullptr, {"16,\"QOR\",\"Brevanholt\""}, "20,\"Q\",\"QOR\",\"F\"", "\"QOR\""},
        {5, "MarginGroup,Description\nMG1,First\nMGXX,Too long\nMG2,Second\n", nullptr,
         {"16,\"MG1\",\"First\"", "16,\"MG2\",\"Second\""}, "20,\"Q\",\"QOR\",\"F\"", "\"QOR\""},
        {5, nullptr, "OMG,Overridden,OX,OXN,\n", {"16,\"OMG\",\"Overridden\""}, "20,\"OX\",\"OXN\",\"F\"",
         "\"OMG\""},
        // The later headers name the exchange; version 6 takes the LOG row's margin group even
        // when overridden, version 7 only when not.
        {6, nullptr, nullptr, {"16,\"QOR\",\"Brevanholt\""}, "20,\"XYZ\",\"XYZ Exchange\",\"F\"", "\"LMG\""},
        {6, nullptr, "OMG,Overridden,,,\n", {"16,\"OMG\",\"Overridden\""}, "20,\"\",\"\",\"F\"", "\"LMG\""},
        {7, nullptr, nullptr, {"16,\"QOR\",\"Brevanholt\""}, "20,\"XYZ\",\"XYZ Exchange\",\"F\"", "\"LMG\""},
        {7, nullptr, "OMG,Overridden,OX,OXN,\n", {"16,\"OMG\",\"Overridden\""}, "20,\"OX\",\"OXN\",\"F\"",
         "\"OMG\""},
        // A line of only a carriage return is no row: it neither clears the overrides nor loads them.
        {5, nullptr, "OMG,Overridden,OX,OXN,\n\r\n", {"16,\"OMG\",\"Overridden\""}, "20,\"OX\",\"OXN\",\"F\"",
         "\"OMG\""},
        {5, nullptr, "OMG,Overridden,OX,OXN,\n\r", {"16,\"OMG\",\"Overridden\""}, "20,\"OX\",\"OXN\",\"F\"",
         "\"OMG\""},
        {5, nullptr, "\r\n", {"16,\"QOR\",\"Brevanholt\""}, "20,\"Q\",\"QOR\",\"F\"", "\"QOR\""},
    };
    for (const Case& c : cases) {
        Input("nolvParameterFile", "nolv.csv", Nolv(c.version, ""));
        settings["marginGroupsFile"] = c.marginGroups ? Input("marginGroupsFile", "groups.csv", c.marginGroups) : "";
        settings["paramOverridesFile"] =
            c.overrides ? Input("paramOverridesFile", "overrides.csv",
                                std::string("InitialMarginGroup,InitialMarginGroupDescription,ExchangeCode,"
                                            "ExchangeShortName,ContractGroup\n") +
                                    c.overrides)
                        : "";
        ASSERT_EQ(Generate(), 0u) << c.version;
        const std::string output = Output();
        EXPECT_EQ(Records(output, "16"), c.records16) << c.version;
        EXPECT_EQ(Records(output, "20"), std::vector<std::string>{c.record20}) << c.version;
        ASSERT_EQ(Records(output, "30").size(), 1u);
        EXPECT_EQ(Fields(Records(output, "30").front())[4], c.record30Group) << c.version;
    }
}

TEST_F(ReferenceRecords, MarginRatioRecordsFollowEveryCombinedContract)
{
    struct Case {
        const char* chRatios;
        const char* record37;
    };
    const Case cases[] = {
        // The title line sets the ratio of every combined contract without one of its own.
        {"CombinedContract,Description,Ratio\n", "37,\"Procyclicality Ratio\",1.000"},
        {"CombinedContract,Description,Ratio\n*,All,1.25\n", "37,\"All\",1.250"},
        {"CombinedContract,Description,Ratio\n*,All,1.25\nABC,Own,1.5\n", "37,\"Own\",1.500"},
        {"DEF,Other,2\n", nullptr},
        // A line of only a carriage return adds no ratio (of 0 for every combined contract).
        {"\r\nDEF,Other,2\n\r", nullptr},
        {"CombinedContract,Description,Ratio\n\r\n*,All,1.25\n", "37,\"All\",1.250"},
    };
    Input("marginRatiosFile", "ratios.csv",
          "RegulatoryRegime,MemberMarginRatio,HedgerMarginRatio,SpeculatorMarginRatio,OtherMarginRatio\n"
          "REG,1,1.1,1.35,1.2\nRE,2,2,2,2\nREGS,3,3,3,3\nEU1,1.0625,1,1,1\n");
    for (const Case& c : cases) {
        Input("chMarginRatiosFile", "ch.csv", c.chRatios);
        ASSERT_EQ(Generate(), 0u) << c.chRatios;
        const std::vector<std::string> lines = Lines(Output());
        std::vector<std::string> ratios;
        for (const std::string& line : lines) {
            if (line.rfind("36,", 0) == 0 || line.rfind("37,", 0) == 0) {
                ratios.push_back(line);
            }
        }
        std::vector<std::string> expected = {"36,\"REG\",1.000,1.100,1.350,1.200", "36,\"EU1\",1.063,1.000,1.000,1.000"};
        if (c.record37 != nullptr) {
            expected.push_back(c.record37);
        }
        EXPECT_EQ(ratios, expected) << c.chRatios;
    }
}

TEST_F(ReferenceRecords, RepeatedClearingHouseRatioStopsWithError414)
{
    for (const char* rows : {"CombinedContract,Description,Ratio\n,Blank,1\n", "ABC,One,1\nABC,Two,2\n"}) {
        LogRecorder log;
        Input("chMarginRatiosFile", "ch.csv", rows);
        EXPECT_EQ(Generate(), 414u) << rows;
        EXPECT_EQ(log.Texts(Error, 414).size(), 1u) << rows;
    }
}

TEST_F(ReferenceRecords, RecordTypeSwitchesAreReadBeforeTheRowsTheyCover)
{
    LogRecorder log;
    // The LOG row comes before its switch, and "log" in lower case switches nothing on.
    Input("nolvParameterFile", "nolv.csv",
          "HDR,NOLV5 Parameters,1,XYZ,20240115,180000\n"
          "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A\n"
          "DAT,REC,log,Lower case,Y\nDAT,REC,LOG,Logical Commodity,Y\nDAT,REC,CON,Physical Commodity,yes\n"
          "DAT,REC,CON,Physical Commodity,y\n"
          "DAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,CON,XYZ,ABC,O,2500,ABC,,\n");
    EXPECT_EQ(Generate(), 401u);
    EXPECT_TRUE(log.Has(Error, 401, "Unable to locate logical commodity {ABC} in Risk Parameter File"));
    EXPECT_TRUE(log.Has(Note, 0, "Found REC row for LOG with RecordInUse value of Y"));
    EXPECT_TRUE(log.Has(Note, 0, "Data for LOG (Logical Commodity) WILL be used"));
    EXPECT_TRUE(log.Has(Note, 0, "Data for CON (Physical Commodity) WILL NOT be used"));
    EXPECT_TRUE(log.Has(Note, 0, "Data for CON (Physical Commodity) WILL be used"));
}

// The generator's tables of the last generation, as the trinomial models read them.
const Tolvarin::Calc::Generator& TheGenerator()
{
    return Tolvarin::Common::Single<Tolvarin::Calc::Generator>::Instance();
}

TEST_F(ReferenceRecords, DividendsAreTimedFromTheBusinessDate)
{
    Input("dividendsFile", "dividends.csv",
          "BusinessDate,Exchange,PhysicalCommodity,ContractType,DivDate,DivAmount,ForecastFlag\n"
          "20240115,Q,ABC,F,20240125,1.5,N\n"   // 10 days ahead
          "20240115,Q,ABC,F,20240116,0.5,N\n"   // the day after: settlement price valuations only
          "20240115,Q,ABC,F,20240110,9,N\n"     // before the business date: left out
          "20240115,QQ,ABC,F,20240125,9,N\n");  // an exchange code of two characters: not a row
    ASSERT_EQ(Generate(), 0u);
    const Tolvarin::Calc::RateSource::Points* scenario = TheGenerator().Dividends(false, "Q", "ABC", "F");
    const Tolvarin::Calc::RateSource::Points* spo = TheGenerator().Dividends(true, "Q", "ABC", "F");
    ASSERT_NE(scenario, nullptr);
    ASSERT_NE(spo, nullptr);
    EXPECT_EQ(*scenario, (Tolvarin::Calc::RateSource::Points{{9.0 / 365.0, 1.5}}));
    EXPECT_EQ(*spo, (Tolvarin::Calc::RateSource::Points{{10.0 / 365.0, 1.5}, {1.0 / 365.0, 0.5}}));

    LogRecorder log;
    Input("dividendsFile", "dividends.csv", "20240115,Q,ABC,F,20240230,1,N\n");
    EXPECT_EQ(Generate(), 300u);
    EXPECT_TRUE(log.Has(Error, 300, "Invalid Date: {20240230}"));
}

// The interest rate of the option series shows in the settlement price file.
std::string SpoRate(const std::string& spoFile)
{
    const std::vector<std::string> lines = Lines(ReadFile(spoFile));
    return lines.size() > 1 ? Fields(lines[1])[9] : std::string();
}

TEST_F(ReferenceRecords, InterestRateIsTheAverageOfTheStepCurveToExpiry)
{
    settings["spo"] = "1";
    settings["spoFile"] = Path("spo.csv");
    // Options expiring 730 and 365 days after the business date.
    struct Case {
        const char* actualExpiry;
        const char* rate;
    };
    const Case cases[] = {{"20260114", "0.040000"}, {"20250114", "0.050000"}, {"20240115", "0.050000"}};
    for (const Case& c : cases) {
        Input("contractsAndSettlementsFile", "cs.csv",
              std::string("F,ABC,20240300,0,1,,,20240315,50.00,0,\nC,ABC,20240200,50,1,ABC,20240300,") +
                  c.actualExpiry + ",1.69,0.30,\n");
        Input("interestRatesFile", "rates.csv",
              "BusinessDate,CurrencyCode,PeriodType,StartDate,StartYear,Rate\n"
              "20240115,USD,Y,,1,0.03\n20240115,USD,Y,,0,0.05\n");
        ASSERT_EQ(Generate(), 0u) << c.actualExpiry;
        EXPECT_EQ(SpoRate(settings["spoFile"]), c.rate) << c.actualExpiry;
    }

    // A default rate stands for every lookup of the generation; without it and without curves, 0.04.
    settings["defaultInterestRate"] = "0.02";
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(SpoRate(settings["spoFile"]), "0.020000");
    settings["defaultInterestRate"] = "";
    settings["interestRatesFile"] = "";
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(SpoRate(settings["spoFile"]), "0.040000");

    // Curves in use and none for the option's currency.
    LogRecorder log;
    Input("interestRatesFile", "rates.csv", "20240115,EUR,Y,,0,0.05\n");
    EXPECT_EQ(Generate(), 411u);
    EXPECT_TRUE(log.Has(Error, 411, "Cant find interest rates for currency: {USD}"));
}

TEST_F(ReferenceRecords, PriceModelsAreAssignedByPhysicalCommodity)
{
    settings["spo"] = "1";
    settings["spoFile"] = Path("spo.csv");
    Input("priceModelsFile", "models.csv", "PhysicalCommodity,PriceModel\nABCD,NOSUCH\nABC,B76\n");
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(Fields(Lines(ReadFile(settings["spoFile"]))[1])[7], "B76");

    LogRecorder log;
    Input("priceModelsFile", "models.csv", "ABC,b76\n");
    EXPECT_EQ(Generate(), 301u);
    EXPECT_TRUE(log.Has(Error, 301, "Invalid Price Model {b76} for physical commodity: {ABC}"));
}

} // namespace
} // namespace GeneratorTest
