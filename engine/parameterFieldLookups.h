#ifndef TOLVARIN_ENGINE_PARAMETERFIELDLOOKUPS_H
#define TOLVARIN_ENGINE_PARAMETERFIELDLOOKUPS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/field.h"
#include "common/record.h"
#include "engine/parameterLoader.h"

namespace Tolvarin::Calc {

// The fields that loading reads from the records of one record code, found by name once per record
// layout. A file's records of one code share their definition's layout, so a name is looked up in
// the layout at its first use and found again by the position kept, until a record of another
// layout comes (a file loaded later, another format version, a definition that gained fields). A
// copy of the record of the layout keeps that layout alive, so no later layout can be taken for it.
template <typename RecordT>
class FieldLookup {
public:
    // The record's field of that name, as record[name] gives it (error 13 for a name it lacks).
    // Names are told apart by address: each call site passes its own literal.
    FileHandling::FieldRef Field(const RecordT& record, const char* name)
    {
        if (!m_layout || !m_layout->SameLayout(record)) {
            m_layout = std::make_unique<RecordT>(record);
            m_found.clear();
        }
        for (const Found& found : m_found) {
            if (found.name == name) {
                return record[found.position];
            }
        }
        const size_t position = record.FieldIndex(name);
        // Bounded, for literals that the compiler does not merge.
        if (m_found.size() < MaximumNames) {
            m_found.push_back(Found{name, position});
        }
        return record[position];
    }

private:
    static constexpr size_t MaximumNames = 32;

    struct Found {
        const char* name;
        size_t position;
    };

    std::unique_ptr<RecordT> m_layout;
    std::vector<Found> m_found;
};

// A record with the look-up of its record code: fields[name] reads the field of that name.
template <typename RecordT>
class LookedUpRecord {
public:
    LookedUpRecord(const RecordT& record, FieldLookup<RecordT>& lookup) : m_record(record), m_lookup(lookup) {}

    FileHandling::FieldRef operator[](const char* name) const { return m_lookup.Field(m_record, name); }

private:
    const RecordT& m_record;
    FieldLookup<RecordT>& m_lookup;
};

// The look-ups of every record code, for the records of both encodings.
class ParameterLoader::ParameterFieldLookups {
public:
    // The record with the look-up of its record code (codes 0 to 99).
    template <typename FieldT>
    LookedUpRecord<FileHandling::Record<FieldT>> Of(const FileHandling::Record<FieldT>& record, int32_t code)
    {
        return LookedUpRecord<FileHandling::Record<FieldT>>(record, Lookups<FieldT>()[static_cast<size_t>(code)]);
    }

private:
    static constexpr size_t Codes = 100;
    template <typename FieldT>
    using Table = std::array<FieldLookup<FileHandling::Record<FieldT>>, Codes>;

    template <typename FieldT>
    Table<FieldT>& Lookups()
    {
        if constexpr (std::is_same_v<FieldT, FileHandling::FixedField>) {
            return m_fixed;
        } else {
            return m_delimited;
        }
    }

    Table<FileHandling::FixedField> m_fixed;
    Table<FileHandling::DelimitedField> m_delimited;
};

} // namespace Tolvarin::Calc

#endif
