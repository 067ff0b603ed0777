/*
 * Gives the names and number of a layout's fields, matching what AppendLayoutFields adds to a
 * record.
 */
#include "params/recordLayout.h"

#include "common/helpers.h"

namespace Tolvarin::Params {

std::string GroupFieldName(const char* baseName, uint32_t n)
{
    return std::string(baseName) + Common::FormatUnsigned(n);
}

uint32_t LayoutFieldCount(const RecordLayout& layout)
{
    // The key counts as 1; a segment of 3 fields repeated 4 times adds 12.
    uint32_t count = 1;
    for (const LayoutSegment& segment : layout.m_segments) {
        count += segment.m_repeat * static_cast<uint32_t>(segment.m_fields.size());
    }
    return count;
}

} // namespace Tolvarin::Params
