/*
 * Writes the figures of one option series as nested XML elements. The methods share just the on
 * flag and pass no parent element along, so the order of the calls gives the nesting. Each Open
 * method writes a start tag and some details and returns the element still open; what is written
 * next falls inside it until the caller closes it, innermost first. ScenarioLosses and
 * MappedContract leave nothing open and add their figures to whichever element is open at that
 * moment.
 */
#include "generator/optionDump.h"

#include "common/config.h"
#include "common/helpers.h"
#include "pricing/priceModel.h"

namespace Tolvarin::Calc {

namespace {

void WriteText(const char* name, const std::string& text)
{
    Common::XmlElement element = Common::XmlOpen(name, text, true);
    Common::XmlClose(element);
}

void WriteNumber(const char* name, double value)
{
    Common::XmlElement element = Common::XmlOpenDouble(name, value);
    Common::XmlClose(element);
}

void WriteInteger(const char* name, int64_t value)
{
    Common::XmlElement element = Common::XmlOpenInt(name, value);
    Common::XmlClose(element);
}

} // namespace

void OptionDump::SelectValuations(PriceModel& model) const
{
    // The flag is stored also when the writer is off, without the early return of the other
    // methods: a model left on by an earlier series would otherwise go on dumping.
    model.m_dump = m_on;
}

OptionDump::Element OptionDump::OpenSeries(const CombinedContract& combinedContract, const Contract& contract,
                                           const Expiry& expiry, const SeriesFigures& figures) const
{
    // The empty Element lets the caller make the same Close calls whether the writer is on or off.
    if (!m_on) {
        return Element();
    }
    Element series(Common::XmlOpen("Series", "", false));
    Common::XmlElement details = Common::XmlOpen("SeriesDetails", "", false);
    WriteText("Filter", Common::Config::Instance().Get("optionDump"));
    WriteText("Preprocess", figures.preprocess ? "Y" : "N");
    WriteText("LogicalCommodity", combinedContract.CombinedCode);
    WriteText("PhysicalCommodity", contract.ContractCode);
    WriteText("ExpiryDate", expiry.ExpiryDate);
    // SeriesFigures holds the model code and the last notice day by reference, so the caller's
    // strings must live until this call returns.
    WriteText("PriceModel", figures.modelCode);
    WriteText("LastNoticeDay", figures.lastNoticeDay);
    WriteInteger("DaysToExpiry", figures.daysToExpiry);
    WriteInteger("DaysInYear", figures.daysInYear);
    // The details are closed while the series stays open, so that later elements become their
    // siblings and not their children.
    Common::XmlClose(details);
    return series;
}

OptionDump::Element OptionDump::OpenScenarios(double range, double extremeShift, double shiftUp,
                                              double shiftDown) const
{
    if (!m_on) {
        return Element();
    }
    Element scenarios(Common::XmlOpen("Scenarios", "", false));
    Common::XmlElement details = Common::XmlOpen("ScenarioDetails", "", false);
    WriteNumber("InitialMarginRate", range);
    WriteNumber("ExtremePriceShift", extremeShift);
    WriteNumber("VolatilityShiftUp", shiftUp);
    WriteNumber("VolatilityShiftDown", shiftDown);
    Common::XmlClose(details);
    return scenarios;
}

OptionDump::Element OptionDump::OpenScenario(size_t i, const std::string& description) const
{
    if (!m_on) {
        return Element();
    }
    // The number is written as passed, without an offset. OpenAdjustment treats its own i the same
    // way, so equal values tie an adjustment to its scenario.
    Element scenario(Common::XmlOpenWithAttribute("Scenario", {"id", Common::ToString(i)}, ""));
    WriteText("Description", description);
    return scenario;
}

void OptionDump::ScenarioLosses(bool adjusted, double unadjusted, double futuresDeltaLoss, double raw,
                                double loss) const
{
    if (!m_on) {
        return;
    }
    // Without an adjustment the first two figures are left out, not written as 0, and their
    // arguments are ignored.
    if (adjusted) {
        WriteNumber("UnadjustedOptionLoss", unadjusted);
        WriteNumber("FuturesDeltaLoss", futuresDeltaLoss);
    }
    WriteNumber("RawLossValue", raw);
    WriteNumber("LossValue", loss);
}

OptionDump::Element OptionDump::OpenAdjustment(size_t i, const Contract& contract, const Expiry& expiry,
                                               const Series& series, double rawLoss) const
{
    if (!m_on) {
        return Element();
    }
    Element adjustment(Common::XmlOpenWithAttribute("OptionAdjustment", {"scenario", Common::ToString(i)}, ""));
    WriteText("ContractCode", contract.ContractCode);
    WriteText("ContractType", series.ContractType);
    WriteText("ExpiryDate", expiry.ExpiryDate);
    WriteInteger("StrikePrice", series.StrikePrice);
    WriteNumber("UnadjustedLossValue", rawLoss);
    return adjustment;
}

void OptionDump::MappedContract(const Params::SeriesMapping& mapping, double tickValueRatio, double deltaRatio,
                                double futuresLoss, double deltaLoss) const
{
    if (!m_on) {
        return;
    }
    Common::XmlElement mapped = Common::XmlOpen("MappedContract", "", false);
    WriteText("MappedContractCode", mapping.MappedContractCode);
    WriteText("MappedContractType", mapping.MappedContractType);
    WriteText("MappedExpiryDate", mapping.MappedExpiryDate);
    WriteNumber("CompositeDelta", mapping.CompositeDelta);
    WriteNumber("TVratio", tickValueRatio);
    WriteNumber("Fratio", deltaRatio);
    WriteNumber("FL", futuresLoss);
    WriteNumber("FutureDeltaLoss", deltaLoss);
    Common::XmlClose(mapped);
}

} // namespace Tolvarin::Calc
