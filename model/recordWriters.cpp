// The delimited risk parameter records that model objects write for the risk array generator:
// "16" margin group, "20" exchange, "30" combined contract (layout of format versions 4 and 5), "40"
// contract and "50" expiry. Each writer puts out exactly one line, fields joined by commas, ends it
// with a line feed and flushes the stream.
//
// Texts are written so that the file reads back with the same values through the delimited file
// classes: a double quote inside a quoted text is doubled (the reader's escape), a text written
// without quotes is quoted when it holds a comma or a double quote, and carriage returns and line
// feeds are left out, since a line feed inside a text would end the record early.
#include <cmath>
#include <ostream>
#include <string>

#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/exchange.h"
#include "model/expiry.h"
#include "model/marginGroup.h"

namespace Tolvarin::Calc {

using Common::FormatDouble;
using Common::FormatFixed;
using Common::FormatInteger;

namespace {

// One delimited line under construction.
class RecordLine {
public:
    explicit RecordLine(const char* key) : m_text(key) { m_text.reserve(128); }

    // A text in double quotes.
    RecordLine& Quoted(const std::string& text)
    {
        m_text += ',';
        AppendQuoted(text);
        return *this;
    }

    // A text without quotes, unless it holds what would end or split the value; "0" stands for no
    // value and is written as an empty field.
    RecordLine& Plain(const std::string& text)
    {
        m_text += ',';
        if (text == "0") {
            return *this;
        }
        if (text.find_first_of(",\"") != std::string::npos) {
            AppendQuoted(text);
        } else {
            AppendWithoutLineBreaks(text);
        }
        return *this;
    }

    RecordLine& Integer(int64_t value)
    {
        m_text += ',';
        m_text += FormatInteger(value);
        return *this;
    }

    RecordLine& Unsigned(uint64_t value)
    {
        m_text += ',';
        m_text += Common::FormatUnsigned(value);
        return *this;
    }

    RecordLine& Fixed(double value, int decimals)
    {
        m_text += ',';
        m_text += FormatDouble(value, decimals);
        return *this;
    }

    RecordLine& FixedIn(double value, int decimals, int width)
    {
        m_text += ',';
        m_text += FormatFixed(value, decimals, width);
        return *this;
    }

    // An empty last field.
    RecordLine& Separator()
    {
        m_text += ',';
        return *this;
    }

    // Ends the line and hands it to the stream at once.
    void WriteTo(std::ostream& stream)
    {
        m_text += '\n';
        stream.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
        stream.flush();
    }

private:
    void AppendQuoted(const std::string& text)
    {
        // A text of quotes only: its doubled quotes alone (an enclosing pair would read as one more
        // quote character).
        if (!text.empty() && text.find_first_not_of('"') == std::string::npos) {
            m_text.append(2 * text.size(), '"');
            return;
        }
        m_text += '"';
        for (const char c : text) {
            if (c == '"') {
                m_text += "\"\"";
            } else if (c != '\r' && c != '\n') {
                m_text += c;
            }
        }
        m_text += '"';
    }

    void AppendWithoutLineBreaks(const std::string& text)
    {
        for (const char c : text) {
            if (c != '\r' && c != '\n') {
                m_text += c;
            }
        }
    }

    std::string m_text;
};

} // namespace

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
    line.Plain(ExpiryDate).Fixed(DiscountFactor, 6).Fixed(VolShiftUp, 4).Fixed(VolShiftDown, 4);
    line.Unsigned(NumberOfGroups);
    // A count beyond the names held gives no fields for the missing names: a reader finds them empty.
    const uint64_t groups = NumberOfGroups < GroupNames.size() ? NumberOfGroups : GroupNames.size();
    if (groups == 0) {
        // The count is followed by a comma even without groups.
        line.Separator();
    }
    for (uint64_t i = 0; i < groups; ++i) {
        line.Plain(GroupNames[i]);
    }
    line.WriteTo(stream);
}

} // namespace Tolvarin::Calc
