#ifndef TOLVARIN_PARAMS_RISKARRAYTABLE_H
#define TOLVARIN_PARAMS_RISKARRAYTABLE_H

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/byteBuffer.h"
#include "common/errorException.h"
#include "params/riskArray.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Params {

// The readers of the risk array layouts of one file that rows have been read with (riskArrayTable.cpp).
template <typename FieldT>
struct RiskArrayRowReaders;

// The readers of a file's risk array rows, with the room they parse in, and the room of the rows
// themselves: shared by the tables of the file's expiries, so that reading a row works in memory
// that stays in cache and the rows, each followed by its losses, lie in a few large blocks in the
// order read. They refer to the file's record layouts, so they go with the file's tables.
class RiskArrayReaders {
public:
    RiskArrayReaders();
    ~RiskArrayReaders();
    RiskArrayReaders(const RiskArrayReaders&) = delete;
    RiskArrayReaders& operator=(const RiskArrayReaders&) = delete;

    template <typename FieldT>
    RiskArrayRowReaders<FieldT>& Of();

    // Room for count words of 8 bytes, which stays where it is while the readers live, and its
    // place, a number from 1 that At turns back into the room (std::bad_alloc past 2^19 - 1 blocks).
    double* Take(size_t count, uint32_t& place);
    double* At(uint32_t place) const
    {
        return reinterpret_cast<double*>(m_blocks[(place >> OffsetBits) - 1]->Data()) + (place & OffsetMask);
    }
    // Gives back the room of count words taken last.
    void GiveBack(size_t count) { m_used -= count; }
    // The bytes of the blocks.
    size_t Bytes() const { return m_room * sizeof(double); }

private:
    // The words of a block (2 MB, mapped, so that it goes back to the system when freed), unless a
    // row needs more; a place holds the block and the offset in it.
    static constexpr uint32_t OffsetBits = 18;
    static constexpr uint32_t OffsetMask = (uint32_t{1} << OffsetBits) - 1;
    static constexpr size_t BlockSize = size_t{1} << OffsetBits;
    static constexpr size_t MaxBlocks = (size_t{1} << (32 - OffsetBits)) - 1;
    // The blocks of the first SmallPagedRoom words are on the system's small pages, not huge ones:
    // readers of a few rows hold memory for the rows written, not for the rest of a huge page.
    static constexpr size_t SmallPagedRoom = 8 * BlockSize;

    std::vector<std::unique_ptr<FileHandling::ByteBuffer>> m_blocks;
    size_t m_blockSize = 0;  // of the last block
    size_t m_used = 0;       // in the last block
    size_t m_room = 0;       // in all blocks

    std::unique_ptr<RiskArrayRowReaders<FileHandling::FixedField>> m_fixed;
    std::unique_ptr<RiskArrayRowReaders<FileHandling::DelimitedField>> m_delimited;
};

// The risk arrays of one expiry, read in one pass over the records "60" that follow its record
// "50", kept as strikes by contract type in file order (as stretches of repeating steps where the
// strikes rise so), so that the search for a series is a binary search, or a division within a
// stretch, that gives what the forward scan of FindRiskArray would give: the same line, the
// same exact or nearest outcome, and the same error from the same line, raised by every search
// that the scan would have taken up to that line. The loss values of a record are read once, when
// a search first gives its line, into a compact row that every later search shares.
class RiskArrayTable {
public:
    // The series read from one record "60": its values, and its losses (one per scenario, each
    // multiplied by the lot size) right after it in the readers' room.
    class Row {
    public:
        int32_t m_strikePrice = 0;

    private:
        // The type's place and the loss count, read through TypePlace and LossCount.
        uint16_t m_type = 0;
        uint16_t m_lossCount = 0;

    public:
        double m_lotSize = 0.0;
        int64_t m_settlementPrice = 0;
        double m_compositeDelta = 0.0;

        // The contract type, by its place in the table's types.
        uint32_t TypePlace() const { return m_type != Wide ? m_type : Extension().m_type; }
        size_t LossCount() const { return m_lossCount != Wide ? m_lossCount : static_cast<size_t>(Extension().m_lossCount); }
        const double* Losses() const
        {
            return reinterpret_cast<const double*>(this) + Words + (IsWide() ? ExtensionWords : 0);
        }

