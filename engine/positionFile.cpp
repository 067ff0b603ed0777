#include "engine/positionFile.h"

#include <tuple>

#include "engine/positionRecords.h"

namespace Tolvarin::Positions {

namespace {

// The file type text and record definitions of each encoding.
template <typename FieldT>
struct PositionEncoding;

template <>
struct PositionEncoding<FileHandling::DelimitedField> {
    static constexpr const char* Type = "CSV";
    using Records = std::tuple<CSVHeader, CSVPosition, CSVSplit>;
};

template <>
struct PositionEncoding<FileHandling::FixedField> {
    static constexpr const char* Type = "FW";
    using Records = std::tuple<FWPositionHeader, FWPosition>;
};

// Registers every record definition of the encoding under context 0, each with the record name
// of its layout.
template <typename FileT, typename... RecordTs>
void RegisterRecords(FileT& file, std::tuple<RecordTs...>*)
{
    (file.AddRecordDefinition(RecordTs(RecordTs::GetLayout().m_name), 0), ...);
}

} // namespace

template <typename FieldT>
PositionFile<FieldT>::PositionFile(const std::string& displayName, const std::string& path, bool lazyLoad,
                                   RecordCallback* callback)
    : FileHandling::Datafile<RecordType>(PositionEncoding<FieldT>::Type, displayName, path, true)
{
    RegisterRecords(*this, static_cast<typename PositionEncoding<FieldT>::Records*>(nullptr));
    this->m_lazyLoad = lazyLoad;
    // The record code is the encoding's key: the lines are recognised without a key string each.
    this->m_encodingKeyRule = true;
    this->CountLines();
    // No line is kept: each record is dropped once its callback has returned.
    this->Parse(true, callback);
}

template <typename FieldT>
PositionFile<FieldT>::~PositionFile() = default;

template class PositionFile<FileHandling::DelimitedField>;
template class PositionFile<FileHandling::FixedField>;

} // namespace Tolvarin::Positions
