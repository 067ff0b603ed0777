// Fields: one named value of a record line, fixed-width or delimited.
//
// A record definition (common/record.h) is a list of fields in line order. A field parses itself
// out of a line from a running position; its name lives in a process-wide registry and the field
// carries only the name's id. The typed readers are shared by the stand-alone fields and by the
// fields of parsed records (FieldRef).
#ifndef TOLVARIN_COMMON_FIELD_H
#define TOLVARIN_COMMON_FIELD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define ZEQ_FIELD_INLINE inline __attribute__((always_inline))
#define ZEQ_FIELD_INLINE_LAMBDA __attribute__((always_inline))
#else
#define ZEQ_FIELD_INLINE inline
#define ZEQ_FIELD_INLINE_LAMBDA
#endif

namespace Tolvarin::FileHandling {

class Field;

// A read-only view of one field value with the typed readers. It refers to text owned by a Field or
// by a parsed record and is valid as long as that owner is unchanged.
class FieldRef {
public:
    FieldRef(std::string_view value, const Field& field) : m_value(value), m_field(&field) {}

    // The field's name, from the registry.
    std::string Name() const;

    // The value; an empty value with allowEmpty false raises error 12 naming the field.
    std::string Value(bool allowEmpty) const;

    // The value read as a number: leading white space is skipped, the longest prefix that forms a
    // number is read and the rest ignored ("12x" is 12, "1.5e2" is 150 as a double and 1 as an
    // integer); an empty text, a text that does not begin with a number, and a number outside the
    // type's range give 0. An empty value with allowEmpty false raises error 12 naming the field.
    double AsDouble(bool allowEmpty) const;
    int32_t AsLong(bool allowEmpty) const;
    uint64_t AsUInt64(bool allowEmpty) const;
    uint16_t AsUShort(bool allowEmpty) const;
    int64_t AsInt64(bool allowEmpty) const;

    std::string GetDefaultValue() const;

    // The value without a copy (no emptiness check).
    std::string_view Text() const { return m_value; }

private:
    template <typename T>
    T Read(bool allowEmpty) const;
    void CheckNotEmpty(bool allowEmpty) const;

    std::string_view m_value;
    const Field* m_field;
};

// One field of a record layout: name id, value of the line parsed last, default value (the record
// code on the field that identifies the record). A small value object with member-wise copy.
class Field {
public:
    Field(const std::string& name, const std::string& defaultValue);
    virtual ~Field();
    Field(const Field&) = default;
    Field& operator=(const Field&) = default;

    // Reads the field's value from the line at the position; returns the position after it.
    virtual size_t Parse(std::string_view line, size_t position) = 0;

    // The id of a name in the process-wide registry; a new name gets the next id (1, 2, ...).
    static int32_t FieldId(const std::string& name);
    // The name of a registered id; an unknown id raises error 10.
    static std::string FieldName(int32_t id);

    std::string Name() const { return FieldName(m_id); }
    int32_t Id() const { return m_id; }

    // The value; an empty value with allowEmpty false raises error 12 naming the field.
    const std::string& Value(bool allowEmpty) const;
    double AsDouble(bool allowEmpty) const { return Ref().AsDouble(allowEmpty); }
    int32_t AsLong(bool allowEmpty) const { return Ref().AsLong(allowEmpty); }
    uint64_t AsUInt64(bool allowEmpty) const { return Ref().AsUInt64(allowEmpty); }
    uint16_t AsUShort(bool allowEmpty) const { return Ref().AsUShort(allowEmpty); }
    int64_t AsInt64(bool allowEmpty) const { return Ref().AsInt64(allowEmpty); }

    std::string GetDefaultValue() const { return m_defaultValue; }
    const std::string& DefaultValue() const { return m_defaultValue; }

protected:
    FieldRef Ref() const { return FieldRef(m_value, *this); }

    std::string m_value;
    int32_t m_id;
    std::string m_defaultValue;
};

namespace FieldText {

// The room a value copy may write past the value's end (records keep it free).
const size_t kCopySlack = 16;

// Copies a short text without a library call: values are a few characters long. Bytes up to
// kCopySlack past the value may be written; they are read only from below limit, the end of the
// line that holds the text.
inline void Copy(char* out, const char* from, size_t size, const char* limit)
{
    // Common case: one or two words, as many bytes whatever the value's length, so no branch
    // depends on it.
    if (size <= 16 && limit - from >= 16) {
        std::memcpy(out, from, 8);
        std::memcpy(out + 8, from + 8, 8);
        return;
    }
    if (size >= 8) {
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::memcpy(out + i, from + i, 8);
        }
        if (i < size) {
            std::memcpy(out + size - 8, from + size - 8, 8);  // the last 8, overlapping
        }
    } else if (size >= 4) {
        uint32_t head;
        uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + size - 4, &tail, 4);
    } else {
        for (size_t i = 0; i < size; ++i) {
            out[i] = from[i];
        }
    }
}

