// The engine's side of a margin run's output: the result files of each output key, the account
// tree of the XML results, the results callback calls and the position dump.

#include "engine/resultFiles.h"

#include <ios>
#include <utility>

#include "common/errorException.h"
#include "common/message.h"
#include "common/outputFile.h"
#include "common/xmlOutput.h"
#include "engine/engine.h"
#include "engine/positionSet.h"
#include "model/results.h"

namespace Tolvarin::Calc {

using Common::Message;
using Common::XmlClose;
using Common::XmlElement;

namespace {

// The header and closing tag of a result file belong to that file alone: no detail callback.
Common::XmlTarget FileAlone(std::ofstream* stream)
{
    return Common::XmlTarget{stream, nullptr, Common::g_xmlSetId};
}

std::string FileName(const std::string& outputBase, const std::string& outputKey, const char* extension)
{
    return outputKey.empty() ? outputBase + extension : outputBase + "_" + outputKey + extension;
}

// An element with a text in a CDATA section (left out when empty), closed at once.
void WriteTextElement(const std::string& name, const std::string& text)
{
    XmlElement element = Common::XmlOpen(name, text, true);
    XmlClose(element);
}

XmlElement OpenWithId(const std::string& name, const std::string& id)
{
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

// ---- Result files ----

std::string ResultFiles::CsvName(const std::string& outputBase, const std::string& outputKey)
{
    return FileName(outputBase, outputKey, ".csv");
}

std::string ResultFiles::XmlName(const std::string& outputBase, const std::string& outputKey)
{
    return FileName(outputBase, outputKey, ".xml");
}

void ResultFiles::Open(const std::string& outputBase, const std::string& outputKey, bool xml,
                       const DocumentFactory& createDocument)
{
    m_outputBase = outputBase;
    if (m_csv.count(outputKey) == 0) {
        const std::string name = CsvName(outputBase, outputKey);
        std::ofstream& csv =
            *m_csv.emplace(outputKey, std::make_unique<std::ofstream>(name, std::ios::out | std::ios::trunc))
                 .first->second;
        if (!csv.is_open()) {
            ZEQ_THROW(Message(15).Arg(name));
        }
        csv.setf(std::ios::fixed, std::ios::floatfield);
        Results::WriteCsvHeader(csv);
    }
    if (!xml || m_xml.count(outputKey) != 0) {
        return;
    }
    const std::string name = XmlName(outputBase, outputKey);
    auto stream = std::make_unique<std::ofstream>(name, std::ios::out | std::ios::trunc);
    if (!stream->is_open()) {
        ZEQ_THROW(Message(15).Arg(name));
    }
    stream->setf(std::ios::fixed, std::ios::floatfield);
    std::string root;
    {
        const Common::XmlTargetScope target(FileAlone(stream.get()));
        root = createDocument();
    }
    m_xml.emplace(outputKey, XmlFile{std::move(root), std::move(stream)});
}

std::ofstream* ResultFiles::Csv(const std::string& outputKey) const
{
    const auto found = m_csv.find(outputKey);
    return found == m_csv.end() ? nullptr : found->second.get();
}

std::ofstream* ResultFiles::Xml(const std::string& outputKey) const
{
    const auto found = m_xml.find(outputKey);
    return found == m_xml.end() ? nullptr : found->second.stream.get();
}

void ResultFiles::CheckWritten(const std::string& outputKey) const
{
    const std::ofstream* csv = Csv(outputKey);
    if (csv != nullptr && csv->bad()) {
        ZEQ_THROW(Message(16).Arg(CsvName(m_outputBase, outputKey)));
    }
    const std::ofstream* xml = Xml(outputKey);
    if (xml != nullptr && xml->bad()) {
        ZEQ_THROW(Message(16).Arg(XmlName(m_outputBase, outputKey)));
    }
}

void ResultFiles::CloseFile(std::ofstream& stream, const std::string& outputKey, bool xml) noexcept
{
    if (!stream.is_open() || Common::CloseOutput(stream)) {
        return;
    }
    try {
        const std::string name = xml ? XmlName(m_outputBase, outputKey) : CsvName(m_outputBase, outputKey);
        Common::RemoveIncompleteOutput(name);
        if (m_failure.empty()) {
            m_failure = name;
        }
    } catch (...) {
        // Only an allocation failure can get here; the file is closed all the same.
    }
}

std::string ResultFiles::TakeFailure()
{
    std::string failure;
    failure.swap(m_failure);
    return failure;
}

void ResultFiles::Close() noexcept
{
    m_failure.clear();
    for (auto& [key, csv] : m_csv) {
        CloseFile(*csv, key, false);
    }
    m_csv.clear();
    for (auto& [key, file] : m_xml) {
        if (file.stream == nullptr) {
            continue;
        }
        {
            // Ended before the stream goes.
            const Common::XmlTargetScope target(FileAlone(file.stream.get()));
            try {
                XmlClose(file.root);
            } catch (...) {
                // Only an allocation failure can stop the closing tag; the file is closed all the same.
            }
        }
        CloseFile(*file.stream, key, true);
    }
    m_xml.clear();
}

void WriteDumpLine(std::ostream& out, const Positions::Position& position)
{
    out << (position.Split ? "S," : "P,") << position.ToString() << '\n';
    out.flush();
}

// ---- The engine's result operations ----

void Engine::OpenOutputFiles(const std::string& outputBase, const std::string& outputKey, uint32_t xml)
{
    m_resultFiles.Open(outputBase, outputKey, xml != 0, [this] { return CreateResultsDocument(); });
}

std::ostream& Engine::GetCsvStream(const std::string& outputKey)
{
    return OpenedStream(m_resultFiles.Csv(outputKey), outputKey);
}

std::ofstream& Engine::GetXmlStream(const std::string& outputKey)
{
    return OpenedStream(m_resultFiles.Xml(outputKey), outputKey);
}

void Engine::CloseOutputFiles() noexcept
{
    m_resultFiles.Close();
}

void Engine::WriteAccountResults(const Positions::GroupKey& key, const std::string& regime,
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

    for (auto& [marginGroupCode, marginGroup] : m_marginGroups) {
        if (marginGroup.Exchanges.empty()) {
            continue;
        }
        XmlElement marginGroupElement = OpenWithId("MarginGroup", marginGroupCode);
        WriteTextElement("Description", marginGroup.Description);
        marginGroup.WriteXml(Loaded().Reference(), Loaded().IntercontractSpreads());

        for (auto& [exchangeCode, exchange] : marginGroup.Exchanges) {
            XmlElement exchangeElement = OpenWithId("Exchange", exchangeCode);
            WriteTextElement("Description", exchange.Description);
            exchange.Results.WriteSummaryXml(Loaded().Reference(), exchange.HasExpiryGroups, false);

            for (auto& [combinedCode, combined] : exchange.CombinedContracts) {
                if (combined.Synthetic) {
                    continue;
                }
                if (!hasDetailCallback) {
                    combined.Results.WriteCsvRows(GetCsvStream(key.first), key, combinedCode, exchangeCode);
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

void Engine::DeliverResults(const Positions::PositionSet& set, const Positions::GroupKey& key)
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
