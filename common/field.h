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
#include <string>
#include <string_view>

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

// A field of a fixed number of characters; fixed-width fields follow each other without gaps.
class FixedField : public Field {
public:
    FixedField(const std::string& name, const std::string& defaultValue, int32_t width);

    size_t Parse(std::string_view line, size_t position) override;

    int32_t Width() const { return m_width; }

    // Appends the field's value at the position to out and returns the position plus the width.
    // The value is the width's characters (fewer at the end of the line) with spaces trimmed; a
    // carriage return that ends the line is never part of it (so CRLF files read like LF files).
    size_t AppendValue(std::string_view line, size_t position, std::string& out) const
    {
        const size_t width = m_width > 0 ? static_cast<size_t>(m_width) : 0;
        if (position < line.size()) {
            const char* begin = line.data() + position;
            const char* end = begin + (line.size() - position < width ? line.size() - position : width);
            if (begin < end && *begin == '\r') {
                return position + width;  // a field that starts with a carriage return is empty
            }
            if (end == line.data() + line.size() && end > begin && end[-1] == '\r') {
                --end;
            }
            while (begin < end && *begin == ' ') {
                ++begin;
            }
            while (end > begin && end[-1] == ' ') {
                --end;
            }
            out.append(begin, static_cast<size_t>(end - begin));
        }
        return position + width;
    }

    // The record key of a fixed-width line: its first keyLength characters.
    static std::string LineKey(std::string_view line, uint32_t keyLength)
    {
        return std::string(line.substr(0, keyLength));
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

    // As ExtractField, appending the value to out.
    size_t AppendValue(std::string_view line, size_t position, std::string& out) const
    {
        if (position >= line.size()) {
            return position + 1;
        }
        // Common case: no quote, carriage return or line feed before the delimiter.
        const char delimiter = m_delimiter;
        const char* begin = line.data() + position;
        const char* lineEnd = line.data() + line.size();
        const char* p = begin;
        while (p < lineEnd && *p != delimiter && *p != '"' && *p != '\r' && *p != '\n') {
            ++p;
        }
        if (p < lineEnd && *p != delimiter) {
            return AppendQuoted(line, position, out);
        }
        const char* end = p;
        while (begin < end && *begin == ' ') {
            ++begin;
        }
        while (end > begin && end[-1] == ' ') {
            --end;
        }
        out.append(begin, static_cast<size_t>(end - begin));
        return static_cast<size_t>(p - line.data()) + 1;
    }

    // The record key of a delimited line: its first value cut to keyLength characters (empty for
    // a key length of 0).
    static std::string LineKey(std::string_view line, uint32_t keyLength);

    static char Delimiter() { return m_delimiter; }

private:
    // The full rules, for values with quotes, carriage returns or line feeds.
    static size_t AppendQuoted(std::string_view line, size_t position, std::string& out);

    static char m_delimiter;
};

} // namespace Tolvarin::FileHandling

#endif
