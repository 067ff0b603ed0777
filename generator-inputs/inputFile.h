#ifndef TOLVARIN_GENERATORINPUTS_INPUTFILE_H
#define TOLVARIN_GENERATORINPUTS_INPUTFILE_H

#include <string>

#include "common/datafile.h"
#include "common/field.h"
#include "common/record.h"

namespace Tolvarin::Params {

// Whether the generation needs the file: a required file that cannot be opened raises error 15; an
// optional one (an empty path included) gives a file with no rows.
enum class Presence { Required, Optional };

// Whether the file keeps its rows after their callback (addressable by row number while the file
// lives) or releases each one at once, as the contracts and settlements file does with its series.
enum class Rows { Kept, Released };

// A comma-separated generator input file of one row layout, read whole by its constructor. Every
// definition has an empty record key, so every non-empty line is a row (a title line naming the
// columns too, which the reader drops by its content) and no line is an unknown record. With a
// header and a detail definition, the detail one, registered second under the same key, replaces
// the header one and recognises every row. The callback returns the file's current context; a
// file is read in context 0 throughout.
template <Presence P, Rows R, typename... RowDefinitions>
class InputFile : public FileHandling::Datafile<FileHandling::Record<FileHandling::DelimitedField>> {
public:
    // Opens the path, registers the definitions in order and hands every row to the callback, which
    // is not kept past the constructor. displayName names the file in error texts.
    InputFile(const std::string& displayName, const std::string& path, RecordCallback* callback)
        : Datafile("CSV", displayName, path, P == Presence::Required)
    {
        (AddRecordDefinition(RowDefinitions(RowDefinitions::GetLayout().m_name), 0), ...);
        // The row code is the encoding's key: the lines are recognised without a key string each.
        m_encodingKeyRule = true;
        Parse(R == Rows::Released, callback);
    }
};

} // namespace Tolvarin::Params

#endif
