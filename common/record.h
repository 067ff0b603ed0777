// Record definitions and parsed records of line-oriented files.
//
// A Record<FieldT> is one record layout (name, record key, fields in line order) or a record parsed
// with it. Record classes derive from it and only add their fields in their constructor. The layout
// (field list and name-to-index map) is shared by a definition and every record copied from it, so
// a parsed record costs little more than its line; adding a field to a layout that records share
// gives the adder a layout of its own first, so each record keeps the field positions of its own
// field list.
#ifndef TOLVARIN_COMMON_RECORD_H
#define TOLVARIN_COMMON_RECORD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errorException.h"
#include "common/field.h"
#include "common/helpers.h"
#include "common/message.h"

namespace Tolvarin::FileHandling {

template <typename FieldT>
class Record {
public:
    using FieldType = FieldT;

    // A layout of that name with no key and no fields.
    explicit Record(const std::string& name) : m_layout(std::make_shared<Layout>())
    {
        m_layout->name = name;
    }
    virtual ~Record() = default;
    // A copy holds its values itself, also of a record parsed in place.
    Record(const Record& other)
        : m_layout(other.m_layout), m_text(other.Text()), m_bounds(other.m_bounds), m_parsedFields(other.m_parsedFields),
          m_split(other.m_split), m_splitFields(other.m_splitFields), m_splitPosition(other.m_splitPosition)
    {
    }
    Record& operator=(const Record& other)
    {
        if (this != &other) {
            *this = Record(other);
        }
        return *this;
    }
    Record(Record&&) noexcept = default;
    Record& operator=(Record&&) noexcept = default;

    // Appends a field in line order. A field with a non-empty default value makes that value the
    // record key; a later field of a name already present takes the name's look-ups.
    void AddField(const FieldT& field)
    {
        Layout& layout = OwnLayout();
        if (!field.DefaultValue().empty()) {
            layout.key = field.DefaultValue();
        }
        layout.fields.push_back(field);
        layout.index[field.Name()] = static_cast<uint32_t>(layout.fields.size() - 1);
    }

    // The field at the index; an index at or past the number of fields raises error 10.
    FieldRef operator[](size_t index) const
    {
        const std::vector<FieldT>& fields = m_layout->fields;
        if (index >= fields.size()) {
            ZEQ_THROW(Common::Message(10).Arg("Index out of range: " + Common::ToString(index)));
        }
        return FieldRef(ValueAt(index), fields[index]);
    }

    // The values of the first count fields (count at most FieldCount()), as operator[] reads
    // them, the line split once for all of them: made in out, room for count views (which need
    // not hold views yet).
    void Values(std::string_view* out, size_t count) const
    {
        const size_t parsed = count < m_parsedFields ? count : m_parsedFields;
        if (!m_split && m_splitFields == 0) {
            // A kept line not split yet: its values straight from the line.
            FieldT::SplitPlain(Text(), m_layout->fields.data(), out, parsed);
        } else {
            if (!m_split && parsed > m_splitFields) {
                SplitTo(parsed);
            }
            const char* const text = Text().data();
            for (size_t i = 0; i < parsed; ++i) {
                new (out + i) std::string_view(text + m_bounds[2 * i], m_bounds[2 * i + 1] - m_bounds[2 * i]);
            }
        }
        for (size_t i = parsed; i < count; ++i) {
            new (out + i) std::string_view();
        }
    }

    // Without parsing: the values of the first count fields (count at most FieldCount()) of a
    // record of this layout parsed from the line, as Values would read them, made in out (room for
    // count views). False, with out left as it was, for a line that is not plain (IsPlainLine),
    // whose values only a parse can tell.
    bool PlainValues(std::string_view line, std::string_view* out, size_t count) const
    {
        const std::string_view body = FieldT::PlainBody(line);
        if (FieldT::SplitSimple(body, m_layout->fields.data(), out, count)) {
            return true;
        }
        if (!FieldT::PlainLine(body)) {
            return false;
        }
        FieldT::SplitPlain(body, m_layout->fields.data(), out, count);
        return true;
    }

    // The index of the field of that name in this record's own field list (the later one when two
    // share the name); a name the record lacks raises error 13.
    size_t FieldIndex(std::string_view name) const
    {
        const auto found = m_layout->index.find(name);
        if (found == m_layout->index.end()) {
            ZEQ_THROW(Common::Message(13).Arg(std::string(name)));
        }
        return found->second;
    }

    // The field of that name (FieldIndex).
    FieldRef operator[](std::string_view name) const { return (*this)[FieldIndex(name)]; }

    // Fills every field's value from the line. A field that starts at or past the end of the line
    // is empty; the errors of the fields' parsing (error 12) pass through.
    //
    // A line that nothing can make badly formed (every fixed-width line; a delimited line without
    // quotes, carriage returns or line feeds) is only kept, and split at the first look-up of a
    // field, so that a record that is parsed but never read costs a copy of its line.
    void Parse(std::string_view line) { Parse(line, false, IsPlainLine(line)); }

    // As Parse, for a line that stays as it is while the record is read: a plain line is read in
    // place, without a copy. A copy of the record holds its values itself. plain, when given, is
    // IsPlainLine of the line, found before.
    void ParseInPlace(std::string_view line) { Parse(line, true, IsPlainLine(line)); }
    void ParseInPlace(std::string_view line, bool plain) { Parse(line, true, plain); }

