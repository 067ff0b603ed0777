#ifndef TOLVARIN_ENGINE_MODELTEMPLATES_H
#define TOLVARIN_ENGINE_MODELTEMPLATES_H

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/logger.h"
#include "engine/marginRun.h"
#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/exchange.h"
#include "model/expiry.h"
#include "model/marginGroup.h"

namespace Tolvarin::Calc {

// Asking for the memory of model objects ahead of their use: placement copies kept objects onto
// spares, both long out of the cache, and asks for the next positions' objects while it places
// one, in three steps a position apart: the objects themselves, then the nodes and rows they
// point to, then what those point to, each step reading only what the one before brought in.
enum class PrefetchDepth { Object, Parts, Inside };

// The cache lines of a span of memory.
inline void PrefetchBytes(const void* begin, size_t bytes)
{
    const char* const first = static_cast<const char*>(begin);
    for (size_t offset = 0; offset < bytes; offset += 64) {
        __builtin_prefetch(first + offset);
    }
    if (bytes > 0) {
        __builtin_prefetch(first + bytes - 1);
    }
}

// The cache lines of an object itself.
template <typename ObjectT>
void Prefetch(const ObjectT* object)
{
    if (object != nullptr) {
        PrefetchBytes(object, sizeof(ObjectT));
    }
}

// A row's lines, up to the few that a row of losses (one per scenario) spans.
template <typename ValueT>
void PrefetchRow(const std::vector<ValueT>& row)
{
    if (!row.empty()) {
        PrefetchBytes(row.data(), std::min<size_t>(row.size() * sizeof(ValueT), 256));
    }
}

// What lies outside a map's entry: the rows of its value.
template <typename KeyT, typename ValueT>
void PrefetchInside(const std::pair<const KeyT, ValueT>&)
{
}
template <typename KeyT>
void PrefetchInside(const std::pair<const KeyT, IntercontractTier>& entry)
{
    PrefetchRow(entry.second.LossValues.m_lossValues);
}
template <typename KeyT>
void PrefetchInside(const std::pair<const KeyT, TierSpread>& entry)
{
    PrefetchRow(entry.second.Legs);
}
template <typename KeyT>
void PrefetchInside(const std::pair<const KeyT, StrategySpread>& entry)
{
    PrefetchRow(entry.second.Legs);
}

// The node of a map entry: the entry and the node's links just before it (a wrong guess at
// their size costs nothing, a prefetch never faults).
template <typename EntryT>
void PrefetchNode(const EntryT& entry)
{
    constexpr size_t links = 32;
    PrefetchBytes(reinterpret_cast<const char*>(&entry) - links, links + sizeof(EntryT));
}

// The nodes of a map: with Parts its first node, with Inside (the first node in the cache by
// then) the node after it and what the first entry points to. A map of the model holds a few
// entries, so the first two are most of what a copy reads first.
template <typename MapT>
void PrefetchNodes(const MapT& map, PrefetchDepth depth)
{
    if (map.empty()) {
        return;
    }
    const auto first = map.begin();
    if (depth == PrefetchDepth::Parts) {
        PrefetchNode(*first);
    } else if (depth == PrefetchDepth::Inside) {
        const auto second = std::next(first);
        if (second != map.end()) {
            PrefetchNode(*second);
        }
        PrefetchInside(*first);
    }
}

// The line of a kept object that holds its slot (nothing for none).
template <typename ObjectT>
void PrefetchOrigin(const ObjectT* object)
{
    if (object != nullptr) {
        __builtin_prefetch(&object->Origin);
    }
}

// What an object points to, at the depth asked.
inline void PrefetchParts(const LossValues& lossValues, PrefetchDepth depth)
{
    if (depth == PrefetchDepth::Parts) {
        PrefetchRow(lossValues.m_lossValues);
    }
    PrefetchNodes(lossValues.m_beforeShift, depth);
}
inline void PrefetchParts(const CombinedContract& combined, PrefetchDepth depth)
{
    PrefetchNodes(combined.IntermonthTiers, depth);
    PrefetchNodes(combined.IntercontractTiers, depth);
    PrefetchNodes(combined.StrategySpreads, depth);
    PrefetchNodes(combined.IntermonthSpreads, depth);
    PrefetchNodes(combined.PromptDates, depth);
    PrefetchNodes(combined.CustomerRatios, depth);
    PrefetchNodes(combined.ExpiryDeltas, depth);
    PrefetchNodes(combined.Results.Records, depth);
    PrefetchParts(combined.LossValues, depth);
}
inline void PrefetchParts(const Contract& contract, PrefetchDepth depth)
{
    if (depth == PrefetchDepth::Parts) {
        PrefetchRow(contract.ExpiryDates);
    }
    PrefetchParts(contract.LossValues, depth);
}
inline void PrefetchParts(const Expiry& expiry, PrefetchDepth depth)
{
    if (depth == PrefetchDepth::Parts) {
        PrefetchRow(expiry.GroupNames);
        PrefetchRow(expiry.Losses);
        PrefetchRow(expiry.ExpiryGroups);
    }
}
inline void PrefetchParts(const Exchange& exchange, PrefetchDepth depth)
{
    PrefetchNodes(exchange.Results.Records, depth);
}

// An object's memory at the depth asked; nothing for none.
template <typename ObjectT>
void Prefetch(const ObjectT* object, PrefetchDepth depth)
{
    if (object == nullptr) {
        return;
    }
    if (depth == PrefetchDepth::Object) {
        Prefetch(object);
    } else {
        PrefetchParts(*object, depth);
    }
}

// The combined contracts, contracts and expiries that placement built from the records of the
// loaded files, each as it stood right after its loader, so that later accounts copy it instead of
// reading its records again. Each is kept under the index entry or record reference it was built
// from, which stay where they are while the files are loaded; loading or unloading a file forgets
// them all. An object whose building logged or counted anything is not kept: it is built again for
// every account, which so gets every message the loader gives.
class MarginRun::ModelTemplates {
public:
    template <typename ObjectT>
    using Templates = std::unordered_map<const void*, ObjectT>;

