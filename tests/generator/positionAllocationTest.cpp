// Position allocation: mappings resolved through chains, the records "21" written for them, the
// strike-0 templates of allocating options and the futures delta losses they take off options.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/helpers.h"
#include "generatorTestSupport.h"

namespace GeneratorTest {
namespace {

using PositionAllocation = GeneratorFixture;

const char* const AllocationTitle =
    "ContractCode,ContractType,ExpiryDate,StrikePrice,MappedContractCode,MappedContractType,MappedExpiryDate,"
    "MappedStrikePrice,CompositeDelta\n";

TEST_F(PositionAllocation, ChainsResolveOntoTheirLastTarget)
{
    Input("contractsAndSettlementsFile", "cs.csv",
          ReadFile(Minimal("contractsAndSettlements.csv")) + "F,ABC,20240900,0,1,,,20240913,52.00,0,\n");
    // March onto June onto September; a mapping onto an expiry that is not listed writes nothing,
    // and a contract code of four characters is no row.
    Input("positionAllocationFile", "pa.csv",
          std::string(AllocationTitle) + "ABC,F,20240300,0,ABC,F,20240600,0,0.5\nABC,F,20240600,0,ABC,F,20240900,0,0.4\n"
                                         "ABC,P,20240200,4800,ABC,F,20241200,0,1\nABCD,F,20240300,0,ABC,F,20240600,0,1\n");
    struct Case {
        const char* padt;
        uint32_t result;
        std::vector<std::string> records;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        // Pass 1 resolves March onto September through June, which pass 2 finds ended.
        {"3", 0u,
         {"21,\"ABC\",\"F\",\"20240300\",0,\"ABC\",\"F\",\"20240900\",0,0.2000",
          "21,\"ABC\",\"F\",\"20240600\",0,\"ABC\",\"F\",\"20240900\",0,0.4000"},
         {"Performing Position Allocation Denormalisation", "Pass 1 of 3", "Pass 2 of 3"}},
        {"0", 0u,
         {"21,\"ABC\",\"F\",\"20240300\",0,\"ABC\",\"F\",\"20240600\",0,0.5000",
          "21,\"ABC\",\"F\",\"20240600\",0,\"ABC\",\"F\",\"20240900\",0,0.4000"},
         {"Skipping Position Allocation Denormalisation"}},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        settings["padt"] = c.padt;
        ASSERT_EQ(Generate(), c.result) << c.padt;
        EXPECT_EQ(Records(Output(), "21"), c.records) << c.padt;
        for (const std::string& note : c.notes) {
            EXPECT_TRUE(log.Has(Note, 0, note)) << note;
        }
        EXPECT_FALSE(log.Has(Note, 0, "Pass 3 of 3"));
    }

    // Every resolution ends with a pass that finds nothing more: a threshold of one pass is breached.
    LogRecorder log;
    settings["padt"] = "1";
    EXPECT_EQ(Generate(), 413u);
    EXPECT_TRUE(log.Has(Note, 0, "Pass 1 of 1"));
    EXPECT_TRUE(log.Has(Error, 413, "Position Allocation Denormalisation Threshold has been breached"));
}

TEST_F(PositionAllocation, ChainThroughASeriesMappedOntoItselfEndsThere)
{
    Input("positionAllocationFile", "pa.csv",
          std::string(AllocationTitle) + "ABC,F,20240600,0,ABC,F,20240600,0,1\nABC,F,20240300,0,ABC,F,20240600,0,0.5\n");
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(Records(Output(), "21"),
              (std::vector<std::string>{"21,\"ABC\",\"F\",\"20240300\",0,\"ABC\",\"F\",\"20240600\",0,0.5000",
                                        "21,\"ABC\",\"F\",\"20240600\",0,\"ABC\",\"F\",\"20240600\",0,1.0000"}));
}

// Inputs with a second futures contract of the combined contract, ABF, onto which the ABC calls of
// strike 0 are mapped; the ABC options' CON row has the position allocation given.
class AllocatingOptions : public GeneratorFixture {
protected:
    void Use(const std::string& allocation)
    {
        Input("nolvParameterFile", "nolv.csv",
              "HDR,NOLV5 Parameters,1,XYZ,20240115,180000\nDAT,REC,LOG,L,Y\nDAT,REC,CON,C,Y\n"
              "DAT,LOG,XYZ,ABC,USD,10,10,50,10,10,M,10,XYZ,ABC,F,2,35,ABC Combined,A\n"
              "DAT,CON,XYZ,ABC,F,2500,ABC,,\nDAT,CON,XYZ,ABC,O,2500,ABC,," +
                  allocation + "\nDAT,CON,XYZ,ABF,F,2500,ABC,,\n");
        Input("productsFile", "products.csv",
              ReadFile(Minimal("products.csv")) + "F,ABF,ABF Futures,USD,100,1,10,1,2,100,0\n");
        Input("contractsAndSettlementsFile", "cs.csv",
              ReadFile(Minimal("contractsAndSettlements.csv")) + "F,ABF,20240300,0,1,,,20240315,50.00,0,\n");
        Input("positionAllocationFile", "pa.csv",
              std::string(AllocationTitle) + "ABC,C,20240200,0,ABF,F,20240300,0,1\n");
    }
};

TEST_F(AllocatingOptions, StrikeZeroCallsOfAnAllocatingProductStandForEveryStrike)
{
    Use("F");
    LogRecorder log;
    ASSERT_EQ(Generate(), 0u);
    EXPECT_TRUE(log.Has(Note, 0, "Position Allocation Special Behaviour - Preprocessing"));
    const std::string output = Output();

    // The template writes no record of its own; each call strike gets its copy, weighted by the
    // call's scaled composite delta.
    double delta = 0.0;
    ExpectedOption call;
    call.strike = 48.0;
    call.settlement = 2.84;
    const std::vector<double> unadjusted = call.Losses(&delta);
    const std::vector<std::string> records = Records(output, "21");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], "21,\"ABC\",\"C\",\"20240200\",4800,\"ABF\",\"F\",\"20240300\",0," +
                              Tolvarin::Common::FormatDouble(delta, 4));
    EXPECT_EQ(Fields(records[1])[4], "5000");
    EXPECT_EQ(Fields(records[2])[4], "5200");

