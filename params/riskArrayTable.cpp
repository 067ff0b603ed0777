#include "params/riskArrayTable.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "common/scenarios.h"
#include "common/single.h"
#include "params/riskArrayLineReader.h"
#include "params/riskParameterLayouts.h"

namespace Tolvarin::Params {

using FileHandling::DelimitedField;
using FileHandling::FixedField;
using FileHandling::Record;
using RiskArrayLines::LayoutReader;
using RiskArrayLines::LayoutReaders;
using RiskArrayLines::NumberOf;
using RiskArrayLines::ReaderOf;

// The layouts that rows have been read with.
template <typename FieldT>
struct RiskArrayRowReaders {
    LayoutReaders<FieldT> m_readers;
};

RiskArrayReaders::RiskArrayReaders() = default;
RiskArrayReaders::~RiskArrayReaders() = default;

template <typename FieldT>
RiskArrayRowReaders<FieldT>& RiskArrayReaders::Of()
{
    auto& readers = [this]() -> std::unique_ptr<RiskArrayRowReaders<FieldT>>& {
        if constexpr (std::is_same_v<FieldT, FixedField>) {
            return m_fixed;
        } else {
            return m_delimited;
        }
    }();
    if (!readers) {
        readers = std::make_unique<RiskArrayRowReaders<FieldT>>();
    }
    return *readers;
}

double* RiskArrayReaders::Take(size_t count, uint32_t& place)
{
    if (m_blocks.empty() || m_blockSize - m_used < count) {
        if (m_blocks.size() == MaxBlocks) {
            throw std::bad_alloc();
        }
        const size_t size = count > BlockSize ? count : BlockSize;
        auto block = std::make_unique<FileHandling::ByteBuffer>();
        block->Allocate(size * sizeof(double), true);
        if (m_room < SmallPagedRoom) {
            ::madvise(block->Data(), block->Size(), MADV_NOHUGEPAGE);
        }
        m_blocks.push_back(std::move(block));
        m_blockSize = size;
        m_used = 0;
        m_room += size;
    }
    // A block larger than BlockSize holds one row, at offset 0.
    place = static_cast<uint32_t>(m_blocks.size() << OffsetBits) | static_cast<uint32_t>(m_used);
    double* const losses = reinterpret_cast<double*>(m_blocks.back()->Data()) + m_used;
    m_used += count;
    return losses;
}

template RiskArrayRowReaders<FixedField>& RiskArrayReaders::Of();
template RiskArrayRowReaders<DelimitedField>& RiskArrayReaders::Of();

RiskArrayTable::~RiskArrayTable() = default;

template <typename FieldT>
RiskArrayTable::RiskArrayTable(RiskParameterDatafile<FieldT>& file, uint32_t expiryLine,
                               std::shared_ptr<RiskArrayReaders> readers)
    : m_readers(readers ? std::move(readers) : std::make_shared<RiskArrayReaders>())
{
    Build(file, expiryLine);
    m_typeKeys.shrink_to_fit();
    for (TypeRun& run : m_types) {
        run.Seal();
    }
}

template <typename FieldT>
void RiskArrayTable::Build(RiskParameterDatafile<FieldT>& file, uint32_t expiryLine)
{
    m_firstLine = expiryLine + 1;
    // The risk arrays end at the first line that is not a record "60": a consumed line, a line past
    // the end of the file, or one the file did not recognise, which is an error where it stands.
    uint32_t last = expiryLine;
    // The layout of the last risk array, whose key need not be compared again.
    const Record<FieldT>* riskArrays = nullptr;
    for (uint32_t line = m_firstLine; line != 0; ++line) {
        if (file.IsConsumed(line)) {
            break;
        }
        const Record<FieldT>* definition = file.LineDefinition(line);
        if (definition == nullptr) {
            try {
                file[line];
            } catch (const Common::ErrorException& error) {
                if (error.Message().find("Subscript out of range") == std::string::npos) {
                    m_endError = std::make_unique<Common::ErrorException>(error);
                }
            }
            break;
        }
        if (definition != riskArrays) {
            if (definition->KeyText() != Layouts::RiskArray.m_code) {
                break;
            }
            riskArrays = definition;
        }
        last = line;
    }
    if (last < m_firstLine) {
        return;
    }
    LayoutReaders<FieldT> readers;
    // The risk arrays in file order with their types, handed to their types once all are read, so
    // that each type's entries are made at their size.
    struct Found {
        uint32_t m_type;
        int32_t m_strike;
    };
    std::vector<Found> read;
    read.reserve(last - m_firstLine + 1);
    size_t raw = 0;
    try {
        file.ReadLines(m_firstLine, last, [&](uint32_t line, std::string_view text) {
            LayoutReader<FieldT>& reader = ReaderOf(readers, *file.LineDefinition(line));
            int32_t strike = 0;
            std::string_view type;
            if (reader.ReadsRaw(text)) {
                ++raw;
                reader.RawValues(text, std::max(reader.m_strike, reader.m_type) + 1);
                strike = NumberOf<int32_t>(reader.m_values[reader.m_strike]);
                type = reader.m_values[reader.m_type];
            } else {
                reader.m_record.ParseInPlace(text);
                strike = reader.m_record[reader.m_strike].AsLong(true);
                type = reader.m_record[reader.m_type].Text();
            }
            read.push_back(Found{TypeOf(type), strike});
        });
    } catch (const Common::ErrorException& error) {
        // A line before the end that cannot be read ends the risk arrays with its error.
        m_endError = std::make_unique<Common::ErrorException>(error);
    }
    m_allRaw = raw == read.size();
    std::vector<uint32_t> counts(m_types.size());
    for (const Found& array : read) {
        ++counts[array.m_type];
    }
    for (size_t type = 0; type < m_types.size(); ++type) {
        m_types[type].m_entries.reserve(counts[type]);
    }
    for (const Found& array : read) {
        m_types[array.m_type].m_entries.push_back(Entry{array.m_strike, m_count});
        ++m_count;
    }
}

uint64_t RiskArrayTable::TypeKey(std::string_view type)
{
    constexpr size_t Packed = 7;
    uint64_t key = static_cast<uint64_t>(type.size() <= Packed ? type.size() : 0xFF) << (8 * Packed);
    for (size_t i = 0; i < type.size() && i < Packed; ++i) {
        key |= static_cast<uint64_t>(static_cast<unsigned char>(type[i])) << (8 * i);
    }
    return key;
}

size_t RiskArrayTable::PlaceOfType(std::string_view type) const
{
    const uint64_t key = TypeKey(type);
    if (!m_typePlaces.empty()) {
        const auto [first, last] = m_typePlaces.equal_range(key);
        for (auto found = first; found != last; ++found) {
            if (type.size() <= 7 || m_types[found->second].m_name == type) {
                return found->second;
            }
        }
        return npos;
    }
    for (size_t i = 0; i < m_typeKeys.size(); ++i) {
        if (m_typeKeys[i] == key && (type.size() <= 7 || m_types[i].m_name == type)) {
            return i;
        }
    }
    return npos;
}

uint32_t RiskArrayTable::TypeOf(std::string_view type)
{
    const size_t place = PlaceOfType(type);
    if (place != npos) {
        return static_cast<uint32_t>(place);
    }
    TypeRun run;
    run.m_name = std::string(type);
    const uint32_t added = static_cast<uint32_t>(m_types.size());
    // The type is in once its key, its run and, among many types, its place are all in.
    m_typeKeys.push_back(TypeKey(type));
    try {
        m_types.push_back(std::move(run));
        try {
            if (!m_typePlaces.empty()) {
                m_typePlaces.emplace(m_typeKeys.back(), added);
            } else if (m_types.size() == ManyTypes) {
                m_typePlaces.reserve(2 * ManyTypes);
                for (uint32_t i = 0; i < m_types.size(); ++i) {
                    m_typePlaces.emplace(m_typeKeys[i], i);
                }
            }
        } catch (...) {
            m_types.pop_back();
            m_typePlaces.clear();  // the keys alone still find every type
            throw;
        }
    } catch (...) {
        m_typeKeys.pop_back();
        throw;
    }
    return added;
}

const RiskArrayTable::TypeRun* RiskArrayTable::FindType(std::string_view type) const
{
    const size_t place = PlaceOfType(type);
    return place == npos ? nullptr : &m_types[place];
}

void RiskArrayTable::TypeRun::Seal()
{
    m_entries.shrink_to_fit();
    m_count = static_cast<uint32_t>(m_entries.size());
    if (!m_entries.empty()) {
        m_first = m_entries.front().m_strike;
        m_last = m_entries.back().m_strike;
    }
    for (size_t i = 1; i < m_entries.size() && m_rising; ++i) {
        m_rising = Strike(i - 1) < Strike(i);
    }
    if (m_rising) {
        Fold();
        return;
    }
    for (uint32_t i = 0; i < m_entries.size(); ++i) {
        m_firstOfStrike.push_back(i);
        if (m_risers.empty() || Strike(i) > Strike(m_risers.back())) {
            m_risers.push_back(i);
        }
    }
    // By strike, the first record of a strike ahead of the later ones.
    std::stable_sort(m_firstOfStrike.begin(), m_firstOfStrike.end(),
                     [&](uint32_t a, uint32_t b) { return Strike(a) < Strike(b); });
    m_firstOfStrike.erase(std::unique(m_firstOfStrike.begin(), m_firstOfStrike.end(),
                                      [&](uint32_t a, uint32_t b) { return Strike(a) == Strike(b); }),
                          m_firstOfStrike.end());
    m_firstOfStrike.shrink_to_fit();
    m_risers.shrink_to_fit();
}

void RiskArrayTable::TypeRun::Fold()
{
    // Periods of up to MaxPeriod steps.
    constexpr size_t MaxPeriod = 8;
    const size_t count = m_entries.size();
    if (count < 2) {
        return;
    }
    // Both rise: the steps are positive and below 2^32.
    const auto step = [&](size_t i) {
        return Step{static_cast<uint32_t>(int64_t{m_entries[i + 1].m_strike} - m_entries[i].m_strike),
                    m_entries[i + 1].m_place - m_entries[i].m_place};
    };
    const auto same = [](const Step& a, const Step& b) { return a.m_strike == b.m_strike && a.m_place == b.m_place; };
    std::vector<Stretch> stretches;
    std::vector<Step> steps;
    const size_t flatBytes = count * sizeof(Entry);
    // From each first risk array, the period whose steps repeat the furthest (the shortest of
    // those that reach as far) makes a stretch; the step after it, which breaks the period, is
    // no part of any stretch.
    for (size_t begin = 0; begin < count;) {
        size_t bestPeriod = 1;
        size_t bestEnd = begin;  // the last risk array of the stretch
        for (size_t period = 1; period <= MaxPeriod && begin + period < count; ++period) {
            size_t end = begin + period;
            while (end + 1 < count && same(step(end), step(end - period))) {
                ++end;
            }
            if (end > bestEnd) {
                bestEnd = end;
                bestPeriod = period;
            }
        }
        stretches.push_back(Stretch{static_cast<uint32_t>(begin), m_entries[begin].m_strike, m_entries[begin].m_place,
                                    static_cast<uint32_t>(bestPeriod), static_cast<uint32_t>(steps.size())});
        steps.push_back(Step{0, 0});
        for (size_t i = 0; i < bestPeriod; ++i) {
            // A lone risk array at the end has no step: its period rises by nothing.
            const Step next = begin + i + 1 < count ? step(begin + i) : Step{0, 0};
            steps.push_back(Step{steps.back().m_strike + next.m_strike, steps.back().m_place + next.m_place});
        }
        if (stretches.size() * sizeof(Stretch) + steps.size() * sizeof(Step) >= flatBytes) {
            return;  // no smaller than the entries
        }
        begin = bestEnd + 1;
    }
    stretches.shrink_to_fit();
    steps.shrink_to_fit();
    m_stretches = std::move(stretches);
    m_steps = std::move(steps);
    std::vector<Entry>().swap(m_entries);
}

const RiskArrayTable::Stretch& RiskArrayTable::TypeRun::StretchOf(size_t i) const
{
    if (m_stretches.size() == 1) {
        return m_stretches.front();
    }
    // The last stretch that begins at or before i.
    const auto after = std::upper_bound(m_stretches.begin(), m_stretches.end(), i,
                                        [](size_t place, const Stretch& stretch) { return place < stretch.m_begin; });
    return *(after - 1);
}

size_t RiskArrayTable::TypeRun::Length(const Stretch& stretch) const
{
    const size_t next = static_cast<size_t>(&stretch - m_stretches.data()) + 1;
    return (next < m_stretches.size() ? m_stretches[next].m_begin : m_count) - stretch.m_begin;
}

size_t RiskArrayTable::TypeRun::LowerBound(int32_t strike) const
{
    const size_t count = m_count;
    if (count == 0 || m_first >= strike) {
        return 0;
    }
    if (m_last < strike) {
        return count;
    }
    if (!m_stretches.empty()) {
        // The last stretch that begins below the strike holds the answer, or the next one begins
        // with it.
        const auto after = std::lower_bound(m_stretches.begin(), m_stretches.end(), strike,
                                            [](const Stretch& stretch, int32_t wanted) { return stretch.m_first < wanted; });
        const Stretch& stretch = *(after - 1);
        const size_t length = Length(stretch);
        if (Strike(stretch.m_begin + length - 1) < strike) {
            return stretch.m_begin + length;
        }
        // Whole periods below the strike, then the steps of the next one; the stretch's last
        // strike is at least the strike, so it has a step and its period rises.
        const Step* const steps = m_steps.data() + stretch.m_stepsAt;
        const uint64_t rise = static_cast<uint64_t>(int64_t{strike} - stretch.m_first);
        const uint64_t periods = rise / steps[stretch.m_period].m_strike;
        const uint64_t rest = rise - periods * steps[stretch.m_period].m_strike;
        size_t step = 0;
        while (steps[step].m_strike < rest) {
            ++step;
        }
        return stretch.m_begin + static_cast<size_t>(periods) * stretch.m_period + step;
    }
    const Entry* const entries = m_entries.data();
    // The answer lies in (below, above]: the strike at below is lower, the one at above is not.
    // The strikes of an expiry are mostly evenly spaced, so a guess by the strike's share of the
    // span between the two finds it in a look or two, where halving takes a look per halving, each
    // in another cache line of a large table. A guess and its neighbour are looked at together;
    // a few guesses that do not end the search leave the rest to halving.
    size_t below = 0;
    size_t above = count - 1;
    for (int guesses = 0; guesses < 3 && above - below > 1; ++guesses) {
        // Both differences are below 2^32, so their product fits in 64 bits.
        const int64_t low = below == 0 ? m_first : entries[below].m_strike;
        const int64_t high = above == count - 1 ? m_last : entries[above].m_strike;
        const uint64_t span = static_cast<uint64_t>(high - low);
        const uint64_t rise = static_cast<uint64_t>(strike - low);
        size_t guess = below + static_cast<size_t>((rise * (above - below) + span - 1) / span);
        guess = std::min(std::max(guess, below + 1), above - 1);
        if (entries[guess].m_strike < strike) {
            below = guess;
            if (entries[guess + 1].m_strike >= strike) {
                above = guess + 1;
            }
        } else {
            above = guess;
            if (entries[guess - 1].m_strike < strike) {
                below = guess - 1;
            }
        }
    }
    return static_cast<size_t>(std::lower_bound(entries + below + 1, entries + above, strike,
                                                [](const Entry& entry, int32_t wanted) {
                                                    return entry.m_strike < wanted;
                                                }) -
                               entries);
}

size_t RiskArrayTable::TypeRun::FirstOf(int32_t strike) const
{
    if (m_rising) {
        const size_t found = LowerBound(strike);
        return found != m_count && Strike(found) == strike ? found : npos;
    }
    const auto found = std::lower_bound(m_firstOfStrike.begin(), m_firstOfStrike.end(), strike,
                                        [&](uint32_t place, int32_t wanted) { return Strike(place) < wanted; });
    return found != m_firstOfStrike.end() && Strike(*found) == strike ? *found : npos;
}

size_t RiskArrayTable::TypeRun::FirstAtLeast(int32_t strike) const
{
    if (m_rising) {
        const size_t found = LowerBound(strike);
        return found != m_count ? found : npos;
    }
    // The first record of at least the strike is the first whose strike tops all before it.
    const auto found = std::lower_bound(m_risers.begin(), m_risers.end(), strike,
                                        [&](uint32_t place, int32_t wanted) { return Strike(place) < wanted; });
    return found != m_risers.end() ? *found : npos;
}

RiskArrayTable::Row* RiskArrayTable::Row::Make(double* room, uint32_t type, size_t lossCount)
{
    static_assert(sizeof(Row) == Words * sizeof(double) && alignof(Row) <= alignof(double));
    static_assert(sizeof(ExtensionValues) == ExtensionWords * sizeof(double) &&
                  alignof(ExtensionValues) <= alignof(double));
    Row* const row = new (room) Row;
    if (WordsFor(type, lossCount) == Words) {
        row->m_type = static_cast<uint16_t>(type);
        row->m_lossCount = static_cast<uint16_t>(lossCount);
    } else {
        row->m_type = Wide;
        row->m_lossCount = Wide;
        new (room + Words) ExtensionValues{static_cast<uint64_t>(lossCount), type};
    }
    return row;
}

uint32_t RiskArrayTable::RowPlaces::Find(uint32_t line) const
{
    if (m_slots.empty()) {
        return 0;
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t i = Hash(line) & mask; m_slots[i].m_line != 0; i = (i + 1) & mask) {
        if (m_slots[i].m_line == line + 1) {
            return m_slots[i].m_row;
        }
    }
    return 0;
}

void RiskArrayTable::RowPlaces::Reserve()
{
    if (4 * (m_count + 1) <= 3 * m_slots.size()) {
        return;
    }
    std::vector<Slot> slots(m_slots.empty() ? 8 : 2 * m_slots.size());
    for (const Slot& slot : m_slots) {
        if (slot.m_line != 0) {
            Place(slots, slot);
        }
    }
    m_slots.swap(slots);
}

void RiskArrayTable::RowPlaces::Add(uint32_t line, uint32_t row)
{
    Place(m_slots, Slot{line + 1, row});
    ++m_count;
}

void RiskArrayTable::RowPlaces::Place(std::vector<Slot>& slots, const Slot& slot)
{
    const size_t mask = slots.size() - 1;
    size_t i = Hash(slot.m_line - 1) & mask;
    while (slots[i].m_line != 0) {
        i = (i + 1) & mask;
    }
    slots[i] = slot;
}

void RiskArrayTable::ThrowEnd() const
{
    if (m_endError) {
        throw *m_endError;
    }
}

RiskArrayMatch RiskArrayTable::Match(uint32_t place, int32_t strike, bool exact) const
{
    return RiskArrayMatch{true, exact, m_firstLine + place, strike};
}

RiskArrayMatch RiskArrayTable::Find(int32_t strikePrice, std::string_view contractType, bool allowNearestStrike) const
{
    const TypeRun* run = FindType(contractType);
    if (!allowNearestStrike) {
        // The scan stops at the first record of the strike and type, else reads every line.
        const size_t found = run == nullptr ? npos : run->FirstOf(strikePrice);
        if (found == npos) {
            ThrowEnd();
            return RiskArrayMatch{};
        }
        return Match(run->Place(found), strikePrice, true);
    }
    // The scan stops at the first record of the type with at least the strike: the strike itself,
    // or the higher candidate, with the record of the type before it as the lower one.
    const size_t higher = run == nullptr ? npos : run->FirstAtLeast(strikePrice);
    if (higher != npos && run->Strike(higher) == strikePrice) {
        return Match(run->Place(higher), strikePrice, true);
    }
    if (higher == npos) {
        ThrowEnd();
    }
    const size_t lowerEnd = higher == npos ? (run == nullptr ? 0 : run->m_count) : higher;
    RiskArrayMatch lower;
    if (lowerEnd > 0) {
        lower = Match(run->Place(lowerEnd - 1), run->Strike(lowerEnd - 1), false);
    }
    if (higher == npos) {
        return lower;
    }
    const RiskArrayMatch above = Match(run->Place(higher), run->Strike(higher), false);
    if (lower.m_found) {
        const int64_t below = int64_t(strikePrice) - lower.m_strikePrice;
        const int64_t over = int64_t(above.m_strikePrice) - strikePrice;
        return below < over ? lower : above;
    }
    return above;
}

template <typename FieldT>
const RiskArrayTable::Row& RiskArrayTable::Read(RiskParameterDatafile<FieldT>& file, uint32_t line)
{
    const uint32_t place = line - m_firstLine;
    if (const uint32_t known = m_rows.Find(place)) {
        return *std::launder(reinterpret_cast<const Row*>(m_readers->At(known)));
    }
    m_rows.Reserve();
    // The room taken for the row and its losses, given back if the read fails.
    Row* made = nullptr;
    size_t taken = 0;
    uint32_t madeAt = 0;
    const auto take = [&](uint32_t type, size_t losses) {
        const size_t words = Row::WordsFor(type, losses);
        taken = words + losses;
        double* const room = m_readers->Take(taken, madeAt);
        made = Row::Make(room, type, losses);
        return room + words;
    };
    try {
        file.ReadLines(line, line, [&](uint32_t, std::string_view text) {
            LayoutReader<FieldT>& reader = ReaderOf(m_readers->Of<FieldT>().m_readers, *file.LineDefinition(line));
            Record<FieldT>& record = reader.m_record;
            // A fixed-width line kept in memory is as the build found it: the check need not be
            // made again.
            const bool raw = reader.m_rowsByPlace &&
                             ((LayoutReader<FieldT>::Fixed && m_allRaw && file.LinesKept()) || reader.ReadsRaw(text));
            if (!raw) {
                record.ParseInPlace(text);
            }
            if (!reader.m_rowsByPlace) {
                const RiskArrayValues values = ReadRiskArray(record);
                const uint32_t type = TypeOf(values.m_contractType);
                std::copy(values.m_lossValues.begin(), values.m_lossValues.end(),
                          take(type, values.m_lossValues.size()));
                made->m_strikePrice = values.m_strikePrice;
                made->m_lotSize = values.m_lotSize;
                made->m_settlementPrice = values.m_settlementPrice;
                made->m_compositeDelta = values.m_compositeDelta;
                return;
            }
            // As ReadRiskArray reads them. Reading a field by place can neither fail nor log, so the
            // scenario count, which can, is asked first.
            const uint64_t scenarios = Common::Single<Common::Scenarios>::Instance().Count(true);
            if (scenarios > record.FieldCount() - reader.m_firstLoss) {
                // Fewer loss values than scenarios: the error of the first one missing.
                static_cast<void>(record[record.FieldCount()]);
            }
            const size_t lossEnd = reader.m_firstLoss + static_cast<size_t>(scenarios);
            std::string_view* const values = reader.m_values.data();
            const size_t valuesEnd = std::max(reader.m_valuesEnd, lossEnd);
            if (raw) {
                reader.RawValues(text, valuesEnd);
            } else {
                record.Values(values, valuesEnd);
            }
            const uint32_t type = TypeOf(values[reader.m_type]);
            double* const losses = take(type, static_cast<size_t>(scenarios));
            made->m_strikePrice = NumberOf<int32_t>(values[reader.m_strike]);
            made->m_lotSize = NumberOf<double>(values[reader.m_lotSize]);
            made->m_settlementPrice = NumberOf<int64_t>(values[reader.m_settlement]);
            made->m_compositeDelta = NumberOf<double>(values[reader.m_compositeDelta]);
            for (size_t n = 0; n < scenarios; ++n) {
                losses[n] = NumberOf<double>(values[reader.m_firstLoss + n]) * made->m_lotSize;
            }
        });
    } catch (...) {
        if (made != nullptr) {
            m_readers->GiveBack(taken);
        }
        throw;
    }
    if (made == nullptr) {
        // No line was handed on: a row of zeros, as before any field is read.
        take(0, 0);
    }
    m_rows.Add(place, madeAt);
    return *made;
}

size_t RiskArrayTable::Bytes() const
{
    size_t bytes = sizeof *this + m_rows.Bytes() + m_typeKeys.capacity() * sizeof(uint64_t) +
                   m_typePlaces.bucket_count() * sizeof(void*) +
                   m_typePlaces.size() * (sizeof(std::pair<const uint64_t, uint32_t>) + 2 * sizeof(void*));
    for (const TypeRun& run : m_types) {
        bytes += sizeof run + run.m_name.capacity() + run.m_entries.capacity() * sizeof(Entry) +
                 run.m_stretches.capacity() * sizeof(Stretch) + run.m_steps.capacity() * sizeof(Step) +
                 (run.m_firstOfStrike.capacity() + run.m_risers.capacity()) * sizeof(uint32_t);
    }
    return bytes;
}

template RiskArrayTable::RiskArrayTable(RiskParameterDatafile<FixedField>&, uint32_t, std::shared_ptr<RiskArrayReaders>);
template RiskArrayTable::RiskArrayTable(RiskParameterDatafile<DelimitedField>&, uint32_t,
                                        std::shared_ptr<RiskArrayReaders>);
template const RiskArrayTable::Row& RiskArrayTable::Read(RiskParameterDatafile<FixedField>&, uint32_t);
template const RiskArrayTable::Row& RiskArrayTable::Read(RiskParameterDatafile<DelimitedField>&, uint32_t);

} // namespace Tolvarin::Params
