#ifndef TOLVARIN_ENGINE_POSITIONFILE_H
#define TOLVARIN_ENGINE_POSITIONFILE_H

#include <string>

#include "common/callback.h"
#include "common/datafile.h"
#include "common/field.h"
#include "common/record.h"

namespace Tolvarin::Positions {

// A position file of one encoding: read whole by its constructor, each recognised record handed to
// the callback and dropped once it has returned (nothing is kept by the file object). A line whose
// record code matches no definition is warned about (warning 2) and skipped.
template <typename FieldT>
class PositionFile : public FileHandling::Datafile<FileHandling::Record<FieldT>> {
public:
    using RecordType = FileHandling::Record<FieldT>;
    using Container = FileHandling::RecordTContainer<RecordType>;
    using RecordCallback = Common::CallbackBase<int32_t, Container>;

    // Opens the path (error 15 "Failed to open file" when it cannot), registers the encoding's
    // record definitions and reads the whole file. With lazyLoad the lines are counted first, for
    // progress reports. The callback is used only until the constructor returns.
    PositionFile(const std::string& displayName, const std::string& path, bool lazyLoad, RecordCallback* callback);
    ~PositionFile() override;
};

extern template class PositionFile<FileHandling::DelimitedField>;
extern template class PositionFile<FileHandling::FixedField>;

// The delimited position file (type "CSV"): records "H", "P" and "S".
class CSVPositionFile : public PositionFile<FileHandling::DelimitedField> {
public:
    using PositionFile::PositionFile;
};

// The fixed-width position file (type "FW"): records "10" and "20".
class FWPositionFile : public PositionFile<FileHandling::FixedField> {
public:
    using PositionFile::PositionFile;
};

} // namespace Tolvarin::Positions

#endif