    // The call loses less by the futures delta loss of its allocation; allocated ("F") options
    // carry no composite delta of their own.
    const std::vector<std::string> futures = RiskArray(output, "0", "F");
    const std::vector<std::string> row = RiskArray(output, "4800", "C");
    ASSERT_EQ(row.size(), 22u);
    EXPECT_EQ(row[5], "0.0000");
    const std::vector<double> futuresLosses = LossesOf(futures);
    const double ratio = Round(delta, 4);
    std::vector<double> expected;
    for (size_t i = 0; i < unadjusted.size(); ++i) {
        expected.push_back(Round(unadjusted[i] - Round(ratio * futuresLosses[i] * 1.0, 0), 0));
    }
    EXPECT_EQ(LossesOf(row), expected);
    // The puts have no allocation.
    ExpectedOption put;
    put.call = false;
    put.strike = 48.0;
    put.settlement = 0.84;
    EXPECT_EQ(LossesOf(RiskArray(output, "4800", "P")), put.Losses());
}

TEST_F(AllocatingOptions, BothPassesWriteTheSettlementPriceLines)
{
    Use("F");
    settings["spo"] = "1";
    settings["spoFile"] = Path("spo.csv");
    ASSERT_EQ(Generate(), 0u);
    const std::vector<std::string> lines = Lines(ReadFile(settings["spoFile"]));
    ASSERT_EQ(lines.size(), 1u + 2u * 6u);
    EXPECT_EQ(lines[1], lines[7]);
}

