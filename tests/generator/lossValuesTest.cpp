// Loss values of futures and option series, checked against values worked out here from the
// scenario moves and the Black-76 formula; the settlement price file, the option dump and the
// handling of expired options and missing underlyings.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/helpers.h"
#include "generatorTestSupport.h"

namespace GeneratorTest {
namespace {

using LossValues = GeneratorFixture;

TEST_F(LossValues, FuturesLoseTheScenarioMoveOfTheScanningRangeInTicks)
{
    struct Case {
        const char* scanningRange;
        const char* tickValue;
        const char* extremePriceShift;
        const char* lossCovered;
        std::vector<std::string> losses;
    };
    // Moves of 1/2, -1/2, 3/3 and -3/3 ranges; the last two scenarios are extreme: the range times
    // loss covered times extreme price shift.
    const Case cases[] = {
        // 2500 / 10 = 250 ticks: -125, 125; extreme 250 x 0.35 x 2 = 175.
        {"2500", "10", "2", "35", {"-125", "125", "-175", "175"}},
        // 1255 / 10 rounds to 126 ticks (half away from zero): -63, 63; 126 x 0.3 x 3 = 113.4.
        {"1255", "10", "3", "30", {"-63", "63", "-113", "113"}},
        // 333 / 2 = 166.5 -> 167 ticks: 83.5 -> -84 and 84; 167 x 1.0 x 1 = 167.
        {"333", "2", "1", "100", {"-84", "84", "-167", "167"}},
    };
    Input("scenariosFile", "scenarios.csv",
          "ScenarioNumber,Description,PairedScenario,FuturesNumerator,FuturesDenominator,VolatilityShift,"
          "DeltaWeighting\n"
          "1,Up half,2,1,2,0,0.5\n2,Down half,1,-1,2,0,0.5\n3,Extreme up,4,3,3,0,0\n4,Extreme down,3,-3,3,0,0\n");
    for (const Case& c : cases) {
        Input("nolvParameterFile", "nolv.csv",
              std::string("HDR,NOLV5 Parameters,1,XYZ,20240115,180000\nDAT,REC,LOG,Logical Commodity,Y\n"
                          "DAT,REC,CON,Physical Commodity,Y\n"
                          "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,") +
                  c.extremePriceShift + "," + c.lossCovered + ",ABC Combined,A\nDAT,CON,XYZ,ABC,F," +
                  c.scanningRange + ",ABC,,\nDAT,CON,XYZ,ABC,O,2500,ABC,,\n");
        Input("productsFile", "products.csv",
              std::string("F,ABC,ABC Futures,USD,100,1,") + c.tickValue + ",1,2,100,0\n" +
                  "O,ABC,ABC Options,USD,100,1," + c.tickValue + ",1,2,100,0\n");
        ASSERT_EQ(Generate(), 0u) << c.scanningRange;
        const std::vector<std::string> row = RiskArray(Output(), "0", "F");
        ASSERT_EQ(row.size(), 10u) << c.scanningRange;
        // The scaling factor is the composite delta of a futures series.
        EXPECT_EQ(row[5], "1.0000");
        EXPECT_EQ(std::vector<std::string>(row.begin() + 6, row.end()), c.losses) << c.scanningRange;
    }
}

TEST_F(LossValues, OptionsLoseTheFallInTheirBlack76ValueInTicks)
{
    ASSERT_EQ(Generate(), 0u);
    const std::string output = Output();
    struct Case {
        const char* strike;
        const char* type;
        double settlement;
    };
    const Case cases[] = {{"4800", "C", 2.84}, {"5000", "P", 1.69}, {"5200", "C", 0.90}};
    // The minimal set: underlying 50.00, volatility 0.30 with shifts of 10%, 30 calendar days to the
    // option's expiry valued from the day after the business date, range 250 ticks = 2.50.
    const double time = 29.0 / 365.0;
    for (const Case& c : cases) {
        const std::vector<std::string> row = RiskArray(output, c.strike, c.type);
        ASSERT_EQ(row.size(), 22u) << c.strike << c.type;
        const bool call = std::string(c.type) == "C";
        const double strike = std::atof(c.strike) / 100.0;
        double delta = 0.0;
        for (int i = 0; i < 16; ++i) {
            const bool extreme = i >= 14;
            const double range = extreme ? 2.5 * 2.0 : 2.5;
            const double factor = extreme ? 0.35 : 1.0;
            const double volatility = 0.30 * (1.0 + Standard[i].volatility * 0.1);
            const double price = Standard[i].move / 3.0 * range + 50.0;
            const double value = ZeroRateValue(call, price, strike, volatility, time);
            delta += Standard[i].weight * ZeroRateDelta(call, price, strike, volatility, time);
            const double loss = Round((c.settlement - value) * factor * 100.0, 0);
            EXPECT_EQ(std::atof(row[6 + i].c_str()), loss) << c.strike << c.type << " scenario " << i + 1;
        }
        EXPECT_EQ(row[5], Tolvarin::Common::FormatDouble(Round(delta, 4), 4)) << c.strike << c.type;
    }
}

TEST_F(LossValues, OptionsExpiredBeforeTheBusinessDateAreSkipped)
{
    LogRecorder log;
    // A second option expiry for each of three actual expiry dates.
    Input("contractsAndSettlementsFile", "cs.csv",
          ReadFile(Minimal("contractsAndSettlements.csv")) +
              "C,ABC,20240100,50,1,ABC,20240300,20240114,1.00,0.30,\n"
              "C,ABC,20240101,50,1,ABC,20240300,20240115,1.00,0.30,\n"
              "C,ABC,20240102,50,1,ABC,20240300,,1.00,0.30,\n");
    ASSERT_EQ(Generate(), 0u);
    const std::vector<std::string> expiries = Records(Output(), "50");
    std::vector<std::string> dates;
    for (const std::string& expiry : expiries) {
        dates.push_back(Fields(expiry)[1]);
    }
    // The one expiring on the business date is valued; the other two are passed over.
    EXPECT_EQ(dates, (std::vector<std::string>{"20240300", "20240600", "20240101", "20240200"}));
    EXPECT_EQ(log.Texts(Note, 408), (std::vector<std::string>{"Exipry in the past - ignoring: {ABC ABC 20240114}",
                                                               "Exipry in the past - ignoring: {ABC ABC }"}));
}

TEST_F(LossValues, CapsLimitOptionLossesToTheScanningRange)
{
    // A scanning range of 10 ticks (0.10) keeps the vega losses of the first scenarios above it.
    const std::string nolv =
        "HDR,NOLV5 Parameters,1,XYZ,20240115,180000\nDAT,REC,LOG,Logical Commodity,Y\n"
        "DAT,REC,CON,Physical Commodity,Y\n"
        "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A\n"
        "DAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,CON,XYZ,ABC,O,";
    struct Case {
        const char* scanningRange;
        const char* model;
        const char* cap;
        bool capped;
    };
    const Case cases[] = {
        {"100", "B76ZR", "imr", true},   {"100", "B76ZR", "scraf", true}, {"100", "B76ZR", "other", false},
        {"100", "BPU", "imr", false},    {"0", "B76ZR", "imr", false},
    };
    for (const Case& c : cases) {
        Input("nolvParameterFile", "nolv.csv", nolv + c.scanningRange + ",ABC,,\n");
        Input("priceModelsFile", "models.csv", std::string("PhysicalCommodity,PriceModel\nABC,") + c.model + "\n");
        settings["scenarioCap"] = "";
        settings["outputFile"] = Path("uncapped.csv");
        ASSERT_EQ(Generate(), 0u);
        const std::vector<std::string> uncapped = RiskArray(Output(), "4800", "C");
        settings["scenarioCap"] = c.cap;
        settings["outputFile"] = Path("capped.csv");
        ASSERT_EQ(Generate(), 0u);
        const std::vector<std::string> capped = RiskArray(Output(), "4800", "C");
        ASSERT_EQ(capped.size(), 22u);
        const double cap = std::atof(c.scanningRange) / 10.0;
        bool anyCut = false;
        for (size_t i = 6; i < capped.size(); ++i) {
            const double before = std::atof(uncapped[i].c_str());
            const double after = std::atof(capped[i].c_str());
            const double expected = c.capped && std::fabs(before) > cap ? std::copysign(cap, before) : before;
            anyCut = anyCut || expected != before;
            EXPECT_EQ(after, expected) << c.model << " " << c.cap << " scenario " << i - 5;
        }
        EXPECT_EQ(anyCut, c.capped) << c.model << " " << c.cap;
    }
}

// "scenarioCap" is read only for an option loss that can be capped: a generation whose options
// are all valued by "BPU", or whose options have no price range, writes the same file without the
// key; with a capped model and a range the key is needed (error 10).
TEST_F(LossValues, ScenarioCapIsReadOnlyForALossThatCanBeCapped)
{
    const std::string nolv =
        "HDR,NOLV5 Parameters,1,XYZ,20240115,180000\nDAT,REC,LOG,Logical Commodity,Y\n"
        "DAT,REC,CON,Physical Commodity,Y\n"
        "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A\n"
        "DAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,CON,XYZ,ABC,O,";
    // Settings keys stay for the process once given, so every generation without the key comes
    // first, the one that needs it before all.
    const struct {
        const char* scanningRange;
        const char* model;
        bool needed;
    } cases[] = {{"100", "B76ZR", true}, {"100", "BPU", false}, {"0", "B76ZR", false}};
    std::vector<std::vector<std::string>> withoutKey;
    settings.erase("scenarioCap");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.scanningRange);
        Input("nolvParameterFile", "nolv.csv", nolv + c.scanningRange + ",ABC,,\n");
        Input("priceModelsFile", "models.csv", std::string("PhysicalCommodity,PriceModel\nABC,") + c.model + "\n");
        LogRecorder log;
        EXPECT_EQ(Generate(), c.needed ? 10u : 0u);
        EXPECT_EQ(log.Has(Error, 10, "Internal Error: {Config has no entry for key: scenarioCap}"), c.needed);
        withoutKey.push_back(c.needed ? std::vector<std::string>() : RiskArray(Output(), "4800", "C"));
    }
    settings["scenarioCap"] = "imr";
    for (size_t i = 1; i < withoutKey.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].model) + " " + cases[i].scanningRange);
        Input("nolvParameterFile", "nolv.csv", nolv + cases[i].scanningRange + ",ABC,,\n");
        Input("priceModelsFile", "models.csv",
              std::string("PhysicalCommodity,PriceModel\nABC,") + cases[i].model + "\n");
        ASSERT_EQ(Generate(), 0u);
        EXPECT_EQ(RiskArray(Output(), "4800", "C"), withoutKey[i]);
        EXPECT_EQ(withoutKey[i].size(), 22u);
    }
}

