#ifndef TOLVARIN_PARAMS_RECORDLAYOUT_H
#define TOLVARIN_PARAMS_RECORDLAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvarin::Params {

// One field of a record layout: its name (or, inside a repeating group, its base name, to which
// the group number is appended) and its width in the fixed-width encoding. The delimited encoding
// takes the same fields in the same order and ignores the widths.
struct FieldLayout {
    const char* m_name;
    int32_t m_width;
};

// A run of fields in a layout. With a repeat of 1 the fields stand once, under their own names;
// with a larger repeat they form a repeating group whose members are interleaved group by group
// ("Tier1", "StartExpiry1", "EndExpiry1", "Tier2", ...).
struct LayoutSegment {
    uint32_t m_repeat;
    std::vector<FieldLayout> m_fields;
};

// The layout of one record code in one format version: the record name under which its
// definitions are registered, its record code (the default of the leading "Key" field, which every
// layout has implicitly, two columns wide) and the fields after the key.
struct RecordLayout {
    const char* m_name;
    const char* m_code;
    std::vector<LayoutSegment> m_segments;
};

// The width of the record code in the fixed-width encoding, and of every record code in either.
constexpr int32_t KeyWidth = 2;

// The name of member n (from 1) of a repeating group: the base name followed by n in decimal.
std::string GroupFieldName(const char* baseName, uint32_t n);

// The number of fields, "Key" included, of a record declared by the layout.
uint32_t LayoutFieldCount(const RecordLayout& layout);

// Appends the fields of a layout to a record definition in line order: "Key" with the record code as
// its default, then every field with an empty default. MakeField builds one field from its name,
// default value and fixed width.
template <typename RecordT, typename MakeField>
void AppendLayoutFields(RecordT& record, const RecordLayout& layout, MakeField makeField)
{
    record.AddField(makeField("Key", layout.m_code, KeyWidth));
    for (const LayoutSegment& segment : layout.m_segments) {
        for (uint32_t n = 1; n <= segment.m_repeat; ++n) {
            for (const FieldLayout& field : segment.m_fields) {
                const std::string name = segment.m_repeat == 1 ? std::string(field.m_name)
                                                               : GroupFieldName(field.m_name, n);
                record.AddField(makeField(name, std::string(), field.m_width));
            }
        }
    }
}

} // namespace Tolvarin::Params

#endif
