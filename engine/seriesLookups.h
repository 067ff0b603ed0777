#ifndef TOLVARIN_ENGINE_SERIESLOOKUPS_H
#define TOLVARIN_ENGINE_SERIESLOOKUPS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/marginRun.h"
#include "engine/position.h"
#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/expiry.h"
#include "params/riskArrayTable.h"

namespace Tolvarin::Calc {

// What placement finds for the contract and expiry a position names, from the loaded files alone:
// the same for every account of a margin run. A null pointer stands for a look-up that found
// nothing.
struct MarginRun::SeriesLookup {
    std::string m_genericType;
    const Params::ContractEntry* m_entry = nullptr;
    MarginGroup* m_group = nullptr;
    const Exchange* m_exchangeTemplate = nullptr;
    const Params::RecordRef* m_expiryRef = nullptr;
    // The kept combined contract, contract and expiry, once placement has found or kept them, and
    // the risk arrays of the expiry, once a position has searched them.
    const CombinedContract* m_combinedTemplate = nullptr;
    const Contract* m_contractTemplate = nullptr;
    const Expiry* m_expiryTemplate = nullptr;
    Params::RiskArrayTable* m_riskArrays = nullptr;
};

// Values by four 32-bit handles in a flat table with linear probing, at most half full: a find
// reads one or two cache lines. The values themselves live elsewhere and must stay where they are.
template <typename ValueT>
class HandleTable {
public:
    using Handles = std::array<uint32_t, 4>;

    static size_t Hash(const Handles& handles)
    {
        uint64_t hash = 0;
        for (const uint32_t handle : handles) {
            hash = (hash ^ handle) * 0x9E3779B97F4A7C15ull;
        }
        return static_cast<size_t>(hash ^ (hash >> 32));
    }

    // The value filed under the handles, or null.
    ValueT* Find(const Handles& handles, size_t hash) const
    {
        if (m_slots.empty()) {
            return nullptr;
        }
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask; m_slots[i].m_value != nullptr; i = (i + 1) & mask) {
            if (m_slots[i].m_handles == handles) {
                return m_slots[i].m_value;
            }
        }
        return nullptr;
    }

    // Files a value under handles that have none.
    void Add(const Handles& handles, size_t hash, ValueT& value)
    {
        if (2 * (m_count + 1) > m_slots.size()) {
            std::vector<Slot> slots(m_slots.empty() ? 1024 : 2 * m_slots.size());
            for (const Slot& slot : m_slots) {
                if (slot.m_value != nullptr) {
                    Place(slots, slot.m_handles, Hash(slot.m_handles), slot.m_value);
                }
            }
            m_slots.swap(slots);
        }
        Place(m_slots, handles, hash, &value);
        ++m_count;
    }

    size_t Size() const { return m_count; }

private:
    struct Slot {
        Handles m_handles{};
        ValueT* m_value = nullptr;
    };

    static void Place(std::vector<Slot>& slots, const Handles& handles, size_t hash, ValueT* value)
    {
        const size_t mask = slots.size() - 1;
        size_t i = hash & mask;
        while (slots[i].m_value != nullptr) {
            i = (i + 1) & mask;
        }
        slots[i] = Slot{handles, value};
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// The look-ups of a margin run by (exchange, contract, contract type, expiry), each made at the
// first position that names it. Made for one run only, while no file can be loaded or unloaded,
// and while the codes of the run's positions keep their handles.
class MarginRun::SeriesLookups {
public:
    template <typename MakeT>
    SeriesLookup& Find(const Positions::Position& position, MakeT&& make)
    {
        // Positions that name the same codes find their look-up by the codes' handles alone, in a
        // flat table, without reading the codes' texts; codes of the same texts under other handles
        // (from another pool) find the same look-up by text.
        const Handles handles{{position.ExchangeCode.Handle(), position.ContractCode.Handle(),
                               position.ContractType.Handle(), position.ExpiryDate.Handle()}};
        const size_t hash = ByHandles::Hash(handles);
        if (SeriesLookup* known = m_byHandles.Find(handles, hash)) {
            return *known;
        }
        SeriesLookup& lookup = FindByText(position, std::forward<MakeT>(make));
        m_byHandles.Add(handles, hash, lookup);
        return lookup;
    }

private:
    using ByHandles = HandleTable<SeriesLookup>;
    using Handles = ByHandles::Handles;

    template <typename MakeT>
    SeriesLookup& FindByText(const Positions::Position& position, MakeT&& make)
    {
        m_key.clear();
        for (const std::string* text :
             {&position.ExchangeCode.Text(), &position.ContractCode.Text(), &position.ContractType.Text(),
              &position.ExpiryDate.Text()}) {
            const uint32_t size = static_cast<uint32_t>(text->size());
            m_key.append(reinterpret_cast<const char*>(&size), sizeof size).append(*text);
        }
        auto found = m_lookups.find(m_key);
        if (found == m_lookups.end()) {
            SeriesLookup made;
            make(made);
            found = m_lookups.emplace(m_key, std::move(made)).first;
        }
        return found->second;
    }

    std::string m_key;
    std::unordered_map<std::string, SeriesLookup> m_lookups;
    // The look-ups again by the handles of the codes (they stay where they are in m_lookups).
    ByHandles m_byHandles;
};

} // namespace Tolvarin::Calc

#endif
