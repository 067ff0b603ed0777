// The reading of risk array lines by the tables of an expiry's risk arrays (riskArrayTable.cpp):
// the fields a table needs, at places resolved once per layout, taken from the line as it stands
// where that gives what the record's parse gives, and from the parse everywhere else.
#ifndef TOLVARIN_PARAMS_RISKARRAYLINEREADER_H
#define TOLVARIN_PARAMS_RISKARRAYLINEREADER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/errorException.h"
#include "common/field.h"
#include "common/helpers.h"
#include "common/record.h"

namespace Tolvarin::Params::RiskArrayLines {

// The bits of a delimited line of up to MaxSize bytes, one per byte (bit i of word i / 64 for byte
// i): its delimiters, its double quotes, and whether it holds a carriage return or line feed.
struct DelimitedLineBits {
    static constexpr size_t Words = 4;
    static constexpr size_t MaxSize = 64 * Words;
    uint64_t m_delimiters[Words] = {};
    uint64_t m_quotes[Words] = {};
    bool m_breaks = false;

    bool Delimiter(size_t at) const { return (m_delimiters[at / 64] >> (at % 64) & 1) != 0; }
    // Whether a delimiter lies in [begin, end).
    bool DelimiterIn(size_t begin, size_t end) const
    {
        for (size_t word = begin / 64; word * 64 < end; ++word) {
            uint64_t bits = m_delimiters[word];
            if (word == begin / 64) {
                bits &= ~uint64_t{0} << (begin % 64);
            }
            if (word == (end - 1) / 64 && end % 64 != 0) {
                bits &= (uint64_t{1} << (end % 64)) - 1;
            }
            if (bits != 0) {
                return true;
            }
        }
        return false;
    }

    // Finds the bits of the line (at most MaxSize bytes) 16 bytes at a time; false without SSE2.
    bool Find(std::string_view line, char delimiter)
    {
#if defined(__SSE2__)
        const size_t size = line.size();
        const __m128i delimiter16 = _mm_set1_epi8(delimiter);
        const __m128i quote16 = _mm_set1_epi8('"');
        const __m128i return16 = _mm_set1_epi8('\r');
        const __m128i feed16 = _mm_set1_epi8('\n');
        std::fill(std::begin(m_delimiters), std::end(m_delimiters), 0);
        std::fill(std::begin(m_quotes), std::end(m_quotes), 0);
        unsigned breaks = 0;
        for (size_t at = 0; at < size; at += 16) {
            __m128i chunk;
            unsigned inside = 0xFFFFu;
            if (at + 16 <= size) {
                chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
            } else {
                char rest[16] = {};
                std::memcpy(rest, line.data() + at, size - at);
                chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest));
                inside = (1u << (size - at)) - 1;
            }
            const auto bits = [&](__m128i equal) {
                return static_cast<unsigned>(_mm_movemask_epi8(equal)) & inside;
            };
            m_delimiters[at / 64] |= uint64_t{bits(_mm_cmpeq_epi8(chunk, delimiter16))} << (at % 64);
            m_quotes[at / 64] |= uint64_t{bits(_mm_cmpeq_epi8(chunk, quote16))} << (at % 64);
            breaks |= bits(_mm_or_si128(_mm_cmpeq_epi8(chunk, return16), _mm_cmpeq_epi8(chunk, feed16)));
        }
        m_breaks = breaks != 0;
        return true;
#else
        static_cast<void>(line);
        static_cast<void>(delimiter);
        return false;
#endif
    }

    // Whether the record's parse reads each value of the line as it stands between its delimiters:
    // no carriage return or line feed, and every double quote one of a pair that encloses a whole
    // value of at least one character holding no delimiter (so no quote is doubled or left open).
    bool Plain(size_t size) const
    {
        if (m_breaks) {
            return false;
        }
        size_t open = 0;
        bool opened = false;
        for (size_t word = 0; word < Words; ++word) {
            for (uint64_t bits = m_quotes[word]; bits != 0; bits &= bits - 1) {
                const size_t at = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                if (!opened) {
                    if (at > 0 && !Delimiter(at - 1)) {
                        return false;
                    }
                    open = at;
                    opened = true;
                    continue;
                }
                if (at == open + 1 || (at + 1 < size && !Delimiter(at + 1)) || DelimiterIn(open + 1, at)) {
                    return false;
                }
                opened = false;
            }
        }
        return !opened;
    }

    // For a Plain line: the values of its first count fields into out, each trimmed of its spaces
    // and of the quotes that enclose it; a field past the end of the line is empty.
    void Values(std::string_view line, std::string_view* out, size_t count) const
    {
        const char* const text = line.data();
        const auto value = [&](size_t start, size_t end) {
            const char* begin = text + start;
            const char* stop = text + end;
            if (begin < stop && *begin == '"') {
                ++begin;
                --stop;
            }
            FileHandling::FieldText::TrimSpaces(begin, stop);
            return std::string_view(begin, static_cast<size_t>(stop - begin));
        };
        size_t made = 0;
        size_t start = 0;
        for (size_t word = 0; word < Words && made < count; ++word) {
            for (uint64_t bits = m_delimiters[word]; bits != 0 && made < count; bits &= bits - 1) {
                const size_t end = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                out[made++] = value(start, end);
                start = end + 1;
            }
        }
        if (made < count && start < line.size()) {
            out[made++] = value(start, line.size());
        }
        for (; made < count; ++made) {
            out[made] = std::string_view();
        }
    }
};

