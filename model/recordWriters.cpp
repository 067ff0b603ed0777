// The delimited risk parameter records that model objects write for the risk array generator:
// "16" margin group, "20" exchange, "30" combined contract (layout of format versions 4 and 5), "40"
// contract and "50" expiry. Each writer puts out exactly one line, fields joined by commas, ends it
// with a line feed and flushes the stream; its texts read back unchanged through the delimited file
// classes (Common::RecordLine).
#include <cmath>
#include <ostream>
#include <string>

#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/recordLine.h"
#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/exchange.h"
#include "model/expiry.h"
#include "model/marginGroup.h"

namespace Tolvarin::Calc {

using Common::FormatDouble;
using Common::RecordLine;

void MarginGroup::WriteRecord(std::ostream& stream) const
{
    RecordLine("16").Quoted(Code).Quoted(Description).WriteTo(stream);
}

void Exchange::WriteRecord(std::ostream& stream) const
{
    RecordLine("20").Quoted(Code).Quoted(Description).Quoted(FileIdentifier).WriteTo(stream);
}

void CombinedContract::WriteRecord(std::ostream& stream) const
{
    RecordLine("30")
        .Quoted(CombinedCode)
        .Quoted(Description)
        .Quoted(ContractGroup)
        .Quoted(InitialMarginGroup)
        .Quoted(MarginCurrency)
        .FixedIn(ExtremePriceShift, 2, 4)
        .FixedIn(LossCovered, 4, 6)
        .Integer(ShortOptionMinimum)
        .Integer(StrategySpreadMethod)
        .Integer(IntermonthSpreadMethod)
        .Integer(PromptDateMethod)
        .Quoted(EndOfRiskPeriod)
        .WriteTo(stream);
}

void Contract::WriteRecord(std::ostream& stream, uint64_t version) const
{
    // The record carries the scanning range, which the generator holds as money, in whole ticks.
    double ticks = TickValue != 0.0 ? InitialMarginRate / TickValue : 0.0;
    if (TickValue == 0.0 || !std::isfinite(ticks)) {
        // No number of ticks to give (a zero tick value): 0 is also what a reader makes of any text here.
        Common::LogWarning(Common::Message(3)
                               .Arg("Contract " + ContractCode + " " + GenericType)
                               .Arg("No Initial Margin Rate in ticks for Tick Value " +
                                    FormatDouble(TickValue, 5) + "; writing 0"));
        ticks = 0.0;
    }
    Common::RoundTo(ticks, 0);
    const int tickValueDecimals = (version == 5 || version >= 7) ? 13 : 5;
    RecordLine("40")
        .Quoted(ContractCode)
        .Quoted(GenericType)
        .Quoted(Description)
        .Quoted(ContractCurrency)
        .Fixed(TickDenominator, 0)
        .Integer(TickNumerator)
        .Fixed(TickValue, tickValueDecimals)
        .Fixed(DeltaDivisor, 2)
        .Integer(DecimalLocator)
        .Fixed(StrikeDenominator, 0)
        .Fixed(ticks, 0)
        .Integer(SettlementStyle)
        .WriteTo(stream);
}

void Expiry::WriteRecord(std::ostream& stream) const
{
    RecordLine line("50");
    line.PlainOrEmpty(ExpiryDate).Fixed(DiscountFactor, 6).Fixed(VolShiftUp, 4).Fixed(VolShiftDown, 4);
    line.Unsigned(NumberOfGroups);
    // A count beyond the names held gives no fields for the missing names: a reader finds them empty.
    const uint64_t groups = NumberOfGroups < GroupNames.size() ? NumberOfGroups : GroupNames.size();
    if (groups == 0) {
        // The count is followed by a comma even without groups.
        line.Separator();
    }
    for (uint64_t i = 0; i < groups; ++i) {
        line.PlainOrEmpty(GroupNames[i]);
    }
    line.WriteTo(stream);
}

} // namespace Tolvarin::Calc
