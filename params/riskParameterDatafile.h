#ifndef TOLVARIN_PARAMS_RISKPARAMETERDATAFILE_H
#define TOLVARIN_PARAMS_RISKPARAMETERDATAFILE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/callback.h"
#include "common/datafile.h"
#include "common/record.h"

namespace Tolvarin::Params {

// What the two risk parameter file classes share: the reading of the whole file in the constructor,
// the header's format version, and the risk array definition's growth to the file's scenarios.
//
// The file also remembers which lines the record callback consumed (the position mappings the
// engine keeps), so that a scan over the risk arrays of an expiry can tell such a line, which ends
// the risk arrays like any other record, from a line that the file did not recognise.
template <typename FieldT>
class RiskParameterDatafile : public FileHandling::Datafile<FileHandling::Record<FieldT>> {
public:
    using RecordType = FileHandling::Record<FieldT>;
    using Base = FileHandling::Datafile<RecordType>;
    using Container = FileHandling::RecordTContainer<RecordType>;
    using RecordCallback = Common::CallbackBase<int32_t, Container>;

    ~RiskParameterDatafile() override;

    // The format version that a header record "10" puts in force: its FormatVersion, once its
    // FileType is "R" and this file has definitions for the version. Otherwise error 17 "Invalid
    // Risk Parameter File: @@" with the reasons ("FileType must be 'R'", "FormatVersion not
    // supported: " and the version, joined by ". ").
    int32_t AcceptHeader(const RecordType& header) const;

    // Whether the callback consumed the record of the line (its slot is empty, but the line was a
    // record of the file).
    bool IsConsumed(uint32_t line) const;

    // The highest line number of a record (0 when none): lines after it were not recognised, or do
    // not exist.
    uint32_t LastRecordLine() const { return this->LastRecognisedLine(); }

protected:
    // The file is opened (error 15 when it cannot be); the derived class then registers its
    // definitions and calls Load with its callback.
    RiskParameterDatafile(const std::string& type, const std::string& displayName, const std::string& path);

    // With riskArraysUnread (a callback that reads no risk array and reports nothing for one),
    // risk arrays are indexed without calls: on demand only indexed, in full parsed at once.
    void Load(bool lazyLoad, bool riskArraysUnread, RecordCallback* callback);

    // Registers one definition class under a format version (0: every version), constructed with
    // the record name of its layout.
    template <typename DefinitionT>
    void Register(int32_t version)
    {
        this->AddRecordDefinition(DefinitionT(DefinitionT::GetLayout().m_name), version);
    }

    // Reads the whole file: on demand (each record parsed when first asked for) or in full, counting
    // the lines first when on demand, for progress reports. The callback is used only meanwhile.
    void Load(bool lazyLoad, RecordCallback* callback);

    // After the last line: with more than 16 scenarios (error 10 when there are none), the risk
    // array definition gains LossValue17 to LossValueN, so that every record "60" of the file reads
    // one loss value per scenario, however the file is loaded.
    void PostParse() override;

private:
    // Hands each record to the caller's callback and notes the lines whose record it consumed;
    // lives for one Load.
    class Forwarder : public RecordCallback {
    public:
        Forwarder(RiskParameterDatafile& file, RecordCallback* const callback) : m_file(file), m_callback(callback) {}
        int32_t operator()(Container& container) override;

    private:
        RiskParameterDatafile& m_file;
        RecordCallback* const m_callback;
    };

    std::vector<uint32_t> m_consumedLines;  // ascending
};

// Whether a record's own definition has a field of that name. A file may switch format versions
// between its records, so a reader asks the record rather than the version in force.
template <typename RecordT>
bool HasField(const RecordT& record, std::string_view name)
{
    for (size_t i = 0; i < record.FieldCount(); ++i) {
        if (record.Definition(i).Name() == name) {
            return true;
        }
    }
    return false;
}

extern template class RiskParameterDatafile<FileHandling::FixedField>;
extern template class RiskParameterDatafile<FileHandling::DelimitedField>;

} // namespace Tolvarin::Params

#endif
