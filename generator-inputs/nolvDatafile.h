#ifndef TOLVARIN_GENERATORINPUTS_NOLVDATAFILE_H
#define TOLVARIN_GENERATORINPUTS_NOLVDATAFILE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "common/datafile.h"
#include "common/field.h"
#include "common/record.h"

namespace Tolvarin::Params {

// The NOLV exchange parameter file: the margin parameters from which the generator builds its
// combined contracts. A row is recognised by its second column, the row kind; the header row names
// the format version, which the callback puts in force as the context (5 for versions 4 and 5, else
// the version), and the logical commodity rows are recognised only in the layout of that context.
// Every other kind is recognised in any context. Rows that no definition recognises give warning 2
// and leave an empty slot, so row numbers stay those of the non-empty lines.
//
// The file stays with the generator for the whole generation, which reads rows again by the row
// numbers that its callback indexed; the file's bytes are kept in memory for that, so a row is
// never read from disk twice and a later change of the file cannot reach the generation.
class NolvDatafile : public FileHandling::Datafile<FileHandling::Record<FileHandling::DelimitedField>> {
public:
    // Opens the path (error 15 when it cannot be), registers the row definitions and reads the
    // whole file, handing every recognised row to the callback, which is used only until the
    // constructor returns. displayName names the file in error texts.
    NolvDatafile(const std::string& displayName, const std::string& path, RecordCallback* callback);
    ~NolvDatafile() override;

    // The row kind of a line for a key length: the value after the first comma (or, without a comma,
    // the first value), cut to the key length. The comma is found without regard to quotes.
    std::string ExtractKey(std::string_view line, uint32_t keyLength) override;
};

} // namespace Tolvarin::Params

#endif