// Word-at-a-time byte tests (little-endian): a value's bytes are tested eight at once, so that the
// varying number of padding spaces of right-aligned numbers costs no mispredicted branches.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZEQ_FIELD_WORDS 1
const uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
const uint64_t kHigh = 0x8080808080808080ULL;
const uint64_t kOnes = 0x0101010101010101ULL;

inline uint64_t Load8(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

inline uint32_t Load4(const char* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// The high bit of every byte of x that is not zero (exact, no carries between bytes).
inline uint64_t NonZeroBytes(uint64_t x)
{
    return (((x & kLow7) + kLow7) | x) & kHigh;
}

// The bytes [0, size) of p, size 1 to 8, in the low bytes of a word (the rest zero), read within
// the bytes.
inline uint64_t LoadUpTo8(const char* p, size_t size)
{
    if (size == 8) {
        return Load8(p);
    }
    if (size >= 4) {
        return static_cast<uint64_t>(Load4(p)) | static_cast<uint64_t>(Load4(p + size - 4)) << (8 * (size - 4));
    }
    uint64_t word = static_cast<unsigned char>(p[0]);
    if (size > 1) {
        word |= static_cast<uint64_t>(static_cast<unsigned char>(p[1])) << 8;
    }
    if (size > 2) {
        word |= static_cast<uint64_t>(static_cast<unsigned char>(p[2])) << 16;
    }
    return word;
}
#endif

// Narrows [begin, end) to its text without leading and trailing spaces.
inline void TrimSpaces(const char*& begin, const char*& end)
{
    const size_t size = static_cast<size_t>(end - begin);
    if (size == 0 || (*begin != ' ' && end[-1] != ' ')) {
        return;  // most delimited values
    }
#ifdef ZEQ_FIELD_WORDS
    const uint64_t spaces = kOnes * ' ';
    if (size >= 1 && size <= 8) {
        const uint64_t mask = size == 8 ? ~0ULL : (1ULL << (8 * size)) - 1;
        const uint64_t text = NonZeroBytes(LoadUpTo8(begin, size) ^ spaces) & mask;
        if (text == 0) {
            begin = end;
            return;
        }
        const char* start = begin;
        begin = start + __builtin_ctzll(text) / 8;
        end = start + (63 - __builtin_clzll(text)) / 8 + 1;
        return;
    }
    if (size > 8 && size <= 16) {
        const uint64_t head = NonZeroBytes(Load8(begin) ^ spaces);
        const uint64_t tail = NonZeroBytes(Load8(end - 8) ^ spaces);
        if (head == 0 && tail == 0) {
            begin = end;
            return;
        }
        const char* start = begin;
        begin = head != 0 ? start + __builtin_ctzll(head) / 8 : end - 8 + __builtin_ctzll(tail) / 8;
        end = tail != 0 ? end - 8 + (63 - __builtin_clzll(tail)) / 8 + 1 : start + (63 - __builtin_clzll(head)) / 8 + 1;
        return;
    }
#endif
    while (begin < end && *begin == ' ') {
        ++begin;
    }
    while (end > begin && end[-1] == ' ') {
        --end;
    }
}

// The first byte of [p, end) equal to the byte; end when there is none.
inline const char* FindByte(const char* p, const char* end, char byte)
{
#ifdef ZEQ_FIELD_WORDS
    const uint64_t bytes = kOnes * static_cast<unsigned char>(byte);
    while (end - p >= 8) {
        const uint64_t found = NonZeroBytes(Load8(p) ^ bytes) ^ kHigh;
        if (found != 0) {
            return p + __builtin_ctzll(found) / 8;
        }
        p += 8;
    }
#endif
    while (p < end && *p != byte) {
        ++p;
    }
    return p;
}

// The offsets of the bytes of [p, p + size) equal to the byte, in order, into offsets, until
// enough of them are found (there may be more): the number written. offsets has room for
// size + kOffsetSlack entries, of which those past the number returned hold nothing of use.
// With Simple, every byte is looked at, and kNotSimple returned for bytes that hold a double
// quote, a carriage return or a line feed.
constexpr size_t kOffsetSlack = 4;
constexpr size_t kNotSimple = ~size_t{0};
template <bool Simple>
inline size_t FindEach(const char* p, size_t size, char byte, uint16_t* offsets, size_t enough)
{
    size_t found = 0;
#if defined(__SSE2__)
    // 16 bytes at a time, the first few offsets of each 16 written whether found or not (so that
    // the usual few cost no branch); a rest of fewer is read as the last 16 bytes, those seen
    // before left out, or copied out when there are fewer than 16 in all.
    const __m128i bytes16 = _mm_set1_epi8(byte);
    const __m128i quote16 = _mm_set1_epi8('"');
    const __m128i return16 = _mm_set1_epi8('\r');
    const __m128i feed16 = _mm_set1_epi8('\n');
    unsigned specials = 0;
    const auto take = [&](__m128i chunk, unsigned keep, size_t base) ZEQ_FIELD_INLINE_LAMBDA {
        if (Simple) {
            specials |= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote16), _mm_cmpeq_epi8(chunk, return16)),
                            _mm_cmpeq_epi8(chunk, feed16)))) &
                        keep;
        }
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, bytes16))) & keep;
        uint16_t* const to = offsets + found;
        size_t count = 0;
        for (size_t i = 0; i < kOffsetSlack; ++i) {
            to[i] = static_cast<uint16_t>(base + static_cast<size_t>(__builtin_ctz(mask | 0x10000u)));
            count += mask != 0 ? 1 : 0;
            mask &= mask - 1;
        }
        for (; mask != 0; mask &= mask - 1) {
            to[count++] = static_cast<uint16_t>(base + static_cast<size_t>(__builtin_ctz(mask)));
        }
        found += count;
    };
    size_t at = 0;
    for (; at + 16 <= size && (Simple || found < enough); at += 16) {
        take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), 0xFFFFu, at);
    }
    if (at < size && (Simple || found < enough)) {
        if (size >= 16) {
            const unsigned seen = static_cast<unsigned>(16 - (size - at));
            take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16)), 0xFFFFu >> seen << seen, size - 16);
        } else {
            char rest[16] = {};
            std::memcpy(rest, p, size);
            take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rest)), (1u << size) - 1, 0);
        }
    }
    if (Simple && specials != 0) {
        return kNotSimple;
    }
