#ifndef TOLVARIN_GENERATORINPUTS_INPUTLAYOUT_H
#define TOLVARIN_GENERATORINPUTS_INPUTLAYOUT_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/field.h"
#include "common/record.h"
#include "params/layoutRecord.h"
#include "params/recordLayout.h"

namespace Tolvarin::Params {

// The layout of one row of a generator input file: the record name under which it is registered,
// its row kind and its columns in order. The comma-separated input files have no record code
// column: the row kind, when there is one (the NOLV parameter file's "LOG", "CON", ...), stands in
// the second column and is that column's default value, so it becomes the record key; the
// generator's other inputs have no row kind, and every line of them is a row of their one layout.
// The columns are declared with the segments of the risk parameter layouts (widths unused), so a
// repeating group interleaves its members the same way ("Exch1", "Log1", ..., "Exch2", ...).
struct InputLayout {
    const char* m_name;
    const char* m_kind;  // "" for files without row kinds
    std::vector<LayoutSegment> m_segments;
};

// The column of a row that carries its kind.
constexpr size_t KindColumn = 1;

// A run of columns under their own names, or with a repeat above 1 a repeating group whose
// members carry the group number.
LayoutSegment Columns(std::initializer_list<const char*> names, uint32_t repeat = 1);

// Appends the columns of a layout to a record definition in order, every one a comma-delimited
// field with an empty default except the kind column, whose default is the row kind.
void AppendInputFields(FileHandling::Record<FileHandling::DelimitedField>& record, const InputLayout& layout);

// A row definition declared by a layout: its constructor takes the record name and appends the
// layout's columns. Every record class of the generator's input files is one of these.
template <const InputLayout& RowLayout>
class InputRecord : public FileHandling::Record<FileHandling::DelimitedField> {
public:
    explicit InputRecord(const std::string& name) : FileHandling::Record<FileHandling::DelimitedField>(name)
    {
        AppendInputFields(*this, RowLayout);
    }

    static const InputLayout& GetLayout() { return RowLayout; }
};

} // namespace Tolvarin::Params

#endif
