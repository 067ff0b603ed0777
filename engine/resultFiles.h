#ifndef TOLVARIN_ENGINE_RESULTFILES_H
#define TOLVARIN_ENGINE_RESULTFILES_H

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "engine/position.h"

namespace Tolvarin::Calc {

// The result files of one margin run, by output key: a CSV file per key and, when asked, an XML
// file whose "Results" document stays open until the files are closed. Empty between runs.
class ResultFiles {
public:
    // Writes the header of a new results document through the current XML target and returns the
    // name of its open root element.
    using DocumentFactory = std::function<std::string()>;

    ResultFiles() = default;
    ~ResultFiles() { Close(); }
    ResultFiles(const ResultFiles&) = delete;
    ResultFiles& operator=(const ResultFiles&) = delete;

    // The file names of an output key under an output base name B: B.csv (B.xml) for the empty key,
    // else B_key.csv (B_key.xml).
    static std::string CsvName(const std::string& outputBase, const std::string& outputKey);
    static std::string XmlName(const std::string& outputBase, const std::string& outputKey);

    // Opens the files of an output key unless it has them: the CSV file, in fixed notation, with
    // its header line; then with xml the XML file, which is the XML target while createDocument
    // writes its header (never through a host's detail callback); the target found is put back.
    // Error 15 naming the file that cannot be created: a CSV file stays entered (and is closed with
    // the others, no XML file being tried), an XML file is dropped.
    void Open(const std::string& outputBase, const std::string& outputKey, bool xml,
              const DocumentFactory& createDocument);

    // The CSV or XML stream of an output key, or null.
    std::ofstream* Csv(const std::string& outputKey) const;
    std::ofstream* Xml(const std::string& outputKey) const;

    // Error 16 naming the first file of the output key that a write has failed on (a full disk).
    void CheckWritten(const std::string& outputKey) const;

    // Closes every file, the CSV files first: each XML document is closed with the closing tag of
    // its root, which reaches only its own file, and the target found is put back. A file that
    // could not be written completely is removed (when it is a regular file) and kept for
    // TakeFailure.
    void Close() noexcept;

    // The name of the first file that the last Close found incomplete, or empty; forgotten then
    // (and at the next Close).
    std::string TakeFailure();

private:
    // An XML result file with its open document.
    struct XmlFile {
        // The open root element of its document.
        std::string root;
        std::unique_ptr<std::ofstream> stream;
    };

    // Closes the stream of an output key's CSV or XML file and removes the file when it could not
    // be written completely.
    void CloseFile(std::ofstream& stream, const std::string& outputKey, bool xml) noexcept;

    std::string m_outputBase;
    std::map<std::string, std::unique_ptr<std::ofstream>> m_csv;
    std::map<std::string, XmlFile> m_xml;
    std::string m_failure;
};

// Writes the header of a new results document through the current XML target (the business
// date, the time it is generated and the loaded scenarios) and returns the name of its open root
// element, "Results". Error 10 while no scenarios are loaded, raised once "Generated" has been
// written.
std::string CreateResultsDocument(const std::string& businessDate);

// One line of the position dump, in the delimited position layout: "S" for a split position made
// by position mapping and "P" otherwise, then account, exchange, contract, contract type, expiry,
// strike, lots (as %g), regime and customer type, joined by "," unquoted; flushed.
void WriteDumpLine(std::ostream& out, const Positions::Position& position);

} // namespace Tolvarin::Calc

#endif