TEST_F(LossValues, TwoScenariosAreBothExtreme)
{
    Input("scenariosFile", "scenarios.csv", "1,Up,2,1,1,1,0.5\n2,Down,1,-1,1,-1,0.5\n");
    ASSERT_EQ(Generate(), 0u);
    const std::string output = Output();
    // Futures: 250 ticks x 0.35 x 2 = 175 for both.
    const std::vector<std::string> futures = RiskArray(output, "0", "F");
    ASSERT_EQ(futures.size(), 8u);
    EXPECT_EQ(futures[6], "-175");
    EXPECT_EQ(futures[7], "175");
    // Options: range 2.50 x 2 = 5.00, losses times 0.35.
    const std::vector<std::string> option = RiskArray(output, "5000", "C");
    ASSERT_EQ(option.size(), 8u);
    const double up = ZeroRateValue(true, 55.0, 50.0, 0.33, 29.0 / 365.0);
    const double down = ZeroRateValue(true, 45.0, 50.0, 0.27, 29.0 / 365.0);
    EXPECT_EQ(std::atof(option[6].c_str()), Round((1.69 - up) * 0.35 * 100.0, 0));
    EXPECT_EQ(std::atof(option[7].c_str()), Round((1.69 - down) * 0.35 * 100.0, 0));
}

