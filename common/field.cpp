/*
 * Turns record lines into field values and reads those values as text or numbers. Fields are
 * parsed in line order, each Parse returning the position to hand to the next, and a value stays
 * in its field until the next parse replaces it. Names live once in a shared registry and fields
 * keep only ids into it. Delimited values take a quick scan first and go through the slower quote
 * rules only when it meets a quote or line break.
 */
#include "common/field.h"

#include <cstring>
#include <map>
#include <vector>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"

namespace Tolvarin::FileHandling {

using Common::Message;

namespace {

// The process-wide field-name registry, filled on demand and never cleared.
struct FieldNameRegistry {
    std::map<std::string, int32_t, std::less<>> ids;
    std::vector<std::string> names;  // the name of id n at n - 1
};

FieldNameRegistry& Registry()
{
    // Built on first use, so fields constructed during static initialisation elsewhere find it
    // ready.
    static FieldNameRegistry registry;
    return registry;
}

} // namespace

// In force until the first DelimitedField is constructed, so the static key functions work before
// that.
char DelimitedField::m_delimiter = ',';

// ---- FieldRef ----

std::string FieldRef::Name() const
{
    return m_field->Name();
}

void FieldRef::CheckNotEmpty(bool allowEmpty) const
{
    if (!allowEmpty && m_value.empty()) {
        ZEQ_THROW(Message(12).Arg(Name()));
    }
}

std::string FieldRef::Value(bool allowEmpty) const
{
    CheckNotEmpty(allowEmpty);
    return std::string(m_value);
}

template <typename T>
T FieldRef::Read(bool allowEmpty) const
{
    CheckNotEmpty(allowEmpty);
    if (m_value.empty()) {
        // An allowed empty value becomes 0 here and the parser is not called with an empty range.
        return T{};
    }
    return Common::ParseNumber<T>(m_value.data(), m_value.data() + m_value.size());
}

double FieldRef::AsDouble(bool allowEmpty) const
{
    return Read<double>(allowEmpty);
}

int32_t FieldRef::AsLong(bool allowEmpty) const
{
    return Read<int32_t>(allowEmpty);
}

uint64_t FieldRef::AsUInt64(bool allowEmpty) const
{
    return Read<uint64_t>(allowEmpty);
}

uint16_t FieldRef::AsUShort(bool allowEmpty) const
{
    return Read<uint16_t>(allowEmpty);
}

int64_t FieldRef::AsInt64(bool allowEmpty) const
{
    return Read<int64_t>(allowEmpty);
}

std::string FieldRef::GetDefaultValue() const
{
    return m_field->GetDefaultValue();
}

// ---- Field ----

Field::Field(const std::string& name, const std::string& defaultValue)
    : m_id(FieldId(name)), m_defaultValue(defaultValue)
{
}

Field::~Field() = default;

int32_t Field::FieldId(const std::string& name)
{
    FieldNameRegistry& registry = Registry();
    const auto found = registry.ids.find(name);
    if (found != registry.ids.end()) {
        return found->second;
    }
    // Taken before the name is added: with two names present the new id is 3 and its name lands at
    // index 2.
    const int32_t id = static_cast<int32_t>(registry.names.size()) + 1;
    registry.names.push_back(name);
    registry.ids.emplace(name, id);
    return id;
}

std::string Field::FieldName(int32_t id)
{
    const FieldNameRegistry& registry = Registry();
    // The test below 1 is needed for 0, which would pass the size test and then wrap when 1 is
    // subtracted.
    if (id < 1 || static_cast<size_t>(id) > registry.names.size()) {
        ZEQ_THROW(Message(10).Arg("Unable to locate Field Id in map: " + Common::ToString(id)));
    }
    return registry.names[static_cast<size_t>(id) - 1];
}

const std::string& Field::Value(bool allowEmpty) const
{
    if (!allowEmpty && m_value.empty()) {
        ZEQ_THROW(Message(12).Arg(Name()));
    }
    return m_value;
}

// ---- FixedField ----

FixedField::FixedField(const std::string& name, const std::string& defaultValue, int32_t width)
    : Field(name, defaultValue), m_width(width)
{
}

size_t FixedField::Parse(std::string_view line, size_t position)
{
    if (position >= line.size()) {
        m_value.clear();
        // The position still advances, so later fields stay in their columns: width 5 at position
        // 12 of a 10-byte line gives 17. Span cannot be used here, as it needs a position inside
        // the line.
        return position + (m_width > 0 ? static_cast<size_t>(m_width) : 0);
    }
    const char* begin;
    const char* end;
    const size_t next = Span(line, position, begin, end);
    m_value.assign(begin, static_cast<size_t>(end - begin));
    return next;
}

// ---- DelimitedField ----

DelimitedField::DelimitedField(const std::string& name, const std::string& defaultValue, char delimiter)
    : Field(name, defaultValue)
{
    // The member is static, so this also changes how existing delimited fields parse.
    m_delimiter = delimiter;
}

size_t DelimitedField::Parse(std::string_view line, size_t position)
{
    return ExtractField(line, position, m_value);
}

size_t DelimitedField::ExtractField(std::string_view line, size_t position, std::string& text)
{
    text.clear();
    if (position >= line.size()) {
        // In "A," the first field returns 2, the line's size, so the second is empty and returns
        // 3.
        return position + 1;
    }
    const char* begin;
    const char* end;
    size_t next;
    if (ScanPlain(line, position, begin, end, next)) {
        text.assign(begin, static_cast<size_t>(end - begin));
        return next;
    }
    // The rest of the line is room enough, because every character written uses up at least one
    // that was read.
    text.resize(line.size() - position);
    size_t length = 0;
    next = CopyQuoted(line, position, &text[0], length);
    text.resize(length);
    return next;
}

// For "a,b" ,c with the quotes in the line, the first comma is copied because quoting is on, the
// second ends the value at index 6, and the result is a,b with 7 returned.
size_t DelimitedField::CopyQuoted(std::string_view line, size_t position, char* out, size_t& length)
{
    const size_t size = line.size();
    bool quoting = false;
    size_t written = 0;
    size_t i = position;
    while (i < size) {
        const char c = line[i];
        if (c == '\n' || c == '\r') {
            // Dropped inside quotes too, so a line break never reaches the value.
            ++i;
        } else if (c == '"') {
            quoting = !quoting;
            ++i;
            if (i >= size) {
                break;
            }
            if (line[i] == '"') {
                // A doubled quote is one quote character and leaves quoting as it was.
                out[written++] = '"';
                quoting = !quoting;
                ++i;
            }
        } else if (c == m_delimiter && !quoting) {
            break;
        } else {
            out[written++] = c;
            ++i;
        }
    }
    if (quoting) {
        length = 0;
        ZEQ_THROW(Message(12).Arg(std::string(line)));
    }
    // Two double quotes alone (possibly followed by the line end's carriage return) are empty.
    if (written == 1 && out[0] == '"' && (i - position == 2 || i >= size)) {
        // The loop has turned the two quotes into one quote character, which is discarded here.
        length = 0;
        return i + 1;
    }
    const char* begin = out;
    const char* end = out + written;
    FieldText::TrimSpaces(begin, end);
    length = static_cast<size_t>(end - begin);
    // Trimming only moved the pointers, and the text must start at out; the ranges can overlap,
    // hence memmove. Spaces just inside the quotes are trimmed as well.
    std::memmove(out, begin, length);
    return i + 1;
}

std::string DelimitedField::LineKey(std::string_view line, uint32_t keyLength)
{
    std::string scratch;
    // The view may point into scratch, so it is copied before scratch goes away.
    return std::string(LineKeyView(line, keyLength, scratch));
}

// The result is usable only while both line and scratch stay unchanged.
std::string_view DelimitedField::LineKeyView(std::string_view line, uint32_t keyLength, std::string& scratch)
{
    if (keyLength == 0 || line.empty()) {
        return std::string_view();
    }
    // Common case: a bare record code of the key's length and its delimiter.
    if (line.size() > keyLength && line[keyLength] == m_delimiter) {
        // An earlier delimiter rules the shortcut out: "A,B,C" with a key length of 3 has a comma
        // at index 3, yet its key is "A".
        bool bare = true;
        for (uint32_t i = 0; i < keyLength; ++i) {
            const char c = line[i];
            bare = bare && c != ' ' && c != '"' && c != '\r' && c != '\n' && c != m_delimiter;
        }
        if (bare) {
            return line.substr(0, keyLength);
        }
    }
    const char* begin;
    const char* end;
    size_t next;
    if (ScanPlain(line, 0, begin, end, next)) {
        const size_t length = static_cast<size_t>(end - begin);
        // With a key length of 3, "ABCDE,1" gives "ABC" and "AB,1" gives "AB".
        return std::string_view(begin, length < keyLength ? length : keyLength);
    }
    // A quote left open in the first value raises error 12 from here.
    ExtractField(line, 0, scratch);
    if (scratch.size() > keyLength) {
        scratch.resize(keyLength);
    }
    return scratch;
}

} // namespace Tolvarin::FileHandling
