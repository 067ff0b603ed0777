#include "engine/parameterFile.h"

#include "common/datafile.h"
#include "common/field.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Calc {

// Defined where the file classes are complete, which their owner needs to free them.
ParameterFile::ParameterFile(std::unique_ptr<Fixed> file) : m_file(std::move(file)) {}
ParameterFile::ParameterFile(std::unique_ptr<Delimited> file) : m_file(std::move(file)) {}
ParameterFile::~ParameterFile() = default;
ParameterFile::ParameterFile(ParameterFile&&) noexcept = default;
ParameterFile& ParameterFile::operator=(ParameterFile&&) noexcept = default;

FileHandling::DatafileBase& ParameterFile::Base() const
{
    return Visit([](FileHandling::DatafileBase& file) -> FileHandling::DatafileBase& { return file; });
}

} // namespace Tolvarin::Calc
