#ifndef TOLVARIN_ENGINE_POSITIONRECORDS_H
#define TOLVARIN_ENGINE_POSITIONRECORDS_H

#include "common/field.h"
#include "params/layoutRecord.h"
#include "params/recordLayout.h"

// The record layouts of the two position file encodings. The delimited file has one-letter record
// codes ("H" header, "P" position, "S" split position, the first column cut to one character); the
// fixed-width file two-digit codes ("10" header, "20" position). Field names are those of the file
// formats, spelling included.
namespace Tolvarin::Positions::Layouts {

extern const Params::RecordLayout CSVHeader;         // "H": the business date
extern const Params::RecordLayout CSVPosition;       // "P": a position with regime and customer type
extern const Params::RecordLayout CSVSplit;          // "S": a split position, same fields as "P"
extern const Params::RecordLayout FWPositionHeader;  // "10": 39 characters
extern const Params::RecordLayout FWPosition;        // "20": 90 characters, no regime

} // namespace Tolvarin::Positions::Layouts

namespace Tolvarin::Positions {

// The record definitions of the position files, one per layout.
class CSVHeader : public Params::LayoutRecord<FileHandling::DelimitedField, Layouts::CSVHeader> {
public:
    using LayoutRecord::LayoutRecord;
};
class CSVPosition : public Params::LayoutRecord<FileHandling::DelimitedField, Layouts::CSVPosition> {
public:
    using LayoutRecord::LayoutRecord;
};
class CSVSplit : public Params::LayoutRecord<FileHandling::DelimitedField, Layouts::CSVSplit> {
public:
    using LayoutRecord::LayoutRecord;
};
class FWPositionHeader : public Params::LayoutRecord<FileHandling::FixedField, Layouts::FWPositionHeader> {
public:
    using LayoutRecord::LayoutRecord;
};
class FWPosition : public Params::LayoutRecord<FileHandling::FixedField, Layouts::FWPosition> {
public:
    using LayoutRecord::LayoutRecord;
};

} // namespace Tolvarin::Positions

#endif