#else
    for (size_t at = 0; at < size && (Simple || found < enough); ++at) {
        if (Simple && (p[at] == '"' || p[at] == '\r' || p[at] == '\n')) {
            return kNotSimple;
        }
        if (p[at] == byte) {
            offsets[found++] = static_cast<uint16_t>(at);
        }
    }
#endif
    return found;
}

#if defined(__SSE2__)
// A line of up to 64 bytes looked at in one pass, one bit per byte (bit i for byte i): the bytes
// equal to the delimiter, the double quotes, carriage returns and line feeds, and the spaces.
struct ShortLineBits {
    static constexpr size_t kMaxSize = 64;
    uint64_t delimiters = 0;
    uint64_t specials = 0;
    uint64_t spaces = 0;
};

// The bits of [p, p + size), size at most ShortLineBits::kMaxSize, read within the bytes.
ZEQ_FIELD_INLINE ShortLineBits FindShortLineBits(const char* p, size_t size, char byte)
{
    const __m128i bytes16 = _mm_set1_epi8(byte);
    const __m128i quote16 = _mm_set1_epi8('"');
    const __m128i return16 = _mm_set1_epi8('\r');
    const __m128i feed16 = _mm_set1_epi8('\n');
    const __m128i space16 = _mm_set1_epi8(' ');
    ShortLineBits bits;
    // Bytes looked at twice (the last 16 of a line overlap the 16 before) set the same bits.
    const auto take = [&](__m128i chunk, size_t base) ZEQ_FIELD_INLINE_LAMBDA {
        const auto mask = [&](__m128i equal) ZEQ_FIELD_INLINE_LAMBDA {
            return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(equal))) << base;
        };
        bits.delimiters |= mask(_mm_cmpeq_epi8(chunk, bytes16));
        bits.specials |= mask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote16), _mm_cmpeq_epi8(chunk, return16)),
                                           _mm_cmpeq_epi8(chunk, feed16)));
        bits.spaces |= mask(_mm_cmpeq_epi8(chunk, space16));
    };
    if (size >= 16) {
        size_t at = 0;
        for (; at + 16 <= size; at += 16) {
            take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), at);
        }
        if (at < size) {
            take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16)), size - 16);
        }
    } else {
        char rest[16] = {};
        std::memcpy(rest, p, size);
        take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rest)), 0);
        const uint64_t inside = (uint64_t{1} << size) - 1;
        bits.delimiters &= inside;
        bits.specials &= inside;
        bits.spaces &= inside;
    }
    return bits;
}
#endif

