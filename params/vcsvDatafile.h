#ifndef TOLVARIN_PARAMS_VCSVDATAFILE_H
#define TOLVARIN_PARAMS_VCSVDATAFILE_H

#include <string>

#include "common/field.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Params {

// The delimited risk parameter file (type "CSV"): comma-separated records, optionally quoted, in
// format versions 3, 4 and 5. A line's record code is its first value cut to two characters.
class VCSVDatafile final : public RiskParameterDatafile<FileHandling::DelimitedField> {
public:
    // Opens the path (error 15 when it cannot), registers the record definitions of every version
    // and reads the whole file, handing each record to the callback, whose results set the version
    // of the following lines. displayName is the name under which the caller keeps the file; the
    // callback is used only until the constructor returns. With riskArraysUnread the callback
    // reads no risk array: risk arrays are indexed without calls (RiskParameterDatafile::Load).
    VCSVDatafile(const std::string& displayName, const std::string& path, bool lazyLoad,
                 RecordCallback* callback, bool riskArraysUnread = false);
    ~VCSVDatafile() override;
};

} // namespace Tolvarin::Params

#endif
