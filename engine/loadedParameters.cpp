#include "engine/loadedParameters.h"

#include "common/datafile.h"

namespace Tolvarin::Calc {

// Defined where the file class is complete, which the files' owners need to free them.
LoadedParameters::LoadedParameters() = default;
LoadedParameters::~LoadedParameters() = default;

const ParameterFile* LoadedParameters::FindFile(const std::string& displayName) const
{
    const auto found = m_parameterFiles.find(displayName);
    return found == m_parameterFiles.end() ? nullptr : &found->second;
}

void LoadedParameters::Clear()
{
    m_referenceTables.Clear();
    m_marginGroups.clear();
    m_exchanges.clear();
    m_intercontractSpreads.clear();
    m_businessDate.clear();
    m_index.Clear();
    m_positionMappings.clear();
}

} // namespace Tolvarin::Calc