// The first byte of [p, end) that is a double quote, a carriage return or a line feed; end when
// there is none.
inline const char* FindQuoteOrBreak(const char* p, const char* end)
{
#if defined(__SSE2__)
    // 16 bytes at a time; a rest of fewer is read as the last 16 bytes, those before p left out.
    const __m128i quote16 = _mm_set1_epi8('"');
    const __m128i return16 = _mm_set1_epi8('\r');
    const __m128i feed16 = _mm_set1_epi8('\n');
    const auto matches = [&](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote16), _mm_cmpeq_epi8(bytes, return16)), _mm_cmpeq_epi8(bytes, feed16))));
    };
    const char* const lineStart = p;
    while (end - p >= 16) {
        const unsigned mask = matches(p);
        if (mask != 0) {
            return p + __builtin_ctz(mask);
        }
        p += 16;
    }
    if (p < end && end - lineStart >= 16) {
        const char* const last = end - 16;
        const unsigned mask = matches(last) >> (p - last);
        return mask != 0 ? p + __builtin_ctz(mask) : end;
    }
#endif
#ifdef ZEQ_FIELD_WORDS
    const uint64_t quotes = kOnes * '"';
    const uint64_t returns = kOnes * '\r';
    const uint64_t feeds = kOnes * '\n';
    while (end - p >= 8) {
        const uint64_t word = Load8(p);
        const uint64_t found =
            (NonZeroBytes(word ^ quotes) & NonZeroBytes(word ^ returns) & NonZeroBytes(word ^ feeds)) ^ kHigh;
        if (found != 0) {
            return p + __builtin_ctzll(found) / 8;
        }
        p += 8;
    }
#endif
    while (p < end && *p != '"' && *p != '\r' && *p != '\n') {
        ++p;
    }
    return p;
}

// The first byte of [p, end) that is the delimiter, a double quote, a carriage return or a line
// feed; end when there is none.
inline const char* FindSpecial(const char* p, const char* end, char delimiter)
{
#ifdef ZEQ_FIELD_WORDS
    const uint64_t delimiters = kOnes * static_cast<unsigned char>(delimiter);
    const uint64_t quotes = kOnes * '"';
    const uint64_t returns = kOnes * '\r';
    const uint64_t feeds = kOnes * '\n';
    while (end - p >= 8) {
        const uint64_t word = Load8(p);
        // A byte is special when one of the four differences is zero.
        const uint64_t plain = NonZeroBytes(word ^ delimiters) & NonZeroBytes(word ^ quotes) &
                               NonZeroBytes(word ^ returns) & NonZeroBytes(word ^ feeds);
        const uint64_t special = plain ^ kHigh;
        if (special != 0) {
            return p + __builtin_ctzll(special) / 8;
        }
        p += 8;
    }
#endif
    while (p < end && *p != delimiter && *p != '"' && *p != '\r' && *p != '\n') {
        ++p;
    }
    return p;
}

} // namespace FieldText

// A field of a fixed number of characters; fixed-width fields follow each other without gaps.
class FixedField : public Field {
public:
    FixedField(const std::string& name, const std::string& defaultValue, int32_t width);

    size_t Parse(std::string_view line, size_t position) override;

    int32_t Width() const { return m_width; }

    // The field's value at the position (inside the line), as the part [begin, end) of the line,
    // and the position plus the width. The value is the width's characters (fewer at the end of
    // the line) with spaces trimmed; a field that starts with a carriage return is empty, and a
    // carriage return that ends the line is never part of a value (so CRLF files read like LF
    // files).
    size_t Span(std::string_view line, size_t position, const char*& begin, const char*& end) const
    {
        const size_t width = m_width > 0 ? static_cast<size_t>(m_width) : 0;
        begin = line.data() + position;
        end = begin + (line.size() - position < width ? line.size() - position : width);
        if (begin < end && *begin == '\r') {
            end = begin;
            return position + width;
        }
        if (end == line.data() + line.size() && end > begin && end[-1] == '\r') {
            --end;
        }
        FieldText::TrimSpaces(begin, end);
        return position + width;
    }

