#ifndef TOLVARIN_ENGINE_PARAMETERFILEACCESS_H
#define TOLVARIN_ENGINE_PARAMETERFILEACCESS_H

#include <string>

#include "common/datafile.h"
#include "common/errorException.h"
#include "common/field.h"
#include "common/message.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Calc {

// Calls fn with a loaded risk parameter file as the file class of its own encoding: fixed-width for
// a file of type "V5", delimited for any other, and returns fn's result. A record reference can
// name a file of either encoding, so every record is read through the file that holds it. A file
// that is not loaded (null), or that is no risk parameter file, raises error 10 naming it.
template <typename Fn>
auto VisitParameterFile(FileHandling::DatafileBase* file, const std::string& name, Fn&& fn)
{
    if (file != nullptr) {
        if (file->Type() == "V5") {
            if (auto* fixed = dynamic_cast<Params::RiskParameterDatafile<FileHandling::FixedField>*>(file)) {
                return fn(*fixed);
            }
        } else if (auto* delimited = dynamic_cast<Params::RiskParameterDatafile<FileHandling::DelimitedField>*>(file)) {
            return fn(*delimited);
        }
    }
    ZEQ_THROW(Common::Message(10).Arg("Risk Parameter File not loaded: " + name));
}

} // namespace Tolvarin::Calc

#endif