    // Puts the object of the key into the account's model: add(the kept copy) when there is one,
    // else load() and then, when it logged nothing, keeps a copy of built() (the object loaded
    // into the account's model). The kept copy is
    // remembered in kept (kept copies stay where they are until Clear), and taken from there when
    // kept is not null. Each kept copy is given the next slot of its class.
    template <typename ObjectT, typename LoadT, typename BuiltT, typename AddT>
    static void Place(Templates<ObjectT>& templates, const void* key, const ObjectT*& kept, LoadT&& load,
                      BuiltT&& built, AddT&& add)
    {
        if (kept == nullptr) {
            const auto found = templates.find(key);
            kept = found == templates.end() ? nullptr : &found->second;
        }
        if (kept != nullptr) {
            add(*kept);
            return;
        }
        const uint64_t events = Common::LogEvents();
        load();
        if (Common::LogEvents() == events) {
            ObjectT& stored = templates.emplace(key, Kept(built())).first->second;
            stored.Origin.Set(nullptr, static_cast<uint32_t>(templates.size() - 1));
            kept = &stored;
        }
    }

    // The copy to keep of an object as its loader built it: all of it, but for a combined contract
    // without its month tier records, which only the generator reads; the margin steps and every
    // output work from the month tiers made of them.
    template <typename ObjectT>
    static const ObjectT& Kept(const ObjectT& built)
    {
        return built;
    }
    static CombinedContract Kept(const CombinedContract& built)
    {
        CombinedContract kept = built;
        kept.MonthTiersRecords.clear();
        kept.MonthTiersRecords.shrink_to_fit();
        return kept;
    }

    void Clear()
    {
        m_combinedContracts.clear();
        m_contracts.clear();
        m_expiries.clear();
    }

    Templates<CombinedContract> m_combinedContracts;  // by the index entry of its records
    Templates<Contract> m_contracts;                  // by the contract entry of its record "40"
    Templates<Expiry> m_expiries;                     // by the reference of its record "50"
};

// The model objects of earlier accounts, kept for the next ones instead of being freed. An object
// that was made equal to a kept object is parked under it when its account is done (one per kept
// object; the number of kept objects is bounded by the loaded files, not by the accounts): the next
// account that needs that kept object takes the parked one and restores only the figures that
// placement and the margin run change (the classes' RestoreFigures), instead of assigning the
// whole object with its strings, tiers, spreads and ratios. Any other object of the last account
// waits as a spare: an account that needs a kept object with none parked takes the spare of its
// class taken out last (the most recently used memory) and assigns it the whole kept object,
// which reuses the memory of its strings, rows and nodes (ModelMap), or else copies the kept
// object. Series take the figures of their next risk array. Only what an account places is in its
// model, in the order of its keys, exactly as with fresh copies.
class MarginRun::ModelSpares {
public:
    // Takes every object out of the margin groups' exchanges, leaving them empty: objects made from
    // a kept one are parked under it, the others become spares. Spares that the last account did
    // not take are freed first, so that the spares never hold more than one account's model
    // (objects that placement loads rather than copies, such as those whose building logged, and
    // the synthetic combined contracts of the margin steps are never parked).
    void Collect(std::map<std::string, MarginGroup>& marginGroups)
    {
        m_exchanges.Clear();
        m_combinedContracts.Clear();
        m_contracts.Clear();
        m_expiries.Clear();
        m_series.clear();
        for (auto& [code, group] : marginGroups) {
            CollectAll(group.Exchanges, m_exchanges, [&](Exchange& exchange) {
                CollectAll(exchange.CombinedContracts, m_combinedContracts, [&](CombinedContract& combined) {
                    CollectAll(combined.Contracts, m_contracts, [&](Contract& contract) {
                        CollectAll(contract.Expiries, m_expiries, [&](Expiry& expiry) {
                            while (!expiry.SeriesMap.empty()) {
                                m_series.push_back(expiry.SeriesMap.extract(std::prev(expiry.SeriesMap.end())));
                            }
                        });
                    });
                });
            });
        }
    }