TEST_F(LossValues, MissingUnderlyingStopsTheGenerationUnlessImuIsSet)
{
    // The underlying's generic type is that of the contract's latest expiry's futures, so an expiry
    // without its futures expiry is found only beside a later one that has it.
    const std::string later = "C,ABC,20240500,50,1,ABC,20240300,20240516,1.69,0.30,\n";
    struct Case {
        std::string rows;
        uint32_t error;
        const char* text;
        size_t expiries;
    };
    const Case cases[] = {
        {"F,ABC,20240300,0,1,,,20240315,50.00,0,\nC,ABC,20240200,50,1,ABD,20240300,20240214,1.69,0.30,\n", 405,
         "Option contract {ABC} defined as expiring into underlying futures contract {ABD} - however, the "
         "underlying cannot be found within the combined contract {ABC}",
         1},
        {"F,ABC,20240300,0,1,,,20240315,50.00,0,\nC,ABC,20240200,50,1,ABC,20240900,20240214,1.69,0.30,\n" + later,
         406, "Unable to find underlying expiry {20240900} - not proceeding", 2},
        {"F,ABC,20240300,1,1,,,20240315,50.00,0,\nC,ABC,20240200,50,1,ABC,20240300,20240214,1.69,0.30,\n", 407,
         "Unable to find underlying series {20240300} - not proceeding", 1},
    };
    for (const Case& c : cases) {
        Input("contractsAndSettlementsFile", "cs.csv", c.rows);
        for (const char* imu : {"0", "1"}) {
            LogRecorder log;
            settings["imu"] = imu;
            const uint32_t result = Generate();
            if (std::string(imu) == "0") {
                EXPECT_EQ(result, c.error);
                EXPECT_TRUE(log.Has(Error, c.error, c.text)) << c.error;
            } else {
                EXPECT_EQ(result, 0u);
                EXPECT_TRUE(log.Has(Note, c.error, c.text)) << c.error;
                EXPECT_TRUE(log.Has(Note, 0, "-imu flag set so ignoring previous error"));
                // Nothing of the expiry without its underlying is written.
                EXPECT_EQ(Records(Output(), "50").size(), c.expiries) << c.error;
            }
            EXPECT_EQ(log.Has(Note, 0, "Unable to find underlying expiry for ABC"), c.error == 406) << c.error;
        }
    }
}