    // As Span, copying the value to out (room for the rest of the line and FieldText::kCopySlack)
    // and setting its length.
    size_t CopyValue(std::string_view line, size_t position, char* out, size_t& length) const
    {
        const char* begin;
        const char* end;
        const size_t next = Span(line, position, begin, end);
        length = static_cast<size_t>(end - begin);
        FieldText::Copy(out, begin, length, line.data() + line.size());
        return next;
    }

    // The values of the first count fields of the line, as Span reads them one after the other
    // from its start (a field past the end of the line empty), into out (room for count views).
    static void SplitPlain(std::string_view line, const FixedField* fields, std::string_view* out, size_t count)
    {
        size_t position = 0;
        for (size_t i = 0; i < count; ++i) {
            if (position < line.size()) {
                const char* begin;
                const char* end;
                position = fields[i].Span(line, position, begin, end);
                new (out + i) std::string_view(begin, static_cast<size_t>(end - begin));
            } else {
                new (out + i) std::string_view();
            }
        }
    }

    // As SplitPlain: every fixed-width line is plain.
    static bool SplitSimple(std::string_view line, const FixedField* fields, std::string_view* out, size_t count)
    {
        SplitPlain(line, fields, out, count);
        return true;
    }

    // The line as Span reads it (Span itself keeps a carriage return that ends the line out of the
    // values), and whether every field of it can be read by Span: always.
    static std::string_view PlainBody(std::string_view line) { return line; }
    static bool PlainLine(std::string_view) { return true; }
    static constexpr bool kEveryLinePlain = true;

    // The record key of a fixed-width line: its first keyLength characters.
    static std::string LineKey(std::string_view line, uint32_t keyLength)
    {
        return std::string(line.substr(0, keyLength));
    }

    // As LineKey, without building a string: a view into the line (scratch is not used).
    static std::string_view LineKeyView(std::string_view line, uint32_t keyLength, std::string& /*scratch*/)
    {
        return line.substr(0, keyLength);
    }

    // How many first characters of the line alone decide its keys of keyLength and shorter: a
    // line with the same first characters has the same keys. 0 when no such number is known.
    static size_t KeySpan(std::string_view line, uint32_t keyLength)
    {
        return line.size() >= keyLength ? keyLength : 0;
    }

private:
    int32_t m_width;
};

// A comma-separated value, optionally in double quotes. The delimiter is one class-wide character,
// set by every construction (every layout of the library uses ",").
class DelimitedField : public Field {
public:
    DelimitedField(const std::string& name, const std::string& defaultValue, char delimiter = ',');

    size_t Parse(std::string_view line, size_t position) override;

    // One delimited value of the line from the position into text: carriage returns and line feeds
    // are dropped, a double quote switches quoting, two double quotes stand for one, the delimiter
    // outside quotes ends the value, spaces around it are trimmed and a value of two double quotes
    // alone is empty. A quote still open at the end of the line raises error 12 with the line.
    // Returns the index after the delimiter, or the line length plus 1 at the end of the line.
    static size_t ExtractField(std::string_view line, size_t position, std::string& text);

    // As ExtractField, copying the value to out (room for the rest of the line and
    // FieldText::kCopySlack) and setting its length.
    size_t CopyValue(std::string_view line, size_t position, char* out, size_t& length) const
    {
        length = 0;
        if (position >= line.size()) {
            return position + 1;
        }
        const char* begin;
        const char* end;
        size_t next;
        if (!ScanPlain(line, position, begin, end, next)) {
            return CopyQuoted(line, position, out, length);
        }
        length = static_cast<size_t>(end - begin);
        FieldText::Copy(out, begin, length, line.data() + line.size());
        return next;
    }

    // For a plain line only (PlainLine): the value at the position (inside the line) as the part
    // [begin, end) of the line, and the position after its delimiter.
    size_t Span(std::string_view line, size_t position, const char*& begin, const char*& end) const
    {
        const char* lineEnd = line.data() + line.size();
        begin = line.data() + position;
        end = FieldText::FindByte(begin, lineEnd, m_delimiter);
        const size_t next = static_cast<size_t>(end - line.data()) + 1;
        // A quoted value of a plain line is the whole value: its text is inside the quotes.
        if (begin < end && *begin == '"') {
            ++begin;
            --end;
        }
        FieldText::TrimSpaces(begin, end);
        return next;
    }

