#include "engine/loadedParameters.h"

#include "common/datafile.h"

namespace Tolvarin::Calc {

// Defined where the file class is complete, which the files' owners need to free them.
LoadedParameters::LoadedParameters() = default;
LoadedParameters::~LoadedParameters() = default;

void LoadedParameters::Clear()
{
    m_referenceTables.Clear();
    m_exchanges.clear();
    m_intercontractSpreads.clear();
    m_businessDate.clear();
    m_index.Clear();
    m_positionMappings.clear();
}

} // namespace Tolvarin::Calc
