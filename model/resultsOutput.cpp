// The ways the figures of a margin run leave the library: CSV result rows, results callback calls,
// and the "Summary" and "LossValues" XML elements.
//
// CSV rows and callback calls show requirements as negative numbers (every amount is multiplied by
// -1, so a zero shows as -0), while the intercontract credit and the two ratios keep their sign. The
// XML shows every figure as stored.
#include <charconv>
#include <ostream>
#include <string>

#include "api/zeq.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"
#include "common/xmlOutput.h"
#include "model/detailXmlElements.h"
#include "model/referenceData.h"
#include "model/results.h"

namespace Tolvarin::Calc {

using Common::Message;
using Common::XmlClose;
using Common::XmlElement;

namespace {

// Requirements leave the library negated.
double Negated(double amount)
{
    return amount * -1.0;
}

// The "units" of a currency: 10 raised to its exponent (by repeated squaring of 10 for the
// magnitude, inverted for a negative exponent), in the general number form.
std::string CurrencyUnits(const ReferenceData& reference, const std::string& currency)
{
    const int32_t exponent = reference.CurrencyExponent(currency);
    uint64_t remaining = exponent < 0 ? -static_cast<int64_t>(exponent) : exponent;
    double power = 1.0;
    double base = 10.0;
    while (remaining != 0) {
        if ((remaining & 1) != 0) {
            power *= base;
        }
        base *= base;
        remaining >>= 1;
    }
    return Common::ToString(exponent < 0 ? 1.0 / power : power);
}

XmlElement OpenCurrency(const ReferenceData& reference, const std::string& currency)
{
    return Common::XmlOpenWithAttributes("Currency", {{"id", currency}, {"units", CurrencyUnits(reference, currency)}},
                                         "");
}

// A ratio as plain text with three decimals.
void WriteRatioElement(const std::string& name, double ratio)
{
    XmlElement element = Common::XmlOpen(name, Common::FormatDouble3(ratio), false);
    XmlClose(element);
}

// One CSV field of a figure: fixed notation with six decimals.
void AppendFigure(std::string& row, double value)
{
    row += ',';
    Common::AppendFixed(row, value, 6);
}

} // namespace

void Results::WriteCsvHeader(std::ostream& stream)
{
    stream << "Account,CombinedContract,Currency,Scenario,ScanningRisk,StrategySpreadCharge,"
              "IntermonthSpreadCharge,PromptDateCharge,IntercontractCredit,ShortOptionCharge,"
              "BaseInitialMargin,ClearingHouseRatio,ClearingHouseMargin,CustomerRatio,InitialMargin,ExchangeId"
           << std::endl;
}

void Results::WriteCsvRow(std::ostream& stream, const GroupKey& key, const std::string& currency,
                          const ResultRecord& record, const std::string& combinedContract,
                          const std::string& exchange)
{
    // One buffer per thread, reused row after row: building a row allocates nothing once it has grown.
    thread_local std::string row;
    row.clear();
    row += key.second;
    row += ',';
    row += combinedContract;
    row += ',';
    row += currency;
    row += ',';
    char scenario[24];
    row.append(scenario, std::to_chars(scenario, scenario + sizeof scenario, static_cast<uint64_t>(record.Scenario)).ptr);
    AppendFigure(row, Negated(record.ScanningRisk));
    AppendFigure(row, Negated(record.StrategySpreadCharge));
    AppendFigure(row, Negated(record.IntermonthSpreadCharge));
    AppendFigure(row, Negated(record.PromptDateCharge));
    AppendFigure(row, record.IntercontractCredit);
    AppendFigure(row, Negated(record.ShortOptionCharge));
    AppendFigure(row, Negated(record.BaseInitialMargin));
    AppendFigure(row, record.ClearingHouseRatio);
    AppendFigure(row, Negated(record.ClearingHouseMargin));
    AppendFigure(row, record.CustomerRatio);
    AppendFigure(row, Negated(record.InitialMargin));
    row += ',';
    row += exchange;
    row += '\n';
    // Each row reaches the file at once.
    stream.write(row.data(), static_cast<std::streamsize>(row.size()));
    stream.flush();
}

void Results::WriteCsvRows(std::ostream& stream, const GroupKey& key, const std::string& combinedContract,
                           const std::string& exchange) const
{
    for (const auto& [currency, record] : Records) {
        WriteCsvRow(stream, key, currency, record, combinedContract, exchange);
    }
}

void Results::Report(uint32_t setId, ZEQ_ResultsCallbackBase* callback, const GroupKey& key,
                     const std::string& combinedContract, const std::string& exchange) const
{
    if (callback == nullptr) {
        return;
    }
    for (const auto& [currency, record] : Records) {
        const int32_t answer = callback->Invoke(
            setId, key.second.c_str(), exchange.c_str(), combinedContract.c_str(), currency.c_str(),
            static_cast<uint32_t>(record.Scenario), Negated(record.ScanningRisk),
            Negated(record.StrategySpreadCharge), Negated(record.IntermonthSpreadCharge),
            Negated(record.PromptDateCharge), record.IntercontractCredit, Negated(record.ShortOptionCharge),
            Negated(record.BaseInitialMargin), record.ClearingHouseRatio, Negated(record.ClearingHouseMargin),
            record.CustomerRatio, Negated(record.InitialMargin));
        if (answer != 0) {
            ZEQ_THROW(Message(22));
        }
    }
}

void Results::WriteSummaryXml(const ReferenceData& reference, bool hasExpiryGroups, bool withRatios) const
{
    if (!Common::XmlHasTarget()) {
        // Nothing would be written: only the currency look-ups of the "units" attributes are made,
        // as each may warn.
        for (const auto& entry : Records) {
            reference.CurrencyExponent(entry.first);
        }
        return;
    }
    XmlElement summary = DetailXml::Open("Summary");
    bool hasStrategySpreadCharge = false;
    bool hasIntermonthSpreadCharge = false;
    bool hasPromptDateCharge = false;
    bool hasIntercontractCredit = false;
    for (const auto& [currency, record] : Records) {
        XmlElement currencyElement = OpenCurrency(reference, currency);
        DetailXml::Figure("ScanningRisk", record.ScanningRisk);
        DetailXml::Figure("StrategySpreadCharge", record.StrategySpreadCharge);
        DetailXml::Figure("IntermonthSpreadCharge", record.IntermonthSpreadCharge);
        DetailXml::Figure("PromptDateCharge", record.PromptDateCharge);
        DetailXml::Figure("IntercontractCredit", record.IntercontractCredit);
        DetailXml::Figure("ShortOptionCharge", record.ShortOptionCharge);
        DetailXml::Figure("BaseInitialMargin", record.BaseInitialMargin);
        if (withRatios) {
            WriteRatioElement("ClearingHouseMarginRatio", record.ClearingHouseRatio);
        }
        DetailXml::Figure("ClearingHouseMargin", record.ClearingHouseMargin);
        if (withRatios) {
            WriteRatioElement("CustomerRatio", record.CustomerRatio);
        }
        DetailXml::Figure("InitialMargin", record.InitialMargin);
        XmlClose(currencyElement);

        hasStrategySpreadCharge = hasStrategySpreadCharge || record.StrategySpreadCharge != 0.0;
        hasIntermonthSpreadCharge = hasIntermonthSpreadCharge || record.IntermonthSpreadCharge != 0.0;
        hasPromptDateCharge = hasPromptDateCharge || record.PromptDateCharge != 0.0;
        hasIntercontractCredit = hasIntercontractCredit || record.IntercontractCredit != 0.0;
    }
    if (hasStrategySpreadCharge) {
        DetailXml::Flag("HasStrategySpreadCharge");
    }
    if (hasIntermonthSpreadCharge) {
        DetailXml::Flag("HasIntermonthSpreadCharge");
    }
    if (hasPromptDateCharge) {
        DetailXml::Flag("HasPromptDateCharge");
    }
    if (hasIntercontractCredit) {
        DetailXml::Flag("HasIntercontractCredit");
    }
    if (hasExpiryGroups) {
        DetailXml::Flag("HasExpiryGroups");
    }
    XmlClose(summary);
}

void WriteLossValuesXml(const ReferenceData& reference, const std::vector<double>& lossValues,
                        const std::string& currency)
{
    XmlElement element = DetailXml::Open("LossValues");
    // The "Currency" element encloses its loss values, as it encloses its figures in "Summary".
    XmlElement currencyElement = OpenCurrency(reference, currency);
    for (size_t i = 0; i < lossValues.size(); ++i) {
        XmlElement value =
            Common::XmlOpenWithAttributeDouble("LossValue", {"id", Common::ToString(i + 1)}, lossValues[i]);
        XmlClose(value);
    }
    XmlClose(currencyElement);
    XmlClose(element);
}

} // namespace Tolvarin::Calc