    private:
        friend class RiskArrayTable;

        // Both values in 16 bits each keep the row in 4 words. When either is Wide or more, both
        // are kept whole in an extension between the row and its losses, and both 16 bits say Wide.
        static constexpr uint16_t Wide = 0xFFFF;
        struct ExtensionValues {
            uint64_t m_lossCount;
            uint32_t m_type;
        };
        static constexpr size_t Words = 4;
        static constexpr size_t ExtensionWords = 2;

        bool IsWide() const { return m_type == Wide; }
        const ExtensionValues& Extension() const
        {
            return *std::launder(reinterpret_cast<const ExtensionValues*>(reinterpret_cast<const double*>(this) + Words));
        }
        // The words a row of these values takes before its losses.
        static size_t WordsFor(uint32_t type, size_t lossCount)
        {
            return Words + (type >= Wide || lossCount >= Wide ? ExtensionWords : 0);
        }
        // Makes the row in room of WordsFor(type, lossCount) words and more for its losses.
        static Row* Make(double* room, uint32_t type, size_t lossCount);
    };

    // Reads the risk arrays that follow the expiry's record "50" at expiryLine. Errors of the lines
    // are kept, to be raised by the searches that reach them; errors of the expiry's own line pass.
    // Rows are read with the readers given, shared with other tables of the file, or with readers
    // of the table's own.
    template <typename FieldT>
    RiskArrayTable(RiskParameterDatafile<FieldT>& file, uint32_t expiryLine,
                   std::shared_ptr<RiskArrayReaders> readers = nullptr);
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

    const std::string& Type(const Row& row) const { return m_types[row.TypePlace()].m_name; }
    const double* Losses(const Row& row) const { return row.Losses(); }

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

    // The rise in strike and place from the first risk array of a period of repeating steps.
    struct Step {
        uint32_t m_strike;
        uint32_t m_place;
    };

    // A stretch of risk arrays of rising strikes whose steps, in strike and in place, repeat a
    // period of a few steps: its first risk array (by its place among the type's, its strike and
    // its place among the expiry's), and its period in the type's steps: from m_stepsAt, the rise
    // from the first risk array of a period to each of its others and, at m_period, to the first
    // of the next period.
    struct Stretch {
        uint32_t m_begin;
        int32_t m_first;
        uint32_t m_firstPlace;
        uint32_t m_period;
        uint32_t m_stepsAt;
    };

    // The risk arrays of one contract type, in file order: kept as entries, or, when the strikes
    // rise strictly and fall into a few stretches of repeating steps (a ladder of strikes written
    // type by type or strike by strike, with a few gaps or changes of step), as those stretches,
    // which hold no memory per line.
    // What a search of rising strikes reads comes first, in one cache line.
    struct TypeRun {
        std::vector<Entry> m_entries;  // empty when kept as stretches
        // The first and last strike, beside the entries' address: a search reads the entries only
        // where its guess falls.
        int32_t m_first = 0;
        int32_t m_last = 0;
        uint32_t m_count = 0;
        bool m_rising = true;
        std::vector<Stretch> m_stretches;
        std::vector<Step> m_steps;
        // Unless the strikes rise strictly: the places (in m_entries) of the first record of each
        // strike, ordered by strike; and the places of the strikes higher than all before them.
        std::vector<uint32_t> m_firstOfStrike;
        std::vector<uint32_t> m_risers;
        std::string m_name;

