#ifndef TOLVARIN_ENGINE_PARAMETERFILEACCESS_H
#define TOLVARIN_ENGINE_PARAMETERFILEACCESS_H

#include <string>
#include <utility>

#include "common/datafile.h"
#include "common/errorException.h"
#include "common/field.h"
#include "common/message.h"
#include "engine/parameterFile.h"
#include "params/index.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Calc {

// Calls fn with a loaded risk parameter file as the file class of its own encoding and returns
// fn's result. A record reference can name a file of either encoding, so every record is read
// through the file that holds it. A file that is not loaded (null) raises error 10 naming it.
template <typename Fn>
decltype(auto) VisitParameterFile(const ParameterFile* file, const std::string& name, Fn&& fn)
{
    if (file == nullptr) {
        ZEQ_THROW(Common::Message(10).Arg("Risk Parameter File not loaded: " + name));
    }
    return file->Visit(std::forward<Fn>(fn));
}

// Calls fn with the loaded file that a record reference names, as VisitParameterFile does; owner
// (the loader while it reads a file, a margin run while it builds its model) holds the loaded
// parameters as Loaded().
template <typename OwnerT, typename Fn>
decltype(auto) VisitReferencedFile(const OwnerT& owner, const Params::RecordRef& ref, Fn&& fn)
{
    return VisitParameterFile(owner.Loaded().FindFile(ref.m_file), ref.m_file, std::forward<Fn>(fn));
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
