/*
 * Turns a declared row layout into the fields of a record definition. Columns builds one segment
 * of names, and AppendInputFields walks the segments of a layout, group by group and name by name,
 * adding one field for each column.
 */
#include "generator-inputs/inputLayout.h"

namespace Tolvarin::Params {

LayoutSegment Columns(std::initializer_list<const char*> names, uint32_t repeat)
{
    LayoutSegment segment{repeat, {}};
    segment.m_fields.reserve(names.size());
    for (const char* name : names) {
        segment.m_fields.push_back(FieldLayout{name, 0});
    }
    return segment;
}

void AppendInputFields(FileHandling::Record<FileHandling::DelimitedField>& record, const InputLayout& layout)
{
    const std::string kind(layout.m_kind);
    size_t column = 0;
    for (const LayoutSegment& segment : layout.m_segments) {
        for (uint32_t n = 1; n <= segment.m_repeat; ++n) {
            for (const FieldLayout& field : segment.m_fields) {
                const std::string name = segment.m_repeat == 1 ? std::string(field.m_name)
                                                               : GroupFieldName(field.m_name, n);
                // The column number runs on across segments and repeats, so the kind lands on the
                // row's second field however the segments are cut.
                const std::string defaultValue = column == KindColumn ? kind : std::string();
                record.AddField(MakeLayoutField<FileHandling::DelimitedField>(name, defaultValue, field.m_width));
                ++column;
            }
        }
    }
}

} // namespace Tolvarin::Params
