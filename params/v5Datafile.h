#ifndef TOLVARIN_PARAMS_V5DATAFILE_H
#define TOLVARIN_PARAMS_V5DATAFILE_H

#include <string>

#include "common/field.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Params {

// The fixed-width risk parameter file (type "V5") of format versions 3, 4 and 5: every field in
// fixed columns, the record code in columns 1 and 2.
class V5Datafile final : public RiskParameterDatafile<FileHandling::FixedField> {
public:
    // Opens the path (error 15 when it cannot), registers the record definitions of every version
    // and reads the whole file, handing each record to the callback, whose results set the version
    // of the following lines. displayName is the name under which the caller keeps the file; the
    // callback is used only until the constructor returns. With riskArraysUnread the callback
    // reads no risk array: risk arrays are indexed without calls (RiskParameterDatafile::Load).
    V5Datafile(const std::string& displayName, const std::string& path, bool lazyLoad,
               RecordCallback* callback, bool riskArraysUnread = false);
    ~V5Datafile() override;
};

} // namespace Tolvarin::Params

#endif