    // Whether nothing can make the line badly formed, so that it is kept and split lazily.
    static bool IsPlainLine(std::string_view line) { return FieldT::PlainLine(FieldT::PlainBody(line)); }

    std::string Key() const { return m_layout->key; }
    const std::string& KeyText() const { return m_layout->key; }
    const std::string& Name() const { return m_layout->name; }
    size_t FieldCount() const { return m_layout->fields.size(); }

    // The field as defined (name id, default value, width).
    const FieldT& Definition(size_t index) const { return m_layout->fields.at(index); }

    // Whether both were made from one layout with no field added to either since.
    bool SameLayout(const Record& other) const { return m_layout == other.m_layout; }
    // What SameLayout compares: records of one layout give the same value while it lives.
    const void* LayoutId() const { return m_layout.get(); }

private:
    struct Layout {
        std::string name;
        std::string key;
        std::vector<FieldT> fields;
        std::map<std::string, uint32_t, std::less<>> index;
    };

    Layout& OwnLayout()
    {
        if (m_layout.use_count() > 1) {
            m_layout = std::make_shared<Layout>(*m_layout);
        }
        return *m_layout;
    }

    void Parse(std::string_view line, bool inPlace, bool plain)
    {
        m_parsedFields = m_layout->fields.size();
        m_inPlace = std::string_view();
        if (plain) {
            if (inPlace && !line.empty()) {
                // The line's end is looked at only when a value is read: a record parsed and never
                // read touches no byte of its line.
                m_inPlace = line;
                m_bodyPending = true;
            } else {
                const std::string_view body = FieldT::PlainBody(line);
                m_text.assign(body.data(), body.size());
            }
            m_split = false;
            m_splitFields = 0;
            m_splitPosition = 0;
            return;
        }
        CopyValues(line);
    }

    // The kept line or the values, wherever they are.
    std::string_view Text() const
    {
        if (m_inPlace.data() == nullptr) {
            return m_text;
        }
        if (m_bodyPending) {
            m_inPlace = FieldT::PlainBody(m_inPlace);
            m_bodyPending = false;
        }
        return m_inPlace;
    }

    // Every value of the line, one after the other, into m_text.
    void CopyValues(std::string_view line)
    {
        const std::vector<FieldT>& fields = m_layout->fields;
        // The values together never exceed the line, and value copies may write a little past
        // their end.
        if (m_text.size() < line.size() + FieldText::kCopySlack) {
            m_text.resize(line.size() + FieldText::kCopySlack);
        }
        m_bounds.resize(2 * fields.size());
        // Locals, which the writes through out cannot alias.
        char* const out = &m_text[0];
        uint32_t* const bounds = m_bounds.data();
        const FieldT* const field = fields.data();
        const size_t count = fields.size();
        const size_t size = line.size();
        size_t used = 0;
        size_t position = 0;
        for (size_t i = 0; i < count; ++i) {
            bounds[2 * i] = static_cast<uint32_t>(used);
            if (position < size) {
                size_t length = 0;
                position = field[i].CopyValue(line, position, out + used, length);
                used += length;
            }
            bounds[2 * i + 1] = static_cast<uint32_t>(used);
        }
        m_split = true;
    }

    // Finds the values of a kept line up to the field asked for, going on from the last one found,
    // so that a record read for its first fields never splits the rest.
    void SplitTo(size_t count) const
    {
        const std::string_view line = Text();
        const FieldT* const field = m_layout->fields.data();
        if (m_splitFields == 0) {
            m_bounds.resize(2 * m_parsedFields);
        }
        uint32_t* const bounds = m_bounds.data();
        size_t position = m_splitPosition;
        for (size_t i = m_splitFields; i < count; ++i) {
            if (position < line.size()) {
                const char* begin;
                const char* end;
                position = field[i].Span(line, position, begin, end);
                bounds[2 * i] = static_cast<uint32_t>(begin - line.data());
                bounds[2 * i + 1] = static_cast<uint32_t>(end - line.data());
            } else {
                bounds[2 * i] = bounds[2 * i + 1] = 0;
            }
        }
        m_splitPosition = position;
        m_splitFields = count;
        m_split = count == m_parsedFields;
    }

    // Fields added after the last parse read as empty.
    std::string_view ValueAt(size_t index) const
    {
        if (index >= m_parsedFields) {
            return std::string_view();
        }
        if (!m_split && index >= m_splitFields) {
            SplitTo(index + 1);
        }
        return std::string_view(Text().data() + m_bounds[2 * index], m_bounds[2 * index + 1] - m_bounds[2 * index]);
    }

    std::shared_ptr<Layout> m_layout;
    std::string m_text;                      // the kept line, or its values one after the other
    mutable std::string_view m_inPlace;      // or the line read in place
    mutable bool m_bodyPending = false;      // with its carriage return, if any, still to be cut
    mutable std::vector<uint32_t> m_bounds;  // where each value begins and ends in m_text
    size_t m_parsedFields = 0;               // the fields there were at the last parse
    mutable bool m_split = false;            // whether m_bounds holds every value of m_text
    mutable size_t m_splitFields = 0;        // otherwise: the values m_bounds holds, from the first
    mutable size_t m_splitPosition = 0;      // and where the next one starts in m_text
};

} // namespace Tolvarin::FileHandling

#endif
