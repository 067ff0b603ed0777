// The result files of a margin run, by output key, and the position dump.

#include "engine/resultFiles.h"

#include <ios>
#include <utility>

#include "common/errorException.h"
#include "common/message.h"
#include "common/outputFile.h"
#include "common/xmlOutput.h"
#include "model/results.h"

namespace Tolvarin::Calc {

using Common::Message;
using Common::XmlClose;

namespace {

// The header and closing tag of a result file belong to that file alone: no detail callback.
Common::XmlTarget FileAlone(std::ofstream* stream)
{
    // The set id is carried over from the current global value; only the stream and the callback
    // differ from the target in force.
    return Common::XmlTarget{stream, nullptr, Common::g_xmlSetId};
}

std::string FileName(const std::string& outputBase, const std::string& outputKey, const char* extension)
{
    return outputKey.empty() ? outputBase + extension : outputBase + "_" + outputKey + extension;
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
    // CheckWritten and CloseFile rebuild file names from this base, so every Open between two
    // calls of Close needs the same one; otherwise errors and removals would name the wrong files.
    m_outputBase = outputBase;
    if (m_csv.count(outputKey) == 0) {
        const std::string name = CsvName(outputBase, outputKey);
        // The stream enters the map before it is checked. One that failed to open does no harm at
        // closing, since CloseFile passes over streams that are not open.
        std::ofstream& csv =
            *m_csv.emplace(outputKey, std::make_unique<std::ofstream>(name, std::ios::out | std::ios::trunc))
                 .first->second;
        if (!csv.is_open()) {
            ZEQ_THROW(Message(15).Arg(name));
        }
        csv.setf(std::ios::fixed, std::ios::floatfield);
        Results::WriteCsvHeader(csv);
    }
    // Tested apart from the CSV file, so a key that so far has only its CSV file can still gain an
    // XML file in a later call.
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
        // The scope ends before the stream is entered in m_xml. If createDocument throws, the
        // local stream is closed and no entry without a root name is left for Close to end. Moving
        // the pointer afterwards does not move the stream itself.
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
    // Output is buffered, so a failed write may show only at a later flush. What this check cannot
    // see yet is left to the check in CloseFile.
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
    // The function is noexcept, so an exception that got out while the name is built would end the
    // program.
    try {
        const std::string name = xml ? XmlName(m_outputBase, outputKey) : CsvName(m_outputBase, outputKey);
        Common::RemoveIncompleteOutput(name);
        // Only the first name is kept, though each incomplete file is removed. If the CSV files of
        // keys "A" and "B" both fail, the name for "A" stays, because the map is walked in key
        // order.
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
    // The swap leaves m_failure empty, so a second call returns an empty name.
    failure.swap(m_failure);
    return failure;
}

void ResultFiles::Close() noexcept
{
    // Drops a failure left from an earlier run. Once the maps are empty a further Close does
    // nothing else, so the destructor may follow an explicit Close.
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
        // Comes after the closing tag, so that a failure to write the tag also counts as an
        // incomplete file.
        CloseFile(*file.stream, key, true);
    }
    m_xml.clear();
}

void WriteDumpLine(std::ostream& out, const Positions::Position& position)
{
    out << (position.Split ? "S," : "P,") << position.ToString() << '\n';
    // Flushing each line keeps the dump complete up to the last position written if the run stops
    // midway.
    out.flush();
}

} // namespace Tolvarin::Calc
