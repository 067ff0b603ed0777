// The option dump writer of a series: every call writes its elements when the writer is on and
// nothing at all when it is off, also while a target is set.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/config.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "common/xmlOutput.h"
#include "generator/optionDump.h"
#include "params/seriesId.h"
#include "pricing/priceModel.h"
#include "pricing/priceModelFactory.h"

namespace {

using Tolvarin::Calc::CombinedContract;
using Tolvarin::Calc::Contract;
using Tolvarin::Calc::Expiry;
using Tolvarin::Calc::OptionDump;
using Tolvarin::Calc::Series;

class Fragments : public ZEQ_ResultsDetailCallbackBase {
public:
    Fragments() : m_target(Tolvarin::Common::XmlTarget{nullptr, this, 1}) {}
    int32_t Invoke(uint32_t, const char* xml) override
    {
        text += xml;
        return 0;
    }
    std::string text;

private:
    const Tolvarin::Common::XmlTargetScope m_target;
};

// Every call of the writer for one series with one adjusted scenario.
void WriteSeries(const OptionDump& dump)
{
    // An expiry holds a loss per scenario.
    Tolvarin::Common::Single<Tolvarin::Common::Scenarios>::Instance().Add(Tolvarin::Common::Scenario(1, "Up", 2));
    CombinedContract combinedContract;
    combinedContract.CombinedCode = "XYZ";
    Contract contract;
    contract.ContractCode = "ABC";
    Expiry expiry;
    expiry.ExpiryDate = "20240200";
    Series series;
    series.StrikePrice = 4800;
    series.ContractType = "C";
    const std::string modelCode = "B76ZR";
    const std::string lastNoticeDay = "20240214";
    const Tolvarin::Params::SeriesMapping mapping("X", "ABC", "C", "20240200", 4800, "X", "ABF", "F", "20240200", 0,
                                                  0.5, false);

    OptionDump::Element seriesElement = dump.OpenSeries(
        combinedContract, contract, expiry, OptionDump::SeriesFigures{true, modelCode, lastNoticeDay, 30, 365});
    OptionDump::Element scenarios = dump.OpenScenarios(2.5, 5.0, 0.1, 0.2);
    OptionDump::Element scenario = dump.OpenScenario(3, "Up");
    OptionDump::Element adjustment = dump.OpenAdjustment(3, contract, expiry, series, -7.0);
    dump.MappedContract(mapping, 1.0, 0.5, -4.0, -2.0);
    adjustment.Close();
    dump.ScenarioLosses(true, -7.0, -2.0, -7.0, -5.0);
    scenario.Close();
    scenarios.Close();
    seriesElement.Close();
}

TEST(OptionDump, AnOffWriterWritesNothingWhileATargetIsSet)
{
    Tolvarin::Common::Config::Instance().Parse("optionDump;ABC202402004800;");
    Fragments fragments;
    WriteSeries(OptionDump());
    WriteSeries(OptionDump(false));
    EXPECT_EQ(fragments.text, "");
}

TEST(OptionDump, AnOnWriterWritesEachElementInItsPlace)
{
    Tolvarin::Common::Config::Instance().Parse("optionDump;ABC202402004800;");
    Fragments fragments;
    WriteSeries(OptionDump(true));
    EXPECT_EQ(fragments.text,
              "<Series><SeriesDetails><Filter><![CDATA[ABC202402004800]]></Filter><Preprocess><![CDATA[Y]]>"
              "</Preprocess><LogicalCommodity><![CDATA[XYZ]]></LogicalCommodity><PhysicalCommodity><![CDATA[ABC]]>"
              "</PhysicalCommodity><ExpiryDate><![CDATA[20240200]]></ExpiryDate><PriceModel><![CDATA[B76ZR]]>"
              "</PriceModel><LastNoticeDay><![CDATA[20240214]]></LastNoticeDay><DaysToExpiry>30</DaysToExpiry>"
              "<DaysInYear>365</DaysInYear></SeriesDetails><Scenarios><ScenarioDetails><InitialMarginRate>2.500000"
              "</InitialMarginRate><ExtremePriceShift>5.000000</ExtremePriceShift><VolatilityShiftUp>0.100000"
              "</VolatilityShiftUp><VolatilityShiftDown>0.200000</VolatilityShiftDown></ScenarioDetails>"
              "<Scenario id=\"3\"><Description><![CDATA[Up]]></Description><OptionAdjustment scenario=\"3\">"
              "<ContractCode><![CDATA[ABC]]></ContractCode><ContractType><![CDATA[C]]></ContractType><ExpiryDate>"
              "<![CDATA[20240200]]></ExpiryDate><StrikePrice>4800</StrikePrice><UnadjustedLossValue>-7.000000"
              "</UnadjustedLossValue><MappedContract><MappedContractCode><![CDATA[ABF]]></MappedContractCode>"
              "<MappedContractType><![CDATA[F]]></MappedContractType><MappedExpiryDate><![CDATA[20240200]]>"
              "</MappedExpiryDate><CompositeDelta>0.500000</CompositeDelta><TVratio>1.000000</TVratio><Fratio>"
              "0.500000</Fratio><FL>-4.000000</FL><FutureDeltaLoss>-2.000000</FutureDeltaLoss></MappedContract>"
              "</OptionAdjustment><UnadjustedOptionLoss>-7.000000</UnadjustedOptionLoss><FuturesDeltaLoss>-2.000000"
              "</FuturesDeltaLoss><RawLossValue>-7.000000</RawLossValue><LossValue>-5.000000</LossValue></Scenario>"
              "</Scenarios></Series>");
}

TEST(OptionDump, ElementsStillOpenAreClosedInnermostFirstWhenAnErrorPasses)
{
    Fragments fragments;
    const OptionDump dump(true);
    try {
        OptionDump::Element scenarios = dump.OpenScenarios(1.0, 2.0, 0.0, 0.0);
        OptionDump::Element scenario = dump.OpenScenario(0, "");
        throw std::runtime_error("valuation failed");
    } catch (const std::runtime_error&) {
    }
    const std::string end = "</Scenario></Scenarios>";
    ASSERT_GE(fragments.text.size(), end.size());
    EXPECT_EQ(fragments.text.substr(fragments.text.size() - end.size()), end);
}

TEST(OptionDump, ValuationsAreDumpedExactlyWhenTheWriterIsOn)
{
    Tolvarin::Calc::PriceModel& model = Tolvarin::Calc::PriceModelFactory::Instance().GetPriceModel("B76ZR");
    OptionDump(true).SelectValuations(model);
    EXPECT_TRUE(model.m_dump);
    OptionDump().SelectValuations(model);
    EXPECT_FALSE(model.m_dump);
}

} // namespace