TEST_F(LossValues, SettlementPriceOverrideRevaluesTheOptionAndWritesItsLine)
{
    settings["spo"] = "1";
    ASSERT_EQ(Generate(), 0u);
    const std::vector<std::string> lines = Lines(ReadFile(Path("spo_20240115.csv")));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0],
              "Logical,Physical,Expiry,Contract Type,Strike Price,Published Settlement Price,Override Settlement "
              "Price,Price Model,Underlying Price,Interest Rate,Volatility,Time To Expiry");
    // The 48 call at the underlying's settlement, 30 days from the business date, no rate.
    const double value = ZeroRateValue(true, 50.0, 48.0, 0.30, 30.0 / 365.0);
    EXPECT_EQ(lines[1], "ABC,ABC,20240200,C,48.000000,2.840000," + Tolvarin::Common::FormatDouble(value, 6) +
                            ",B76ZR,50.000000,0.040000,0.300000,0.082192");
    // Its losses are taken from the override value instead of the published settlement.
    const std::vector<std::string> row = RiskArray(Output(), "4800", "C");
    ASSERT_EQ(row.size(), 22u);
    const double scenario1 = ZeroRateValue(true, 50.0, 48.0, 0.33, 29.0 / 365.0);
    EXPECT_EQ(std::atof(row[6].c_str()), Round((value - scenario1) * 100.0, 0));
}