    // For a plain line only: the values of the first count fields, as Span reads them one after
    // the other from the line's start (a field past the end of the line empty), into out (room for
    // count views). The delimiters of a line of up to kShortLine bytes are found in one pass first.
    static constexpr size_t kShortLine = 256;
    static void SplitPlain(std::string_view line, const DelimitedField* fields, std::string_view* out, size_t count)
    {
        if (line.size() > kShortLine) {
            SplitLong(line, fields, out, count);
            return;
        }
        uint16_t ends[kShortLine + FieldText::kOffsetSlack];
        SplitAt<true>(line, ends, FieldText::FindEach<false>(line.data(), line.size(), m_delimiter, ends, count), out,
                      count);
    }

    // As SplitPlain, for a line (as PlainBody gives it) that holds no double quote, carriage return
    // or line feed, and so is plain, of up to kShortLine bytes: false, with out untouched, for any
    // other line. The line is looked at in one pass.
    static bool SplitSimple(std::string_view line, const DelimitedField* /*fields*/, std::string_view* out, size_t count)
    {
#if defined(__SSE2__)
        if (line.size() <= FieldText::ShortLineBits::kMaxSize) {
            return SplitShort(line, out, count);
        }
#endif
        if (line.size() > kShortLine) {
            return false;
        }
        uint16_t ends[kShortLine + FieldText::kOffsetSlack];
        const size_t found = FieldText::FindEach<true>(line.data(), line.size(), m_delimiter, ends, count);
        if (found == FieldText::kNotSimple) {
            return false;
        }
        SplitAt<false>(line, ends, found, out, count);
        return true;
    }

    // The line without a carriage return that ends it (no part of any value), and whether every
    // field of it can be read by Span: no carriage return or line feed in it, and every double
    // quote one of a pair that encloses a whole value holding no quote or delimiter ("F"), so
    // nothing can be badly formed either.
    static std::string_view PlainBody(std::string_view line)
    {
        return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
    }
    static constexpr bool kEveryLinePlain = false;
    static bool PlainLine(std::string_view line)
    {
        const char* const start = line.data();
        const char* const end = start + line.size();
        const char* p = start;
        while ((p = FieldText::FindQuoteOrBreak(p, end)) < end) {
            if (*p != '"' || (p > start && p[-1] != m_delimiter)) {
                return false;  // a carriage return or line feed, or a quote inside a value
            }
            const char* close = FieldText::FindQuoteOrBreak(p + 1, end);
            // Empty quotes ("") and a quote left open take the full rules.
            if (close == end || *close != '"' || close == p + 1 || (close + 1 < end && close[1] != m_delimiter) ||
                FieldText::FindByte(p + 1, close, m_delimiter) != close) {
                return false;
            }
            p = close + 1;
        }
        return true;
    }

    // The record key of a delimited line: its first value cut to keyLength characters (empty for
    // a key length of 0).
    static std::string LineKey(std::string_view line, uint32_t keyLength);

    // As LineKey, without building a string for the common keys: a view into the line, or into
    // scratch for a key that quotes, carriage returns or line feeds change.
    static std::string_view LineKeyView(std::string_view line, uint32_t keyLength, std::string& scratch);

    // How many first characters of the line alone decide its keys of keyLength and shorter: a
    // bare first value of keyLength characters with its delimiter. 0 otherwise.
    static size_t KeySpan(std::string_view line, uint32_t keyLength)
    {
        if (keyLength == 0 || line.size() <= keyLength || line[keyLength] != m_delimiter) {
            return 0;
        }
        for (uint32_t i = 0; i < keyLength; ++i) {
            const char c = line[i];
            if (c == ' ' || c == '"' || c == '\r' || c == '\n' || c == m_delimiter) {
                return 0;
            }
        }
        return keyLength + 1;
    }

