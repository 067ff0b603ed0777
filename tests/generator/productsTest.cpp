// Combined contracts from the NOLV LOG rows, contracts from the products and CON rows, expiries
// and series from the contracts and settlements.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generatorTestSupport.h"

namespace GeneratorTest {
namespace {

using Products = GeneratorFixture;

const char* const ConRows =
    "DAT,REC,LOG,Logical Commodity,Y\nDAT,REC,CON,Physical Commodity,Y\n"
    "DAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,CON,XYZ,ABC,O,2500,ABC,,\n";

TEST_F(Products, ProductWithoutItsConRowStopsWithError400)
{
    LogRecorder log;
    Input("productsFile", "products.csv",
          ReadFile(Minimal("products.csv")) + "FF,ABC,Two letters,USD,100,1,10,1,2,100,0\n"
                                              "F,DEF,DEF Futures,USD,100,1,10,1,2,100,0\n");
    EXPECT_EQ(Generate(), 400u);
    EXPECT_TRUE(log.Has(Error, 400, "Unable to locate product {DEF/F} in Risk Parameter File"));
}

TEST_F(Products, CombinedContractValuesFollowTheNolvVersion)
{
    struct Case {
        const char* header;
        const char* logRow;
        const char* overrides;
        const char* record30;
        std::vector<std::string> notes;
    };
    const std::string overrides =
        "InitialMarginGroup,InitialMarginGroupDescription,ExchangeCode,ExchangeShortName,ContractGroup\n";
    const Case cases[] = {
        {"HDR,NOLV5 Parameters,1,XYZ,20240115,180000\n",
         "DAT,LOG,XYZ,ABC,USD,12,8,50,10,10,M,10,XYZ,ABC,F,3,40,ABC Combined,A\n", nullptr,
         "30,\"ABC\",\"ABC Combined\",\"\",\"QOR\",\"USD\",3.00,0.4000,50,10,10,10,\"\"", {}},
        {"HDR,NOLV5 Parameters,1,XYZ,20240115,180000\n",
         "DAT,LOG,XYZ,ABC,USD,12,8,50,10,10,M,10,XYZ,ABC,F,3,40,ABC Combined,\n", "OMG,Over,,,GRP\n",
         "30,\"ABC\",\"ABC Combined\",\"GRP\",\"OMG\",\"USD\",3.00,0.4000,50,10,10,10,\"\"",
         {"Blank ChargeRepresentation flag for ABC - assuming 'A'"}},
        // Version 6 has no extreme scenario values and keeps its own margin group.
        {"HDR,NOLV6 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n",
         "DAT,LOG,XYZ,ABC,USD,12,8,50,10,10,M,10,XYZ,ABC,F,ABC Combined,A,LMG\n", "OMG,Over,,,\n",
         "30,\"ABC\",\"ABC Combined\",\"\",\"LMG\",\"USD\",2.00,0.3500,50,10,10,10,\"\"", {}},
        {"HDR,NOLV7 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n",
         "DAT,LOG,XYZ,ABC,USD,12,8,50,1,2,M,3,XYZ,ABC,F,1.5,100,ABC Combined,A,,LMG\n", nullptr,
         "30,\"ABC\",\"ABC Combined\",\"\",\"LMG\",\"USD\",1.50,1.0000,50,1,2,3,\"\"",
         {"Blank StrategyFrontMonthType flag for ABC - assuming 'M'"}},
        {"HDR,NOLV8 Parameters,1,XYZ,20240115,180000,XYZ Exchange\n",
         "DAT,LOG,XYZ,ABC,USD,12,8,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A,Q,LMG,\n", "OMG,Over,,,\n",
         "30,\"ABC\",\"ABC Combined\",\"\",\"OMG\",\"USD\",2.00,0.3500,50,10,10,10,\"\"",
         {"Blank StrategyIntervalType flag for ABC - assuming 'C'"}},
    };
    const std::vector<std::string> blankNotes = {"Blank ChargeRepresentation flag for ABC - assuming 'A'",
                                                 "Blank StrategyFrontMonthType flag for ABC - assuming 'M'",
                                                 "Blank StrategyIntervalType flag for ABC - assuming 'C'"};
    for (const Case& c : cases) {
        LogRecorder log;
        Input("nolvParameterFile", "nolv.csv", std::string(c.header) + ConRows + c.logRow);
        settings["paramOverridesFile"] =
            c.overrides != nullptr ? Input("paramOverridesFile", "overrides.csv", overrides + c.overrides) : "";
        ASSERT_EQ(Generate(), 0u) << c.logRow;
        EXPECT_EQ(Records(Output(), "30"), std::vector<std::string>{c.record30}) << c.logRow;
        std::vector<std::string> notes;
        for (const std::string& note : blankNotes) {
            if (log.Has(Note, 0, note)) {
                notes.push_back(note);
            }
        }
        EXPECT_EQ(notes, c.notes) << c.logRow;
        // The default volatility shifts of the LOG row, in hundredths, reach the expiries.
        EXPECT_EQ(Records(Output(), "50").front(), "50,20240300,1.000000,0.1200,0.0800,1,20240300") << c.logRow;
    }
}

TEST_F(Products, SeriesTakeTheirStrikeAndSettlementInTicks)
{
    // Tick denominator 2 and strike denominator 10 for the options.
    Input("productsFile", "products.csv",
          "F,ABC,ABC Futures,USD,100,1,10,1,2,100,0\nO,ABC,ABC Options,USD,2,1,10,1,2,10,0\n"
          // A second product row of a key is ignored, even with another tick value.
          "O,ABC,Again,USD,2,1,99,1,2,10,0\n");
    Input("contractsAndSettlementsFile", "cs.csv",
          "ContractType,ContractCode,ExpiryDate,Strike,LotSize,FuturesContractCode,FuturesExpiry,ActualExpiryDate,"
          "SettlementPrice,Volatility,DiscountFactor\n"
          "F,ABC,20240300,0,1,,,20240315,50.00,0,\n"
          // 12.5 x 10 = 125; 10.25 x 2 = 20.5, half away from zero 21; the repeated series keeps these.
          "C,ABC,20240200,12.5,3,ABC,20240300,20240214,10.25,0.30,\n"
          "C,ABC,20240200,12.5,5,ABC,20240300,20240214,11,0.50,0.9\n"
          // A later expiry whose discount factor is given, and one with a day 00 actual expiry.
          "C,ABC,20240500,50,1,ABC,20240300,20240516,1,0.30,0.95\n"
          "C,ABC,20240400,50,1,ABC,20240300,20240400,1,0.30,0\n");
    ASSERT_EQ(Generate(), 0u);
    const std::string output = Output();
    EXPECT_EQ(Records(output, "40")[1], "40,\"ABC\",\"O\",\"ABC Options\",\"USD\",2,1,10.0000000000000,1.00,2,10,250,0");
    const std::vector<std::string> option = RiskArray(output, "125", "C");
    ASSERT_EQ(option.size(), 22u);
    EXPECT_EQ(option[3], "3");
    EXPECT_EQ(option[4], "21");
    const std::vector<std::string> expiries = Records(output, "50");
    ASSERT_EQ(expiries.size(), 4u);
    EXPECT_EQ(expiries[1], "50,20240200,1.000000,0.1000,0.1000,1,20240300");
    EXPECT_EQ(expiries[2], "50,20240400,0.000000,0.1000,0.1000,1,20240300");
    EXPECT_EQ(expiries[3], "50,20240500,0.950000,0.1000,0.1000,1,20240300");
}

TEST_F(Products, RowsMixedBetweenContractsTypesAndUnknownCodesGiveTheSameOutput)
{
    // The minimal rows and an option expiry of the futures' date, then the same rows with the
    // series of the futures and the options and the calls and puts mixed, and a contract the
    // products lack among them (reported once).
    const std::string option = "C,ABC,20240300,50,1,ABC,20240300,20240315,1.70,0.30,\n";
    Input("contractsAndSettlementsFile", "cs.csv", ReadFile(Minimal("contractsAndSettlements.csv")) + option);
    ASSERT_EQ(Generate(), 0u);
    // The header record holds the time of the generation, so it is left out of the comparison.
    const auto withoutHeader = [](const std::string& output) { return output.substr(output.find('\n') + 1); };
    const std::string expected = withoutHeader(Output());
    Input("contractsAndSettlementsFile", "cs.csv",
          "ContractType,ContractCode,ExpiryDate,Strike,LotSize,FuturesContractCode,FuturesExpiry,ActualExpiryDate,"
          "SettlementPrice,Volatility,DiscountFactor\n"
          "P,ABC,20240200,52,1,ABC,20240300,20240214,2.90,0.30,\n"
          "F,ABC,20240300,0,1,,,20240315,50.00,0,\n" +
              option +
              "C,ABC,20240200,48,1,ABC,20240300,20240214,2.84,0.30,\n"
              "C,ZZZ,20240200,48,1,ABC,20240300,20240214,2.84,0.30,\n"
              "F,ABC,20240600,0,1,,,20240614,51.00,0,\n"
              "C,ABC,20240200,52,1,ABC,20240300,20240214,0.90,0.30,\n"
              "C,ZZZ,20240200,50,1,ABC,20240300,20240214,1.69,0.30,\n"
              "P,ABC,20240200,48,1,ABC,20240300,20240214,0.84,0.30,\n"
              "C,ABC,20240200,50,1,ABC,20240300,20240214,1.69,0.30,\n"
              "P,ABC,20240200,50,1,ABC,20240300,20240214,1.69,0.30,\n");
    LogRecorder log;
    ASSERT_EQ(Generate(), 1u);
    EXPECT_EQ(withoutHeader(Output()), expected);
    EXPECT_EQ(log.Texts(Warning, 402),
              std::vector<std::string>{"Unable to locate contract {ZZZ/O} from Contracts And Settlements File"});
}

TEST_F(Products, ActualExpiryDateMustBeADate)
{
    LogRecorder log;
    Input("contractsAndSettlementsFile", "cs.csv",
          ReadFile(Minimal("contractsAndSettlements.csv")) + "F,ABC,20240200,0,1,,,20240230,50.00,0,\n");
    EXPECT_EQ(Generate(), 300u);
    EXPECT_TRUE(log.Has(Error, 300, "Invalid Date: {20240230}"));
}

TEST_F(Products, UnknownContractTypeStopsWithError403)
{
    LogRecorder log;
    Input("contractsAndSettlementsFile", "cs.csv",
          ReadFile(Minimal("contractsAndSettlements.csv")) + "X,ABC,20240200,0,1,,,20240214,50.00,0,\n"
                                                             "XYZ,ABC,20240200,0,1,,,20240214,50.00,0,\n");
    EXPECT_EQ(Generate(), 403u);
    EXPECT_TRUE(log.Has(Error, 403, "Unable to locate contract type {X}"));
}

TEST_F(Products, RowsReadOnThreadsGiveWhatOneThreadGives)
{
    // Some thousand option rows, with rows of unknown contracts (reported once each), quoted rows
    // and a row of a carriage return among them, and in all but the first case a failing row far
    // enough on that the rows before it are still being read on other threads.
    struct Case {
        const char* name;
        const char* failingRow;
        uint32_t result;
        int32_t warningThreshold = 200;
    };
    const Case cases[] = {
        {"success", nullptr, 1u},
        // The fourth unknown contract's warning passes the threshold.
        {"warning threshold", nullptr, 14u, 3},
        {"strike out of range", "C,ABC,20240200,1e12,1,ABC,20240300,20240214,1.00,0.30,\n", 12u},
        {"unknown contract type", "X,ABC,20240200,100,1,ABC,20240300,20240214,1.00,0.30,\n", 403u},
        {"badly formed row", "C,\"ABC,20240200,100,1,ABC,20240300,20240214,1.00,0.30,\n", 12u},
        {"invalid actual expiry date", "C,ABC,20240700,100,1,ABC,20240300,20240231,1.00,0.30,\n", 300u},
    };
    for (const Case& c : cases) {
        std::string rows = ReadFile(Minimal("contractsAndSettlements.csv"));
        for (int n = 0; n < 3000; ++n) {
            const std::string strike = std::to_string(100 + n);
            const std::string type = n % 2 == 0 ? "C" : "P";
            if (n == 2600 && c.failingRow != nullptr) {
                rows += c.failingRow;
            }
            if (n % 700 == 5) {
                rows += type + ",ZZ" + std::to_string(n / 700) + ",20240200," + strike + ",1,ABC,20240300,20240214,1.00,0.30,\n";
            } else if (n % 500 == 7) {
                rows += "\"" + type + "\",\"ABC\",20240200," + strike + ",1,ABC,20240300,20240214,1.00,0.30,\n";
            } else if (n == 1234) {
                rows += type + ",ABC,20240200," + strike + ",1,ABC,20240300,20240214,1.00,0.30,\r\n";
            } else {
                rows += type + ",ABC,20240200," + strike + ",2,ABC,20240300,20240214," + std::to_string(n % 9) + "." +
                        std::to_string(n % 100) + ",0.2" + std::to_string(n % 10) + ",\n";
            }
        }
        Input("contractsAndSettlementsFile", "cs.csv", rows);
        std::vector<std::string> outputs;
        std::vector<std::vector<std::string>> logs;
        ZEQ_SetWarningThreshold(c.warningThreshold);
        for (const char* threads : {"1", "2", "4"}) {
            settings["threads"] = threads;
            LogRecorder log;
            ZEQ_ResetWarningCount();
            EXPECT_EQ(Generate(), c.result) << c.name << ", threads " << threads;
            // The header record, which holds the time of the generation, left out.
            const std::string output = c.result <= 1 ? Output() : std::string();
            outputs.push_back(output.substr(output.find('\n') + 1));
            logs.emplace_back();
            for (const LogEntry& entry : log.entries) {
                logs.back().push_back(std::to_string(entry.severity) + " " + std::to_string(entry.code) + " " +
                                      entry.text);
            }
        }
        for (size_t i = 1; i < outputs.size(); ++i) {
            EXPECT_TRUE(outputs[i] == outputs[0]) << c.name;
            EXPECT_EQ(logs[i], logs[0]) << c.name;
        }
        // The rows before the failing one are read: its contracts' warnings are there, the later not.
        const std::string lastWarning = "Unable to locate contract {ZZ4/O} from Contracts And Settlements File";
        const bool warned = std::find_if(logs[0].begin(), logs[0].end(), [&](const std::string& entry) {
                                return entry.find(lastWarning) != std::string::npos;
                            }) != logs[0].end();
        EXPECT_EQ(warned, c.result == 1u) << c.name;
    }
    ZEQ_SetWarningThreshold(200);
    settings.erase("threads");
}

} // namespace
} // namespace GeneratorTest