TEST_F(LossValues, OptionDumpHoldsTheSelectedSeriesOnly)
{
    settings["optionDump"] = "ABC202402004800";
    ASSERT_EQ(Generate(), 0u);
    const std::string dump = ReadFile(Path("od.xml"));
    EXPECT_EQ(dump.rfind("<OptionsDump><BusinessDate><Raw><![CDATA[20240115]]></Raw><Display><![CDATA[15 Jan "
                         "2024]]></Display></BusinessDate><Generated><Date><Raw><![CDATA[",
                         0),
              0u);
    EXPECT_NE(dump.find("<InputFiles><NolvParameterFile><![CDATA[" + settings["nolvParameterFile"] +
                        "]]></NolvParameterFile><InterestRatesFile></InterestRatesFile><PriceModelsFile>"
                        "</PriceModelsFile></InputFiles><Series><SeriesDetails><Filter><![CDATA[ABC202402004800]]>"
                        "</Filter><Preprocess><![CDATA[N]]></Preprocess><LogicalCommodity><![CDATA[ABC]]>"
                        "</LogicalCommodity><PhysicalCommodity><![CDATA[ABC]]></PhysicalCommodity><ExpiryDate>"
                        "<![CDATA[20240200]]></ExpiryDate><PriceModel><![CDATA[B76ZR]]></PriceModel><LastNoticeDay>"
                        "<![CDATA[20240214]]></LastNoticeDay><DaysToExpiry>30</DaysToExpiry><DaysInYear>365"
                        "</DaysInYear></SeriesDetails><Scenarios><ScenarioDetails><InitialMarginRate>2.500000"
                        "</InitialMarginRate><ExtremePriceShift>5.000000</ExtremePriceShift><VolatilityShiftUp>"
                        "0.100000</VolatilityShiftUp><VolatilityShiftDown>0.100000</VolatilityShiftDown>"
                        "</ScenarioDetails><OptionValue><Inputs>"),
              std::string::npos)
        << dump;
    // The selector names no contract type: the call and the put of the strike, each with sixteen
    // scenarios and the deltas of the fourteen weighted ones.
    size_t scenarios = 0;
    for (size_t at = dump.find("<Scenario id="); at != std::string::npos; at = dump.find("<Scenario id=", at + 1)) {
        ++scenarios;
    }
    EXPECT_EQ(scenarios, 32u);
    size_t deltas = 0;
    for (size_t at = dump.find("<DeltaValue>"); at != std::string::npos; at = dump.find("<DeltaValue>", at + 1)) {
        ++deltas;
    }
    EXPECT_EQ(deltas, 28u);
    EXPECT_NE(dump.find("<Scenario id=\"0\"><Description><![CDATA[Price unchanged volatility up]]></Description>"
                        "<RawLossValue>-15.000000</RawLossValue><LossValue>-15.000000</LossValue></Scenario>"),
              std::string::npos);
    EXPECT_EQ(dump.substr(dump.size() - 35), "</Scenarios></Series></OptionsDump>");

    // A selector too short to name a series dumps the frame only; no selector writes no dump.
    settings["optionDump"] = "ABC";
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(ReadFile(Path("od.xml")).find("<Series>"), std::string::npos);
    std::remove(Path("od.xml").c_str());
    settings["optionDump"] = "";
    ASSERT_EQ(Generate(), 0u);
    EXPECT_FALSE(std::filesystem::exists(Path("od.xml")));
}