    // Each adds, under a key the map does not hold, an object equal to the kept one: the one
    // parked under it, a spare made equal to it, or else a copy. The exchange goes in before next
    // (the first entry past its code) and its place is returned; exchanges are never parked (the
    // loaded ones are kept, with no slots, and a copy costs little more than a restore).
    using ExchangeMap = ModelMap<std::string, Exchange>;
    ExchangeMap::iterator AddExchange(ExchangeMap& exchanges, ExchangeMap::iterator next, const std::string& code,
                                      const Exchange& kept)
    {
        auto node = m_exchanges.Take(code, kept);
        if (node.empty()) {
            return exchanges.try_emplace(next, code, kept);
        }
        const auto stored = exchanges.insert(next, std::move(node));
        m_exchanges.Return(std::move(node));
        return stored;
    }

    void AddCombinedContract(Exchange& exchange, const std::string& code, const CombinedContract& kept)
    {
        auto node = m_combinedContracts.Take(code, kept);
        if (node.empty()) {
            const auto [stored, inserted] = exchange.CombinedContracts.try_emplace(code, kept);
            MadeFrom(inserted ? &stored->second : nullptr, kept);
            return;
        }
        m_combinedContracts.Return(std::move(exchange.CombinedContracts.insert(std::move(node)).node));
    }

    void AddContract(CombinedContract& combined, const CombinedContract::ContractKey& key, const Contract& kept)
    {
        auto node = m_contracts.Take(key, kept);
        if (node.empty()) {
            const size_t before = combined.Contracts.size();
            combined.AddContract(key, kept);
            MadeFrom(combined.Contracts.size() != before ? &combined.GetContract(key) : nullptr, kept);
            return;
        }
        m_contracts.Return(combined.AddContract(std::move(node)));
    }

    void AddExpiry(Contract& contract, const std::string& date, const Expiry& kept)
    {
        auto node = m_expiries.Take(date, kept);
        if (node.empty()) {
            const size_t before = contract.Expiries.size();
            contract.AddExpiry(date, kept, false);
            MadeFrom(contract.Expiries.size() != before ? &contract.GetExpiry(date) : nullptr, kept);
            return;
        }
        m_expiries.Return(std::move(contract.Expiries.insert(std::move(node)).node));
    }

    // Adds a series under a key the expiry does not hold: fill(series) on a spare series reset to
    // a new one's values (its loss row keeps its memory) or on a new one, then stored.
    template <typename FillT>
    void AddSeries(Expiry& expiry, const SeriesKey& key, FillT&& fill)
    {
        if (m_series.empty()) {
            Series series;
            fill(series);
            expiry.SeriesMap.emplace(key, std::move(series));
            return;
        }
        SeriesNode node = std::move(m_series.back());
        m_series.pop_back();
        node.key() = key;
        Series& series = node.mapped();
        std::vector<double> losses = std::move(series.Losses);
        losses.clear();
        series = Series();
        series.Losses = std::move(losses);
        try {
            fill(series);
        } catch (...) {
            m_series.push_back(std::move(node));
            throw;
        }
        expiry.SeriesMap.insert(std::move(node));
    }

    // Asks for the memory of the objects that the position placed ahead positions from now takes,
    // at the depth asked, given the kept objects it copies (null where not known yet, their slots
    // in the cache): the object parked under each, else a spare. Spares are taken from the back,
    // and most positions of an account place new objects, so the position being placed takes the
    // last spare of each class and the one ahead positions later the spare that many before it.
    void Prefetch(const CombinedContract* combined, const Contract* contract, const Expiry* expiry, size_t ahead,
                  PrefetchDepth depth)
    {
        m_exchanges.Prefetch(ahead, depth);
        m_combinedContracts.Prefetch(combined, ahead, depth);
        m_contracts.Prefetch(contract, ahead, depth);
        m_expiries.Prefetch(expiry, ahead, depth);
    }

private:
    // The spares of one class.
    template <typename NodeT>
    class Spares {
    public:
        // Frees them.
        void Clear() { m_spares.clear(); }