        int32_t Strike(size_t i) const
        {
            if (m_stretches.empty()) {
                return m_entries[i].m_strike;
            }
            const Stretch& stretch = StretchOf(i);
            const uint64_t rise = Rise(stretch, i, &Step::m_strike);
            return static_cast<int32_t>(int64_t{stretch.m_first} + static_cast<int64_t>(rise));
        }
        uint32_t Place(size_t i) const
        {
            if (m_stretches.empty()) {
                return m_entries[i].m_place;
            }
            const Stretch& stretch = StretchOf(i);
            return stretch.m_firstPlace + static_cast<uint32_t>(Rise(stretch, i, &Step::m_place));
        }
        // The rise in one value of the steps from the first risk array of the stretch to the one at i:
        // whole periods, then the steps into the last.
        uint64_t Rise(const Stretch& stretch, size_t i, uint32_t Step::*value) const
        {
            const size_t at = i - stretch.m_begin;
            const Step* const steps = m_steps.data() + stretch.m_stepsAt;
            return (at / stretch.m_period) * uint64_t{steps[stretch.m_period].*value} +
                   steps[at % stretch.m_period].*value;
        }
        // The stretch that holds the risk array at i.
        const Stretch& StretchOf(size_t i) const;
        // The number of risk arrays of a stretch.
        size_t Length(const Stretch& stretch) const;
        void Seal();
        // Keeps strictly rising strikes as stretches of repeating steps when those take less room.
        void Fold();
        // The place in m_entries of the first record of the strike, or npos.
        size_t FirstOf(int32_t strike) const;
        // The place of the first record whose strike is at least the strike, or npos.
        size_t FirstAtLeast(int32_t strike) const;
        // Strictly rising strikes: the place of the first strike at least the strike, or the
        // number of entries.
        size_t LowerBound(int32_t strike) const;
    };

    // The places of the rows read in the readers' room by the place of their line among the
    // expiry's, for the lines read only: a flat table with linear probing, at most 3/4 full.
    class RowPlaces {
    public:
        // The place of the line's row, or 0.
        uint32_t Find(uint32_t line) const;
        // Room for one more row, so that the Add that follows cannot fail.
        void Reserve();
        void Add(uint32_t line, uint32_t row);
        size_t Bytes() const { return m_slots.capacity() * sizeof(Slot); }

    private:
        struct Slot {
            uint32_t m_line = 0;  // one more than the line, 0 in an empty slot
            uint32_t m_row = 0;
        };
        static size_t Hash(uint32_t line) { return static_cast<size_t>((uint64_t{line} * 0x9E3779B97F4A7C15ull) >> 32); }
        // Stores a slot in the first free slot from its line's hash.
        static void Place(std::vector<Slot>& slots, const Slot& slot);
        std::vector<Slot> m_slots;
        size_t m_count = 0;
    };

    static constexpr size_t npos = static_cast<size_t>(-1);

    template <typename FieldT>
    void Build(RiskParameterDatafile<FieldT>& file, uint32_t expiryLine);
    uint32_t TypeOf(std::string_view type);
    // The place in m_types of the type, or npos.
    size_t PlaceOfType(std::string_view type) const;
    const TypeRun* FindType(std::string_view type) const;
    // A contract type's name packed in a word: up to 7 bytes with the length in the top byte, or
    // the first 7 bytes of a longer name under a mark that tells the name must be compared whole.
    static uint64_t TypeKey(std::string_view type);
    RiskArrayMatch Match(uint32_t place, int32_t strike, bool exact) const;
    // Raises the error that ends the risk arrays, if one does.
    void ThrowEnd() const;

    uint32_t m_firstLine = 0;
    uint32_t m_count = 0;
    // Whether every risk array line, as the build read it, could be read as it stands.
    bool m_allRaw = false;
    std::unique_ptr<Common::ErrorException> m_endError;
    std::vector<TypeRun> m_types;
    // The keys of m_types, side by side: a search finds its type in one cache line.
    std::vector<uint64_t> m_typeKeys;
    // From ManyTypes types on, the places of the types by their keys, which a search looks up
    // instead of going through the keys one by one.
    static constexpr size_t ManyTypes = 64;
    std::unordered_multimap<uint64_t, uint32_t> m_typePlaces;
    RowPlaces m_rows;
    std::shared_ptr<RiskArrayReaders> m_readers;
};

extern template RiskArrayTable::RiskArrayTable(RiskParameterDatafile<FileHandling::FixedField>&, uint32_t,
                                              std::shared_ptr<RiskArrayReaders>);
extern template RiskArrayTable::RiskArrayTable(RiskParameterDatafile<FileHandling::DelimitedField>&, uint32_t,
                                              std::shared_ptr<RiskArrayReaders>);
extern template const RiskArrayTable::Row& RiskArrayTable::Read(RiskParameterDatafile<FileHandling::FixedField>&,
                                                                uint32_t);
extern template const RiskArrayTable::Row& RiskArrayTable::Read(RiskParameterDatafile<FileHandling::DelimitedField>&,
                                                                uint32_t);

} // namespace Tolvarin::Params

#endif