// A record of one risk array layout with the places of the fields that the search and the rows
// read, resolved once for the layout; the record is parsed again for each line that cannot be read
// as it stands. The search needs the strike and the type; a row reads its fields by place as
// ReadRiskArray reads them by name, in the same order, and a layout that lacks one of them is read
// by ReadRiskArray itself, which raises that error where it stands.
template <typename FieldT>
struct LayoutReader {
    static constexpr bool Fixed = std::is_same_v<FieldT, FileHandling::FixedField>;

    const FileHandling::Record<FieldT>* m_definition = nullptr;
    FileHandling::Record<FieldT> m_record;
    size_t m_strike = 0;
    size_t m_type = 0;
    bool m_rowsByPlace = false;
    size_t m_lotSize = 0;
    size_t m_settlement = 0;
    size_t m_compositeDelta = 0;
    size_t m_firstLoss = 0;
    // One past the last of the fields a row reads besides its losses.
    size_t m_valuesEnd = 0;
    // Room for the values of a line, split once for all the fields a row reads.
    std::vector<std::string_view> m_values;
    // Fixed-width layouts: where each field starts, and where the last one ends.
    std::vector<size_t> m_starts;
    // Delimited layouts: the bits of the line that ReadsRaw looked at last.
    DelimitedLineBits m_bits;

    explicit LayoutReader(const FileHandling::Record<FieldT>& definition)
        : m_definition(&definition), m_record(definition), m_strike(definition.FieldIndex("StrikePrice")),
          m_type(definition.FieldIndex("ContractType")), m_values(definition.FieldCount())
    {
        if constexpr (Fixed) {
            size_t start = 0;
            for (size_t i = 0; i < definition.FieldCount(); ++i) {
                m_starts.push_back(start);
                start += static_cast<size_t>(std::max(definition.Definition(i).Width(), 0));
            }
            m_starts.push_back(start);
        }
        try {
            m_lotSize = definition.FieldIndex("LotSize");
            m_settlement = definition.FieldIndex("SettlementPrice");
            m_compositeDelta = definition.FieldIndex("CompositeDelta");
            m_firstLoss = definition.FieldIndex("LossValue1");
            m_rowsByPlace = true;
            m_valuesEnd = std::max({m_strike, m_type, m_lotSize, m_settlement, m_compositeDelta}) + 1;
        } catch (const Common::ErrorException&) {
            m_rowsByPlace = false;
        }
    }

    // Whether the line's values can be read from its characters as they stand, which a parse
    // cannot fail on: a fixed-width line that holds no carriage return; a delimited line of up to
    // DelimitedLineBits::MaxSize bytes that is Plain.
    bool ReadsRaw(std::string_view line)
    {
        if constexpr (Fixed) {
            return std::memchr(line.data(), '\r', line.size()) == nullptr;
        } else {
            return line.size() <= DelimitedLineBits::MaxSize &&
                   m_bits.Find(line, FileHandling::DelimitedField::Delimiter()) && m_bits.Plain(line.size());
        }
    }

    // For the line that ReadsRaw last: the values of the first count fields into m_values, read as
    // the same numbers and type as the record's values. Fixed-width: each number's its field's
    // characters as they stand, which read as the same number as the field's value trimmed of its
    // spaces (an empty value and one of spaces alone both read as 0); the contract type's trimmed.
    // Delimited: the values as the parse gives them.
    void RawValues(std::string_view line, size_t count)
    {
        if constexpr (Fixed) {
            const size_t size = line.size();
            for (size_t i = 0; i < count; ++i) {
                const size_t start = m_starts[i];
                m_values[i] =
                    start < size ? line.substr(start, std::min(m_starts[i + 1], size) - start) : std::string_view();
            }
            if (m_type < count) {
                const char* begin = m_values[m_type].data();
                const char* end = begin + m_values[m_type].size();
                FileHandling::FieldText::TrimSpaces(begin, end);
                m_values[m_type] = std::string_view(begin, static_cast<size_t>(end - begin));
            }
        } else {
            m_bits.Values(line, m_values.data(), count);
        }
    }
};

template <typename FieldT>
using LayoutReaders = std::vector<std::unique_ptr<LayoutReader<FieldT>>>;

// The reader of a line's layout among those met so far (a file that changes format versions
// between its expiries has one risk array layout per version).
template <typename FieldT>
LayoutReader<FieldT>& ReaderOf(LayoutReaders<FieldT>& readers, const FileHandling::Record<FieldT>& definition)
{
    for (auto& reader : readers) {
        if (reader->m_definition == &definition) {
            return *reader;
        }
    }
    readers.push_back(std::make_unique<LayoutReader<FieldT>>(definition));
    return *readers.back();
}

// A field's value read as FieldRef reads it when an empty value is allowed.
template <typename T>
T NumberOf(std::string_view value)
{
    return value.empty() ? T{} : Common::ParseNumber<T>(value.data(), value.data() + value.size());
}

} // namespace Tolvarin::Params::RiskArrayLines

#endif
