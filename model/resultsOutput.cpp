// The ways the figures of a margin run leave the library: CSV result rows, results callback calls,
// and the "Summary" and "LossValues" XML elements.
//
// CSV rows and callback calls show requirements as negative numbers (every amount is multiplied by
// -1, so a zero shows as -0), while the intercontract credit and the two ratios keep their sign. The
// XML shows every figure as stored.
#include <charconv>
#include <cstring>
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

// A CSV row built in place, on the stack while it fits (a row of the usual names and figures
// takes about 150 characters), else on the heap.
class CsvRow {
public:
    CsvRow() = default;
    CsvRow(const CsvRow&) = delete;
    CsvRow& operator=(const CsvRow&) = delete;

    void Append(char c)
    {
        *Room(1) = c;
        ++m_size;
    }
    void Append(const std::string& text)
    {
        std::memcpy(Room(text.size()), text.data(), text.size());
        m_size += text.size();
    }
    void AppendUnsigned(uint64_t value)
    {
        char* const at = Room(20);
        m_size += static_cast<size_t>(std::to_chars(at, at + 20, value).ptr - at);
    }
    // A comma and a figure in fixed notation with six decimals.
    void AppendFigure(double value)
    {
        Append(',');
        char* const at = Room(Common::ShortFixedCapacity);
        const char* const end = Common::WriteShortFixed(at, value, 6);
        if (end != nullptr) {
            m_size += static_cast<size_t>(end - at);
        } else {
            Append(Common::FormatDouble(value, 6));
        }
    }

    const char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    // Room for length more characters at the end.
    char* Room(size_t length)
    {
        if (m_size + length > m_capacity) {
            Grow(m_size + length);
        }
        return m_data + m_size;
    }
    void Grow(size_t needed)
    {
        const bool local = m_data == m_local;
        m_heap.resize(needed > 2 * m_capacity ? needed : 2 * m_capacity);
        if (local) {
            std::memcpy(&m_heap[0], m_local, m_size);
        }
        m_data = &m_heap[0];
        m_capacity = m_heap.size();
    }

    char m_local[512];
    std::string m_heap;
    char* m_data = m_local;
    size_t m_size = 0;
    size_t m_capacity = sizeof m_local;
};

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
    CsvRow row;
    row.Append(key.second);
    row.Append(',');
    row.Append(combinedContract);
    row.Append(',');
    row.Append(currency);
    row.Append(',');
    row.AppendUnsigned(static_cast<uint64_t>(record.Scenario));
    row.AppendFigure(Negated(record.ScanningRisk));
    row.AppendFigure(Negated(record.StrategySpreadCharge));
    row.AppendFigure(Negated(record.IntermonthSpreadCharge));
    row.AppendFigure(Negated(record.PromptDateCharge));
    row.AppendFigure(record.IntercontractCredit);
    row.AppendFigure(Negated(record.ShortOptionCharge));
    row.AppendFigure(Negated(record.BaseInitialMargin));
    row.AppendFigure(record.ClearingHouseRatio);
    row.AppendFigure(Negated(record.ClearingHouseMargin));
    row.AppendFigure(record.CustomerRatio);
    row.AppendFigure(Negated(record.InitialMargin));
    row.Append(',');
    row.Append(exchange);
    row.Append('\n');
    // Each row reaches the file at once.
    stream.write(row.Data(), static_cast<std::streamsize>(row.Size()));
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
