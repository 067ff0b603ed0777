// The records of a combined contract from the NOLV rows of its logical commodity: month tiers
// "31", tier spreads "32", prompt dates "33", intercontract tiers "34", strategies "35"; the
// scaling factors of futures expiries and percentage scanning ranges.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/helpers.h"
#include "generatorTestSupport.h"

namespace GeneratorTest {
namespace {

using CombinedContractRecords = GeneratorFixture;

// A version 5 NOLV file whose LOG row has the month tier period type and charge representation
// given, with the switches for every kind and the rows given.
std::string Nolv(const std::string& rows, const std::string& periodType = "M", const std::string& charge = "A",
                 const std::string& scanningRange = "2500")
{
    std::string text = "HDR,NOLV5 Parameters,1,XYZ,20240115,180000\n";
    for (const char* kind : {"LOG", "CON", "IMT", "IMS", "ISL", "SMC", "SMT", "ICT", "SSP", "SCT"}) {
        text += std::string("DAT,REC,") + kind + ",Rows,Y\n";
    }
    return text + "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10," + periodType + ",10,XYZ,ABC,F,2,35,ABC Combined," + charge +
           "\nDAT,CON,XYZ,ABC,F," + scanningRange + ",ABC,,\nDAT,CON,XYZ,ABC,O," + scanningRange + ",ABC,,\n" + rows;
}

// Futures expiries of the minimal set and more, each "date:actual:settlement".
std::string Futures(const std::vector<std::string>& expiries)
{
    std::string text;
    for (const std::string& expiry : expiries) {
        const size_t first = expiry.find(':');
        const size_t second = expiry.find(':', first + 1);
        text += "F,ABC," + expiry.substr(0, first) + ",0,1,,," + expiry.substr(first + 1, second - first - 1) + "," +
                expiry.substr(second + 1) + ",0,\n";
    }
    return text;
}

TEST_F(CombinedContractRecords, AbsoluteMonthTiersGoEightToARecord)
{
    std::string rows;
    for (int tier = 1; tier <= 10; ++tier) {
        const std::string start = tier == 1 ? "0" : "2024" + std::string(tier < 10 ? "0" : "") + std::to_string(tier) + "00";
        const std::string end = "2024" + std::string(tier + 1 < 10 ? "0" : "") + std::to_string(tier + 1) + "00";
        rows += "DAT,IMT,XYZ,ABC," + std::to_string(tier) + "," + start + "," + end + "," + std::to_string(tier) + ",5\n";
    }
    Input("nolvParameterFile", "nolv.csv", Nolv(rows, "A"));
    ASSERT_EQ(Generate(), 0u);
    const std::string output = Output();
    EXPECT_EQ(Records(output, "31"),
              (std::vector<std::string>{"31,8,1,00000000,20240200,2,20240200,20240300,3,20240300,20240400,4,20240400,"
                                        "20240500,5,20240500,20240600,6,20240600,20240700,7,20240700,20240800,8,"
                                        "20240800,20240900",
                                        "31,2,9,20240900,20241000,10,20241000,20241100"}));
    // The records "31" follow record "30" at once.
    const std::vector<std::string> lines = Lines(output);
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("30,", 0) != 0) {
        ++at;
    }
    ASSERT_LT(at + 2, lines.size());
    EXPECT_EQ(lines[at + 1].rfind("31,8,", 0), 0u);
    EXPECT_EQ(lines[at + 2].rfind("31,2,", 0), 0u);
    // An expiry takes the shifts of the first tier that covers it: 20240300 is in tier 2.
    EXPECT_EQ(Records(output, "50").front(), "50,20240300,1.000000,0.0200,0.0500,1,20240300");
}

TEST_F(CombinedContractRecords, RelativeMonthTiersCountExpiriesFromTheFirstLive)
{
    struct Case {
        std::vector<std::string> futures;
        const char* imtRows;
        const char* record31;
        size_t warnings205;
    };
    const Case cases[] = {
        // An expired expiry puts the live index at 1; positions past the known expiries are
        // extrapolated at the spacing of the first two (three months), later than the tier before.
        {{"20231200:20231215:49", "20240300:20240315:50", "20240600:20240614:51"},
         "DAT,IMT,XYZ,ABC,1,1,2,0,0\nDAT,IMT,XYZ,ABC,2,3,4,0,0\nDAT,IMT,XYZ,ABC,3,5,99999999,0,0\n",
         "31,3,1,20240300,20240600,2,20240900,20241200,3,20250300,99999999", 0},
        {{"20240300:20240315:50", "20240600:20240614:51"}, "DAT,IMT,XYZ,ABC,1,0,1,0,0\n",
         "31,1,1,00000000,20240300", 0},
        // A single expiry: months from it.
        {{"20240300:20240315:50"}, "DAT,IMT,XYZ,ABC,1,1,3,0,0\n", "31,1,1,20240300,20240500", 0},
        // Two first expiries in one month give no interval: the search for a later date ends with
        // warning 205 and keeps the date it reached.
        {{"20240300:20240315:50", "20240315:20240315:50"}, "DAT,IMT,XYZ,ABC,1,1,2,0,0\nDAT,IMT,XYZ,ABC,2,3,4,0,0\n",
         "31,2,1,20240300,20240315,2,20240300,20240300", 2},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        Input("nolvParameterFile", "nolv.csv", Nolv(c.imtRows));
        Input("contractsAndSettlementsFile", "cs.csv", Futures(c.futures));
        ASSERT_LE(Generate(), 1u) << c.imtRows;
        EXPECT_EQ(Records(Output(), "31"), std::vector<std::string>{c.record31}) << c.imtRows;
        EXPECT_EQ(log.Texts(Warning, 205).size(), c.warnings205) << c.imtRows;
    }
}

TEST_F(CombinedContractRecords, ReferenceContractWithoutExpiriesCountsMonthsFromTheBusinessDate)
{
    // The options have no underlying and are passed over (imu); the futures have no expiry.
    settings["imu"] = "1";
    Input("nolvParameterFile", "nolv.csv", Nolv("DAT,IMT,XYZ,ABC,1,1,2,0,0\n"));
    Input("contractsAndSettlementsFile", "cs.csv", "C,ABC,20240200,50,1,ABC,20240300,20240214,1.69,0.30,\n");
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(Records(Output(), "31"), std::vector<std::string>{"31,1,1,20240200,20240300"});
}

TEST_F(CombinedContractRecords, ScalingFactorsMultiplyTheFuturesRangeByExpiryOrdinal)
{
    LogRecorder log;
    Input("nolvParameterFile", "nolv.csv", Nolv("DAT,SCT,XYZ,ABC,1,1,2\nDAT,SCT,XYZ,ABC,2,2,1.5\n"));
    // An expiry in delivery passes its ordinal on to the next one.
    Input("contractsAndSettlementsFile", "cs.csv",
          Futures({"20231200:20231215:49", "20240300:20240315:50", "20240600:20240614:51", "20240900:20240913:52"}) +
              "C,ABC,20240200,50,1,ABC,20240300,20240214,1.69,0.30,\n");
    ASSERT_EQ(Generate(), 1u);
    const std::vector<std::string> futures = Records(Output(), "60");
    ASSERT_EQ(futures.size(), 5u);
    // Factor 2: 500 ticks; factor 1.5: 375; no tier for the third live expiry: 1 with warning 203.
    EXPECT_EQ(futures[1], "60,0,\"F\",1,5000,2.0000,0,0,-167,-167,167,167,-333,-333,333,333,-500,-500,500,500,-350,350");
    EXPECT_EQ(futures[2], "60,0,\"F\",1,5100,1.5000,0,0,-125,-125,125,125,-250,-250,250,250,-375,-375,375,375,"
                          "-263,263");
    EXPECT_EQ(Fields(futures[3])[5], "1.0000");
    EXPECT_EQ(Fields(futures[0])[5], "1.0000");
    EXPECT_EQ(log.Texts(Note, 200), std::vector<std::string>{"Expiry In Delivery: {ABC/20231200}"});
    EXPECT_EQ(log.Texts(Warning, 203),
              std::vector<std::string>{"Missing Scraf Tier for expiry: {3} {ABC/20240900} - assuming factor of 1"});
    // The option takes the scaling factor of its underlying expiry: the range doubles to 5.00.
    ExpectedOption option;
    option.settlement = 1.69;
    option.range = 5.0;
    double delta = 0.0;
    EXPECT_EQ(LossesOf(Fields(futures[4])), option.Losses(&delta));
    EXPECT_EQ(Fields(futures[4])[5], Tolvarin::Common::FormatDouble(Round(2.0 * delta, 4), 4));
}

TEST_F(CombinedContractRecords, PercentageScanningRangeIsAShareOfTheFirstLiveSettlementValue)
{
    // 0.05 of 5000 ticks of 10 is 2500, as the minimal set's range in money: the same records.
    Input("nolvParameterFile", "nolv.csv", Nolv("", "M", "P", "0.05"));
    ASSERT_EQ(Generate(), 0u);
    const std::string output = Output();
    EXPECT_EQ(Records(output, "40")[0], "40,\"ABC\",\"F\",\"ABC Futures\",\"USD\",100,1,10.0000000000000,1.00,2,100,250,0");
    EXPECT_EQ(Records(output, "40")[1], "40,\"ABC\",\"O\",\"ABC Options\",\"USD\",100,1,10.0000000000000,1.00,2,100,250,0");
    EXPECT_EQ(Records(output, "60"), Records(ReadFile(Minimal("expected.csv")), "60"));
}

TEST_F(CombinedContractRecords, TierSpreadsTakeTheirLegsFromTheIslRows)
{
    LogRecorder log;
    const std::string rows =
        "DAT,IMS,XYZ,ABC,1,12.5\nDAT,ISL,XYZ,ABC,1,1,A,1\nDAT,ISL,XYZ,ABC,1,2,B,0\n"
        "DAT,IMS,XYZ,ABC,2,10\n"
        "DAT,IMS,XYZ,ABC,3,20\nDAT,ISL,XYZ,ABC,3,1,A,1\nDAT,ISL,XYZ,ABC,3,2,B,1\nDAT,ISL,XYZ,ABC,3,3,A,1\n"
        "DAT,ISL,XYZ,ABC,3,4,B,1\nDAT,ISL,XYZ,ABC,3,5,A,1\n";
    Input("nolvParameterFile", "nolv.csv", Nolv(rows));
    ASSERT_EQ(Generate(), 1u);
    EXPECT_EQ(Records(Output(), "32"), std::vector<std::string>{"32,1,13,2,1,1,\"A\",2,1,\"B\""});
    EXPECT_EQ(log.Texts(Warning, 6), std::vector<std::string>{"Missing Delta Spread Ratio on Record: {ISL} (assuming 1)"});
    EXPECT_EQ(log.Texts(Warning, 206),
              std::vector<std::string>{"Unable to find ISL record for IMS spread number: {2} - not writing record 32"});
    // A spread of more legs than the record holds is not written.
    ASSERT_EQ(log.Texts(Warning, 3).size(), 1u);

    settings["dnrimc"] = "1";
    ASSERT_EQ(Generate(), 1u);
    EXPECT_EQ(Records(Output(), "32"), std::vector<std::string>{"32,1,12.5000000000000,2,1,1,\"A\",2,1,\"B\""});

    // A percentage charge: the rate of the reference contract's first live settlement value.
    settings["dnrimc"] = "0";
    Input("nolvParameterFile", "nolv.csv", Nolv("DAT,IMS,XYZ,ABC,1,0.001\nDAT,ISL,XYZ,ABC,1,1,A,1\n", "M", "P", "0.05"));
    ASSERT_EQ(Generate(), 1u);
    EXPECT_EQ(Records(Output(), "32"), std::vector<std::string>{"32,1,50,1,1,1,\"A\""});
}

TEST_F(CombinedContractRecords, PromptDatesByNameAndByBusinessDaysToExpiry)
{
    std::string rows;
    for (int month = 1; month <= 6; ++month) {
        rows += "DAT,SMC,XYZ,ABC,20240" + std::to_string(month) + "00,B," + std::to_string(month) + ",2\n";
    }
    rows += "DAT,SMT,XYZ,ABC,5,0,L,10,20\nDAT,SMT,XYZ,ABC,-1,-1,S,1,2\nDAT,SMT,XYZ,ABC,5,0,X,99,99\n";
    Input("nolvParameterFile", "nolv.csv", Nolv(rows));
    // Business days from Monday 15 January: to Thursday 18 January 3, to 15 December 2023 none.
    Input("contractsAndSettlementsFile", "cs.csv",
          Futures({"20231200:20231215:49", "20240100:20240118:49", "20240300:20240315:50"}) +
              "C,ABC,20240200,50,1,ABC,20240300,20240214,1.69,0.30,\n");
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(Records(Output(), "33"),
              (std::vector<std::string>{"33,4,20240100,1,2,\"B\",20240200,2,2,\"B\",20240300,3,2,\"B\",20240400,4,2,\"B\"",
                                        "33,2,20240500,5,2,\"B\",20240600,6,2,\"B\"", "33,1,20231200,1,2,\"S\"",
                                        "33,1,20240100,10,20,\"L\""}));
}

TEST_F(CombinedContractRecords, IntercontractTiersGoEightToARecord)
{
    std::string rows;
    for (int tier = 1; tier <= 9; ++tier) {
        rows += "DAT,ICT,XYZ,ABC," + std::to_string(tier) + ",1," + std::to_string(tier) + "\n";
    }
    Input("nolvParameterFile", "nolv.csv", Nolv(rows));
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(Records(Output(), "34"),
              (std::vector<std::string>{"34,8,1,1,1,2,1,2,3,1,3,4,1,4,5,1,5,6,1,6,7,1,7,8,1,8", "34,1,9,1,9"}));
}

TEST_F(CombinedContractRecords, StrategiesOfMonthlyExpiries)
{
    LogRecorder log;
    const std::string rows =
        "DAT,SSP,XYZ,ABC,b,m,1,40\n"    // butterfly on the first three months
        "DAT,SSP,XYZ,ABC,B,M,4,50\n"    // runs past the expiries: dropped, its priority given on
        "DAT,SSP,XYZ,ABC,I,Q,1,30\n"    // quarterly calendar spread
        "DAT,SSP,XYZ,ABC,X,M,1,10\n"    // unknown type: warning 207
        "DAT,SSP,XYZ,ABC,B,W,1,10\n"    // unknown period: warning 208
        "DAT,SSP,XYZ,ABC,C,M,9,10\n"    // first month beyond the expiries: passed over
        "DAT,SSP,XYZ,ABC,I,M,1,-7.9\n"  // the charge rate truncated toward zero
        "DAT,SSP,XYZ,ABC,E,M,1,5\n";    // a step without a leg
    Input("nolvParameterFile", "nolv.csv", Nolv(rows));
    Input("contractsAndSettlementsFile", "cs.csv",
          Futures({"20240300:20240315:50", "20240400:20240415:50", "20240500:20240515:50", "20240600:20240614:50",
                   "20240700:20240715:50"}));
    ASSERT_EQ(Generate(), 1u);
    EXPECT_EQ(Records(Output(), "35"),
              (std::vector<std::string>{"35,1,40,3,20240300,1,\"A\",20240400,2,\"B\",20240500,1,\"A\"",
                                        "35,2,30,2,20240300,1,\"A\",20240600,1,\"B\"",
                                        "35,6,-7,2,20240300,1,\"A\",20240400,1,\"B\"",
                                        "35,7,5,4,20240300,1,\"A\",20240400,2,\"B\",20240600,2,\"A\",20240700,1,\"B\""}));
    EXPECT_EQ(log.Texts(Warning, 207),
              std::vector<std::string>{"Unknown strategy type {X} for logical commodity: {ABC} - ignored"});
    EXPECT_EQ(log.Texts(Warning, 208),
              std::vector<std::string>{"Unknown period type {W} for logical commodity: {ABC} - ignored"});
}

TEST_F(CombinedContractRecords, QuarterlyFrontMonthAndPositionalStrategies)
{
    struct Case {
        const char* header;
        const char* logTail;
        const char* record35;
    };
    const Case cases[] = {
        // Version 7 with the "Q" front month rule: from the first expiry in a quarter month.
        {"HDR,NOLV7 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n", "2,35,ABC Combined,A,Q,QOR",
         "35,1,30,2,20240300,1,\"A\",20240600,1,\"B\""},
        // Version 8 with interval "R": positions among the expiries, three apart.
        {"HDR,NOLV8 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n", "2,35,ABC Combined,A,M,QOR,R",
         "35,1,30,2,20240200,1,\"A\",20240500,1,\"B\""},
    };
    for (const Case& c : cases) {
        Input("nolvParameterFile", "nolv.csv",
              std::string(c.header) + "DAT,REC,LOG,L,Y\nDAT,REC,CON,C,Y\nDAT,REC,SSP,S,Y\n" +
                  "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F," + c.logTail +
                  "\nDAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,CON,XYZ,ABC,O,2500,ABC,,\nDAT,SSP,XYZ,ABC,I,Q,1,30\n");
        Input("contractsAndSettlementsFile", "cs.csv",
              Futures({"20240200:20240215:50", "20240300:20240315:50", "20240400:20240415:50", "20240500:20240515:50",
                       "20240600:20240614:50"}));
        ASSERT_EQ(Generate(), 0u) << c.header;
        EXPECT_EQ(Records(Output(), "35"), std::vector<std::string>{c.record35}) << c.header;
    }
}

TEST_F(CombinedContractRecords, MissingReferenceContractStopsWithError404)
{
    LogRecorder log;
    Input("nolvParameterFile", "nolv.csv",
          "HDR,NOLV5 Parameters,1,XYZ,20240115,180000\nDAT,REC,LOG,L,Y\nDAT,REC,CON,C,Y\n"
          "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABD,F,2,35,ABC Combined,A\n"
          "DAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,CON,XYZ,ABC,O,2500,ABC,,\n");
    EXPECT_EQ(Generate(), 404u);
    EXPECT_TRUE(log.Has(Note, 0, "Unable to find ABD/F in Nolv Parameter data"));
    EXPECT_TRUE(log.Has(Error, 404, "Unable to find reference contract for {ABC} - not proceeding"));
}

} // namespace
} // namespace GeneratorTest
