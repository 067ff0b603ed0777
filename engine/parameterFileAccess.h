#ifndef TOLVARIN_ENGINE_PARAMETERFILEACCESS_H
#define TOLVARIN_ENGINE_PARAMETERFILEACCESS_H

#include <string>
#include <utility>

#include "common/datafile.h"
#include "common/errorException.h"
#include "common/field.h"
#include "common/message.h"
#include "params/index.h"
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

// Calls fn with the loaded file that a record reference names, as VisitParameterFile does; owner
// (the engine while it loads, a margin run while it builds its model) finds the loaded files.
template <typename OwnerT, typename Fn>
auto VisitReferencedFile(const OwnerT& owner, const Params::RecordRef& ref, Fn&& fn)
{
    return VisitParameterFile(owner.FindParameterFile(ref.m_file), ref.m_file, std::forward<Fn>(fn));
}

// The same with current, a file of either encoding, when the reference names it: a file still
// being read is not among the loaded ones yet, and its own records need no lookup.
template <typename OwnerT, typename FileT, typename Fn>
void VisitReferencedFile(const OwnerT& owner, FileT& current, const Params::RecordRef& ref, Fn&& fn)
{
    if (ref.m_file == current.DisplayName()) {
        fn(current);
        return;
    }
    VisitReferencedFile(owner, ref, fn);
}

} // namespace Tolvarin::Calc

#endif
