// A margin run's output: the result files of each output key, the account tree of the XML
// results and the results callback calls.

#include <fstream>
#include <ostream>
#include <string>

#include "common/errorException.h"
#include "common/message.h"
#include "common/xmlOutput.h"
#include "engine/marginRun.h"
#include "engine/positionSet.h"
#include "engine/resultFiles.h"
#include "model/results.h"

namespace Tolvarin::Calc {

using Common::Message;
using Common::XmlClose;
using Common::XmlElement;

namespace {

// An element with a text in a CDATA section (left out when empty), closed at once.
void WriteTextElement(const std::string& name, const std::string& text)
{
    XmlElement element = Common::XmlOpen(name, text, true);
    XmlClose(element);
}

XmlElement OpenWithId(const std::string& name, const std::string& id)
{
    if (!Common::XmlHasTarget()) {
        // Nothing is written: the attribute is not built.
        return XmlElement(name);
    }
    return Common::XmlOpenWithAttribute(name, {"id", id}, "");
}

// The result stream of an output key, which a margin run opens before any account is calculated;
// error 10 for a key it has none of.
std::ofstream& OpenedStream(std::ofstream* stream, const std::string& outputKey)
{
    if (stream == nullptr) {
        ZEQ_THROW(Message(10).Arg("Unknown Positions File: " + outputKey));
    }
    return *stream;
}

// The detail of a combined contract: its figures, then its contracts, expiries and series.
void WriteCombinedContractXml(const ReferenceData& reference, const std::string& combinedCode,
                              const CombinedContract& combined)
{
    XmlElement combinedElement = OpenWithId("CombinedContract", combinedCode);
    WriteTextElement("Description", combined.Description);
    combined.WriteXml(reference);

    // The contracts are keyed by (contract code, generic type): one "Contract" element per contract
    // code, holding a "GenericType" element per contract of that code.
    auto contract = combined.Contracts.begin();
    while (contract != combined.Contracts.end()) {
        const std::string& contractCode = contract->first.first;
        XmlElement contractElement = OpenWithId("Contract", contractCode);
        WriteTextElement("Description", contract->second.Description);
        contract->second.WriteCurrencyLossValuesXml(reference, combined.MarginCurrency, combined.LossValues);
        for (; contract != combined.Contracts.end() && contract->first.first == contractCode; ++contract) {
            const Contract& typed = contract->second;
            XmlElement genericType = OpenWithId("GenericType", contract->first.second);
            typed.WriteXml(reference);
            for (const auto& [date, expiry] : typed.Expiries) {
                XmlElement expiryElement = OpenWithId("Expiry", date);
                expiry.WriteXml(reference, typed.ContractCurrency);
                for (const auto& [seriesKey, series] : expiry.SeriesMap) {
                    series.WriteXml(reference, typed.ContractCurrency);
                }
                XmlClose(expiryElement);
            }
            XmlClose(genericType);
        }
        XmlClose(contractElement);
    }
    XmlClose(combinedElement);
}

} // namespace

void MarginRun::OpenOutputFiles(const std::string& outputBase, const std::string& outputKey, uint32_t xml)
{
    m_resultFiles.Open(outputBase, outputKey, xml != 0,
                       [this] { return CreateResultsDocument(Loaded().BusinessDate()); });
}

std::ostream& MarginRun::GetCsvStream(const std::string& outputKey)
{
    return OpenedStream(m_resultFiles.Csv(outputKey), outputKey);
}

std::ofstream& MarginRun::GetXmlStream(const std::string& outputKey)
{
    return OpenedStream(m_resultFiles.Xml(outputKey), outputKey);
}

void MarginRun::CloseOutputFiles() noexcept
{
    m_resultFiles.Close();
}

void MarginRun::WriteAccountResults(const Positions::GroupKey& key, const std::string& regime,
                                    const std::string& customerType, Results accountTotal, bool hasExpiryGroups,
                                    uint32_t xml, bool hasDetailCallback)
{
    const bool combinedContractDetail = xml != 0 || hasDetailCallback;
    XmlElement account = Common::XmlOpen("Account", "", true);
    WriteTextElement("Name", key.second);
    if (!regime.empty()) {
        WriteTextElement("RegulatoryRegime", regime);
        WriteTextElement("CustomerType", customerType);
    }
    accountTotal.WriteSummaryXml(Loaded().Reference(), hasExpiryGroups, false);
    // The account's result stream, looked up at its first use only.
    std::ostream* csv = nullptr;

    for (auto& [marginGroupCode, marginGroup] : m_marginGroups) {
        if (marginGroup.Exchanges.empty()) {
            continue;
        }
        XmlElement marginGroupElement = OpenWithId("MarginGroup", marginGroupCode);
        WriteTextElement("Description", marginGroup.Description);
        marginGroup.WriteXml(Loaded().Reference(), WorkingSpreads());

        for (auto& [exchangeCode, exchange] : marginGroup.Exchanges) {
            XmlElement exchangeElement = OpenWithId("Exchange", exchangeCode);
            WriteTextElement("Description", exchange.Description);
            exchange.Results.WriteSummaryXml(Loaded().Reference(), exchange.HasExpiryGroups, false);

            for (auto& [combinedCode, combined] : exchange.CombinedContracts) {
                if (combined.Synthetic) {
                    continue;
                }
                if (!hasDetailCallback) {
                    if (csv == nullptr) {
                        csv = &GetCsvStream(key.first);
                    }
                    combined.Results.WriteCsvRows(*csv, key, combinedCode, exchangeCode);
                }
                if (!combinedContractDetail) {
                    continue;
                }
                WriteCombinedContractXml(Loaded().Reference(), combinedCode, combined);
            }
            XmlClose(exchangeElement);
        }
        XmlClose(marginGroupElement);
    }
    XmlClose(account);
}

void MarginRun::DeliverResults(const Positions::PositionSet& set, const Positions::GroupKey& key)
{
    for (const auto& [marginGroupCode, marginGroup] : m_marginGroups) {
        for (const auto& [exchangeCode, exchange] : marginGroup.Exchanges) {
            for (const auto& [combinedCode, combined] : exchange.CombinedContracts) {
                if (!combined.Synthetic) {
                    combined.Results.Report(set.Id(), set.ResultsCallback(), key, combinedCode, exchangeCode);
                }
            }
        }
    }
}

} // namespace Tolvarin::Calc