        void Store(NodeT node) { m_spares.push_back(std::move(node)); }

        // The spare taken out last, made equal to kept under the key; empty when there is none.
        template <typename KeyT, typename ObjectT>
        NodeT Take(const KeyT& key, const ObjectT& kept)
        {
            if (m_spares.empty()) {
                return NodeT();
            }
            NodeT node = std::move(m_spares.back());
            m_spares.pop_back();
            node.key() = key;
            node.mapped() = kept;
            return node;
        }

        // Puts back a node that a map did not take.
        void Return(NodeT node)
        {
            if (!node.empty()) {
                m_spares.push_back(std::move(node));
            }
        }

        void Prefetch(size_t ahead, PrefetchDepth depth)
        {
            if (m_spares.size() > ahead) {
                Calc::Prefetch(&m_spares[m_spares.size() - 1 - ahead].mapped(), depth);
            }
        }

    private:
        std::vector<NodeT> m_spares;
    };

    // The objects of one class made from kept ones: those parked, by the slot of the kept object
    // they were made from, and the spares.
    template <typename NodeT>
    class Objects {
    public:
        // Frees the spares; the parked objects stay.
        void Clear() { m_spares.Clear(); }

        // Parks an object made from a kept one under its slot, unless one is parked there already;
        // anything else becomes a spare.
        void Store(NodeT node)
        {
            const ModelOrigin& origin = node.mapped().Origin;
            if (origin.Kept() != nullptr && origin.Slot() != ModelOrigin::NoSlot) {
                if (origin.Slot() >= m_parked.size()) {
                    m_parked.resize(origin.Slot() + 1);
                }
                NodeT& parked = m_parked[origin.Slot()];
                if (parked.empty()) {
                    parked = std::move(node);
                    return;
                }
            }
            m_spares.Store(std::move(node));
        }

        // The object parked under kept with its figures restored, else the spare taken out last
        // made equal to kept, under the key; empty when there is neither.
        template <typename KeyT, typename ObjectT>
        NodeT Take(const KeyT& key, const ObjectT& kept)
        {
            if (NodeT* parked = Parked(kept)) {
                NodeT node = std::move(*parked);
                node.key() = key;
                node.mapped().RestoreFigures(kept);
                return node;
            }
            NodeT node = m_spares.Take(key, kept);
            MadeFrom(node.empty() ? nullptr : &node.mapped(), kept);
            return node;
        }

        void Return(NodeT node) { m_spares.Return(std::move(node)); }

        template <typename ObjectT>
        void Prefetch(const ObjectT* kept, size_t ahead, PrefetchDepth depth)
        {
            const NodeT* parked = kept == nullptr ? nullptr : Parked(*kept);
            if (parked == nullptr) {
                m_spares.Prefetch(ahead, depth);
            } else {
                Calc::Prefetch(&parked->mapped(), depth);
            }
        }

    private:
        // The node parked under kept's slot when it was made from kept; null when there is none.
        template <typename ObjectT>
        NodeT* Parked(const ObjectT& kept)
        {
            const uint32_t slot = kept.Origin.Slot();
            if (slot >= m_parked.size() || m_parked[slot].empty() || m_parked[slot].mapped().Origin.Kept() != &kept) {
                return nullptr;
            }
            return &m_parked[slot];
        }

        std::vector<NodeT> m_parked;
        Spares<NodeT> m_spares;
    };

    // Marks a copy of kept as made from it (nothing for none).
    template <typename ObjectT>
    static void MadeFrom(ObjectT* copy, const ObjectT& kept)
    {
        if (copy != nullptr) {
            copy->Origin.Set(&kept, kept.Origin.Slot());
        }
    }

    using SeriesNode = std::map<SeriesKey, Series>::node_type;

    // Takes every entry out of the map into the objects, each after collect(its object) took what
    // the object holds.
    template <typename MapT, typename ObjectsT, typename CollectT>
    static void CollectAll(MapT& map, ObjectsT& objects, CollectT&& collect)
    {
        while (!map.empty()) {
            const auto last = std::prev(map.end());
            collect(last->second);
            objects.Store(map.extract(last));
        }
    }

    Spares<ExchangeMap::node_type> m_exchanges;
    Objects<ModelMap<std::string, CombinedContract>::node_type> m_combinedContracts;
    Objects<ModelMap<CombinedContract::ContractKey, Contract>::node_type> m_contracts;
    Objects<ModelMap<std::string, Expiry>::node_type> m_expiries;
    std::vector<SeriesNode> m_series;
};

} // namespace Tolvarin::Calc

#endif
