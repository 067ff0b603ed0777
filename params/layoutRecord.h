#ifndef TOLVARIN_PARAMS_LAYOUTRECORD_H
#define TOLVARIN_PARAMS_LAYOUTRECORD_H

#include <cstdint>
#include <string>

#include "common/field.h"
#include "common/record.h"
#include "params/recordLayout.h"

namespace Tolvarin::Params {

// One field of a layout in the field kind of an encoding: fixed-width fields take the layout's
// width, delimited fields the comma that every risk parameter file uses.
template <typename FieldT>
FieldT MakeLayoutField(const std::string& name, const std::string& defaultValue, int32_t width);

template <>
inline FileHandling::FixedField MakeLayoutField<FileHandling::FixedField>(const std::string& name,
                                                                           const std::string& defaultValue,
                                                                           int32_t width)
{
    return FileHandling::FixedField(name, defaultValue, width);
}

template <>
inline FileHandling::DelimitedField MakeLayoutField<FileHandling::DelimitedField>(const std::string& name,
                                                                                   const std::string& defaultValue,
                                                                                   int32_t)
{
    return FileHandling::DelimitedField(name, defaultValue, ',');
}

// A record definition declared by a layout: its constructor takes the record name and appends the
// layout's fields in the encoding's field kind. Every risk parameter record class is one of these.
template <typename FieldT, const RecordLayout& Layout>
class LayoutRecord : public FileHandling::Record<FieldT> {
public:
    explicit LayoutRecord(const std::string& name) : FileHandling::Record<FieldT>(name)
    {
        AppendLayoutFields(*this, Layout, &MakeLayoutField<FieldT>);
    }

    static const RecordLayout& GetLayout() { return Layout; }
};

} // namespace Tolvarin::Params

#endif
