#ifndef TOLVARIN_PARAMS_RISKARRAYTABLE_H
#define TOLVARIN_PARAMS_RISKARRAYTABLE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errorException.h"
#include "params/riskArray.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Params {

// The risk arrays of one expiry, read in one pass over the records "60" that follow its record
// "50", kept as strikes by contract type in file order, so that the search for a series is a
// binary search that gives what the forward scan of FindRiskArray would give: the same line, the
// same exact or nearest outcome, and the same error from the same line, raised by every search
// that the scan would have taken up to that line. The loss values of a record are read once, when
// a search first gives its line, into a compact row that every later search shares.
class RiskArrayTable {
public:
    // The series read from one record "60": its values, and its losses (one per scenario, each
    // multiplied by the lot size) at Losses(row).
    struct Row {
        int32_t m_strikePrice = 0;
        uint32_t m_type = 0;  // the contract type, by its place in the table's types
        double m_lotSize = 0.0;
        int64_t m_settlementPrice = 0;
        double m_compositeDelta = 0.0;
        uint32_t m_losses = 0;  // the first loss in the table's pool
        uint32_t m_lossCount = 0;
    };

    // Reads the risk arrays that follow the expiry's record "50" at expiryLine. Errors of the lines
    // are kept, to be raised by the searches that reach them; errors of the expiry's own line pass.
    template <typename FieldT>
    RiskArrayTable(RiskParameterDatafile<FieldT>& file, uint32_t expiryLine);
    ~RiskArrayTable();
    RiskArrayTable(const RiskArrayTable&) = delete;
    RiskArrayTable& operator=(const RiskArrayTable&) = delete;

    // The risk array of a series, as FindRiskArray finds it; raises the error of the line that
    // ends the risk arrays when the scan would have reached it.
    RiskArrayMatch Find(int32_t strikePrice, std::string_view contractType, bool allowNearestStrike) const;

    // The row of the record at a line that Find gave, read at the first call (the errors of
    // ReadRiskArray pass, and nothing is kept then).
    template <typename FieldT>
    const Row& Read(RiskParameterDatafile<FieldT>& file, uint32_t line);

    const std::string& Type(const Row& row) const { return m_types[row.m_type].m_name; }
    const double* Losses(const Row& row) const { return m_losses.data() + row.m_losses; }

    // The risk array lines of the expiry.
    uint32_t Size() const { return m_count; }
    // The bytes the table holds, its rows included.
    size_t Bytes() const;

private:
    // A risk array of a contract type: its strike and its place among the expiry's lines, side by
    // side, so that a search reads both from one cache line.
    struct Entry {
        int32_t m_strike;
        uint32_t m_place;
    };

    // The risk arrays of one contract type, in file order.
    struct TypeRun {
        std::string m_name;
        std::vector<Entry> m_entries;
        // Unless the strikes rise strictly: the places (in m_entries) of the first record of each
        // strike, ordered by strike; and the places of the strikes higher than all before them.
        std::vector<uint32_t> m_firstOfStrike;
        std::vector<uint32_t> m_risers;
        bool m_rising = true;

        int32_t Strike(size_t i) const { return m_entries[i].m_strike; }
        uint32_t Place(size_t i) const { return m_entries[i].m_place; }
        void Seal();
        // The place in m_entries of the first record of the strike, or npos.
        size_t FirstOf(int32_t strike) const;
        // The place of the first record whose strike is at least the strike, or npos.
        size_t FirstAtLeast(int32_t strike) const;
        // Strictly rising strikes: the place of the first strike at least the strike, or the
        // number of entries.
        size_t LowerBound(int32_t strike) const;
    };
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The readers of the risk array layouts that Read has met, with the places of the fields a row
    // takes (riskArrayTable.cpp).
    template <typename FieldT>
    struct RowReaders;
    template <typename FieldT>
    RowReaders<FieldT>& Readers();

    template <typename FieldT>
    void Build(RiskParameterDatafile<FieldT>& file, uint32_t expiryLine);
    uint32_t TypeOf(std::string_view type);
    const TypeRun* FindType(std::string_view type) const;
    RiskArrayMatch Match(uint32_t place, int32_t strike, bool exact) const;
    // Raises the error that ends the risk arrays, if one does.
    void ThrowEnd() const;

    uint32_t m_firstLine = 0;
    uint32_t m_count = 0;
    std::unique_ptr<Common::ErrorException> m_endError;
    std::vector<TypeRun> m_types;
    // For each line, its row + 1 once read, else 0.
    std::vector<uint32_t> m_rowOf;
    std::vector<Row> m_rows;
    std::vector<double> m_losses;
    std::unique_ptr<RowReaders<FileHandling::FixedField>> m_fixedReaders;
    std::unique_ptr<RowReaders<FileHandling::DelimitedField>> m_delimitedReaders;
};

extern template RiskArrayTable::RiskArrayTable(RiskParameterDatafile<FileHandling::FixedField>&, uint32_t);
extern template RiskArrayTable::RiskArrayTable(RiskParameterDatafile<FileHandling::DelimitedField>&, uint32_t);
extern template const RiskArrayTable::Row& RiskArrayTable::Read(RiskParameterDatafile<FileHandling::FixedField>&,
                                                                uint32_t);
extern template const RiskArrayTable::Row& RiskArrayTable::Read(RiskParameterDatafile<FileHandling::DelimitedField>&,
                                                                uint32_t);

} // namespace Tolvarin::Params

#endif
