#ifndef TOLVARIN_ENGINE_PARAMETERFILE_H
#define TOLVARIN_ENGINE_PARAMETERFILE_H

#include <memory>
#include <utility>
#include <variant>

namespace Tolvarin::FileHandling {
class DatafileBase;
class DelimitedField;
class FixedField;
} // namespace Tolvarin::FileHandling

namespace Tolvarin::Params {
template <typename FieldT>
class RiskParameterDatafile;
} // namespace Tolvarin::Params

namespace Tolvarin::Calc {

// A loaded risk parameter file as the file class of its encoding, fixed-width or delimited: the
// one closed type of the two, so that every reader of its records is made for both encodings and
// no file can be of any other kind.
class ParameterFile {
public:
    using Fixed = Params::RiskParameterDatafile<FileHandling::FixedField>;
    using Delimited = Params::RiskParameterDatafile<FileHandling::DelimitedField>;

    explicit ParameterFile(std::unique_ptr<Fixed> file);
    explicit ParameterFile(std::unique_ptr<Delimited> file);
    ~ParameterFile();
    ParameterFile(ParameterFile&&) noexcept;
    ParameterFile& operator=(ParameterFile&&) noexcept;

    // What both encodings share.
    FileHandling::DatafileBase& Base() const;

    // Calls fn with the file as the class of its encoding and returns fn's result; fn is called
    // the same way for both (a generic lambda), and the file class must be complete where it is
    // called (params/riskParameterDatafile.h).
    template <typename Fn>
    decltype(auto) Visit(Fn&& fn) const
    {
        return std::visit([&fn](const auto& file) -> decltype(auto) { return fn(*file); }, m_file);
    }

private:
    std::variant<std::unique_ptr<Fixed>, std::unique_ptr<Delimited>> m_file;
};

} // namespace Tolvarin::Calc

#endif
