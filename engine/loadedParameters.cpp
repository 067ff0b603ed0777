#include "engine/loadedParameters.h"

#include "common/datafile.h"

namespace Tolvarin::Calc {

// Defined where the file class is complete, which the files' owners need to free them.
LoadedParameters::LoadedParameters() = default;
LoadedParameters::~LoadedParameters() = default;

} // namespace Tolvarin::Calc