TEST_F(LossValues, BusinessDayBasisCountsTheCalendarsBusinessDays)
{
    // Monday 15 January to Wednesday 14 February 2024: 22 business days, valued from the day after.
    settings["dayBasis"] = "b";
    ASSERT_EQ(Generate(), 0u);
    ExpectedOption call;
    call.strike = 50.0;
    call.settlement = 1.69;
    call.time = 21.0 / 365.0;
    EXPECT_EQ(LossesOf(RiskArray(Output(), "5000", "C")), call.Losses());
}

TEST_F(LossValues, OptionsCanTakeTheVolatilityShiftsOfTheirUnderlyingExpiry)
{
    // Month tiers with shifts of 20% to February and 5% from March.
    const std::string nolv =
        "HDR,NOLV5 Parameters,1,XYZ,20240115,180000\nDAT,REC,LOG,L,Y\nDAT,REC,CON,C,Y\nDAT,REC,IMT,T,Y\n"
        "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,A,10,XYZ,ABC,F,2,35,ABC Combined,A\n"
        "DAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,IMT,XYZ,ABC,1,0,20240200,20,20\nDAT,IMT,XYZ,ABC,2,20240300,99999999,5,5\n"
        "DAT,CON,XYZ,ABC,O,2500,ABC,";
    struct Case {
        const char* contractSetting;
        const char* setting;
        double shift;
    };
    const Case cases[] = {{"", "", 0.20}, {"", "u", 0.05}, {"U", "", 0.05}, {"d", "u", 0.20}};
    for (const Case& c : cases) {
        Input("nolvParameterFile", "nolv.csv", nolv + c.contractSetting + ",\n");
        settings["volShiftExpiry"] = c.setting;
        ASSERT_EQ(Generate(), 0u) << c.contractSetting << c.setting;
        ExpectedOption call;
        call.strike = 50.0;
        call.settlement = 1.69;
        call.volatilityShift = c.shift;
        EXPECT_EQ(LossesOf(RiskArray(Output(), "5000", "C")), call.Losses()) << c.contractSetting << c.setting;
        // The option expiry's record keeps its own tier's shifts.
        EXPECT_EQ(Records(Output(), "50")[2], "50,20240200,1.000000,0.2000,0.2000,1,20240300");
    }
}

TEST_F(LossValues, ZeroDaysInYearIsRefused)
{
    LogRecorder log;
    settings["daysInYear"] = "0";
    EXPECT_EQ(Generate(), 10u);
    EXPECT_TRUE(log.Has(Error, 10, "Internal Error: {The setting daysInYear must be a whole number above 0}"));
}

// The trinomial models value with the rates and dividends of their own generation's files, not with
// those of an earlier generation of the process.
TEST_F(LossValues, TrinomialLossesFollowEachGenerationsRatesAndDividends)
{
    // Dividends are found by an exchange code of one character, which the NOLV header gives.
    std::string nolv = ReadFile(Minimal("nolv.csv"));
    nolv.replace(nolv.find(",XYZ,"), 5, ",Q,");
    Input("nolvParameterFile", "nolv.csv", nolv);
    Input("priceModelsFile", "models.csv", "PhysicalCommodity,PriceModel\nABC,TRINDE\n");
    const auto losses = [&](const char* rate, const char* dividend) {
        Input("interestRatesFile", "rates.csv", std::string("20240115,USD,Y,,0,") + rate + "\n");
        Input("dividendsFile", "dividends.csv", std::string("20240115,Q,ABC,F,20240125,") + dividend + ",N\n");
        EXPECT_EQ(Generate(), 0u) << rate << " " << dividend;
        return RiskArray(Output(), "5000", "C");
    };
    const std::vector<std::string> first = losses("0.01", "0");
    ASSERT_EQ(first.size(), 22u);
    const std::vector<std::string> higherRate = losses("0.20", "0");
    const std::vector<std::string> dividend = losses("0.01", "2");
    EXPECT_NE(higherRate, first);
    EXPECT_NE(dividend, first);
    EXPECT_NE(dividend, higherRate);
    EXPECT_EQ(losses("0.01", "0"), first);
}

} // namespace
} // namespace GeneratorTest