    static char Delimiter() { return m_delimiter; }

private:
    // The values of the first count fields of a plain line whose first delimiters (found of them,
    // or more) lie at ends.
    template <bool MayQuote>
    ZEQ_FIELD_INLINE static void SplitAt(std::string_view line, const uint16_t* ends, size_t found, std::string_view* out,
                                         size_t count)
    {
        const char* const text = line.data();
        const size_t size = line.size();
        const size_t delimited = found < count ? found : count;
        const auto value = [&](size_t start, size_t end) ZEQ_FIELD_INLINE_LAMBDA {
            const char* begin = text + start;
            const char* stop = text + end;
            // A quoted value of a plain line is the whole value: its text is inside the quotes.
            if (MayQuote && begin < stop && *begin == '"') {
                ++begin;
                --stop;
            }
            if (begin < stop && (*begin == ' ' || stop[-1] == ' ')) {
                FieldText::TrimSpaces(begin, stop);
            }
            return std::string_view(begin, static_cast<size_t>(stop - begin));
        };
        size_t start = 0;
        for (size_t i = 0; i < delimited; ++i) {
            new (out + i) std::string_view(value(start, ends[i]));
            start = ends[i] + size_t{1};
        }
        size_t made = delimited;
        if (made < count && start < size) {
            new (out + made++) std::string_view(value(start, size));
        }
        for (; made < count; ++made) {
            new (out + made) std::string_view();
        }
    }

#if defined(__SSE2__)
    // SplitSimple for a line of up to 64 bytes, its delimiters, specials and spaces found at once:
    // the values as SplitAt makes them, without a look for spaces to trim where the line has none.
    ZEQ_FIELD_INLINE static bool SplitShort(std::string_view line, std::string_view* out, size_t count)
    {
        const FieldText::ShortLineBits bits = FieldText::FindShortLineBits(line.data(), line.size(), m_delimiter);
        if (bits.specials != 0) {
            return false;
        }
        if (bits.spaces == 0) {
            SplitShortAt<false>(line, bits.delimiters, out, count);
        } else {
            SplitShortAt<true>(line, bits.delimiters, out, count);
        }
        return true;
    }

    template <bool Trim>
    ZEQ_FIELD_INLINE static void SplitShortAt(std::string_view line, uint64_t delimiters, std::string_view* out,
                                              size_t count)
    {
        const char* const text = line.data();
        const size_t size = line.size();
        const auto value = [&](size_t start, size_t end) ZEQ_FIELD_INLINE_LAMBDA {
            const char* begin = text + start;
            const char* stop = text + end;
            if (Trim && begin < stop && (*begin == ' ' || stop[-1] == ' ')) {
                FieldText::TrimSpaces(begin, stop);
            }
            return std::string_view(begin, static_cast<size_t>(stop - begin));
        };
        size_t start = 0;
        size_t made = 0;
        for (; made < count && delimiters != 0; ++made) {
            const size_t end = static_cast<size_t>(__builtin_ctzll(delimiters));
            delimiters &= delimiters - 1;
            new (out + made) std::string_view(value(start, end));
            start = end + 1;
        }
        if (made < count && start < size) {
            new (out + made++) std::string_view(value(start, size));
        }
        for (; made < count; ++made) {
            new (out + made) std::string_view();
        }
    }
#endif

    // SplitPlain field by field, for a long line.
    static void SplitLong(std::string_view line, const DelimitedField* fields, std::string_view* out, size_t count)
    {
        size_t position = 0;
        for (size_t i = 0; i < count; ++i) {
            const char* begin = line.data();
            const char* end = line.data();
            if (position < line.size()) {
                position = fields[i].Span(line, position, begin, end);
            }
            new (out + i) std::string_view(begin, static_cast<size_t>(end - begin));
        }
    }

    // The common case, a value without quote, carriage return or line feed before the delimiter
    // (position inside the line): its trimmed text and the position after it. False otherwise.
    static bool ScanPlain(std::string_view line, size_t position, const char*& begin, const char*& end, size_t& next)
    {
        const char delimiter = m_delimiter;
        const char* lineEnd = line.data() + line.size();
        const char* p = FieldText::FindSpecial(line.data() + position, lineEnd, delimiter);
        if (p < lineEnd && *p != delimiter) {
            return false;
        }
        begin = line.data() + position;
        end = p;
        FieldText::TrimSpaces(begin, end);
        next = static_cast<size_t>(p - line.data()) + 1;
        return true;
    }

    // The full rules, for values with quotes, carriage returns or line feeds.
    static size_t CopyQuoted(std::string_view line, size_t position, char* out, size_t& length);

    static char m_delimiter;
};

} // namespace Tolvarin::FileHandling

#endif
