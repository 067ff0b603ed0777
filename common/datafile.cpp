#include "common/datafile.h"

namespace Tolvarin::FileHandling {

DatafileBase::~DatafileBase() = default;

// The two encodings every file class of the library builds on.
template class Datafile<Record<FixedField>>;
template class Datafile<Record<DelimitedField>>;

} // namespace Tolvarin::FileHandling