TEST_F(AllocatingOptions, OptionDumpShowsBothPassesAndTheAdjustment)
{
    Use("F");
    settings["optionDump"] = "ABC202402004800";
    ASSERT_EQ(Generate(), 0u);
    const std::string dump = ReadFile(Path("od.xml"));
    // The call and the put of the strike in the preprocessing pass, then in the main pass.
    const size_t preprocess = dump.find("<Preprocess><![CDATA[Y]]></Preprocess>");
    const size_t main = dump.find("<Preprocess><![CDATA[N]]></Preprocess>");
    ASSERT_NE(preprocess, std::string::npos);
    ASSERT_NE(main, std::string::npos);
    EXPECT_LT(preprocess, main);
    // Values only in the preprocessing pass; the losses and the adjustment only in the main pass.
    EXPECT_EQ(dump.find("<Scenario id="), dump.find("<Scenario id=", main));
    EXPECT_EQ(dump.find("<OptionValue>", main), std::string::npos);
    EXPECT_NE(dump.find("<OptionAdjustment scenario=\"2\"><ContractCode><![CDATA[ABC]]></ContractCode><ContractType>"
                        "<![CDATA[C]]></ContractType><ExpiryDate><![CDATA[20240200]]></ExpiryDate><StrikePrice>4800"
                        "</StrikePrice><UnadjustedLossValue>-75.000000</UnadjustedLossValue><MappedContract>"
                        "<MappedContractCode><![CDATA[ABF]]></MappedContractCode><MappedContractType><![CDATA[F]]>"
                        "</MappedContractType><MappedExpiryDate><![CDATA[20240300]]></MappedExpiryDate>"),
              std::string::npos);
    EXPECT_NE(dump.find("<FL>-83.000000</FL><FutureDeltaLoss>-58.000000</FutureDeltaLoss></MappedContract>"
                        "</OptionAdjustment><UnadjustedOptionLoss>-75.000000</UnadjustedOptionLoss><FuturesDeltaLoss>"
                        "-58.000000</FuturesDeltaLoss><RawLossValue>-75.000000</RawLossValue><LossValue>-17.000000"
                        "</LossValue></Scenario>"),
              std::string::npos);
}

TEST_F(AllocatingOptions, GroupAllocationKeepsTheCompositeDelta)
{
    Use("G");
    ASSERT_EQ(Generate(), 0u);
    double delta = 0.0;
    ExpectedOption call;
    call.strike = 48.0;
    call.settlement = 2.84;
    call.Losses(&delta);
    EXPECT_EQ(RiskArray(Output(), "4800", "C")[5], Tolvarin::Common::FormatDouble(Round(delta, 4), 4));
}

TEST_F(AllocatingOptions, StrikeZeroOfAProductWithoutAllocationIsAnOrdinaryMapping)
{
    Use("");
    ASSERT_EQ(Generate(), 0u);
    EXPECT_EQ(Records(Output(), "21"),
              std::vector<std::string>{"21,\"ABC\",\"C\",\"20240200\",0,\"ABF\",\"F\",\"20240300\",0,1.0000"});
    // Without allocation the losses are those of the option alone.
    EXPECT_EQ(RiskArray(Output(), "4800", "C"), RiskArray(ReadFile(Minimal("expected.csv")), "4800", "C"));
}

TEST_F(PositionAllocation, AsianApproximationScalesTheVolatilityByTheAllocatedShare)
{
    // A quarter of the underlying futures allocated onto itself: volatility x sqrt(0.25), the range
    // and the composite delta x 0.25.
    Input("priceModelsFile", "models.csv", "ABC,B76AA\n");
    // The Asian approximation values with the rate; a rate of 0 compares with the zero-rate values.
    settings["defaultInterestRate"] = "0";
    Input("positionAllocationFile", "pa.csv", std::string(AllocationTitle) + "ABC,F,20240300,0,ABC,F,20240300,0,0.25\n");
    ASSERT_EQ(Generate(), 0u);
    ExpectedOption call;
    call.strike = 50.0;
    call.settlement = 1.69;
    call.volatility = 0.15;
    call.range = 2.5 * 0.25;
    double delta = 0.0;
    const std::vector<std::string> row = RiskArray(Output(), "5000", "C");
    EXPECT_EQ(LossesOf(row), call.Losses(&delta));
    EXPECT_EQ(row[5], Tolvarin::Common::FormatDouble(Round(0.25 * delta, 4), 4));
}

} // namespace
} // namespace GeneratorTest
