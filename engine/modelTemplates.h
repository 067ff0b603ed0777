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
    // kept is not null.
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
            kept = &templates.emplace(key, Kept(built())).first->second;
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

// The model objects of the last account, kept for the next one instead of being freed: when an
// account needs a copy of a kept object, a spare of the same class (the one taken out last, so
// the most recently used memory) is assigned it, which reuses the memory of its strings, rows and
// nodes (ModelMap); series take the figures of their next risk array. Only what an account
// places is in its model, in the order of its keys, exactly as with fresh copies.
class MarginRun::ModelSpares {
public:
    // Takes every object out of the margin groups' exchanges into the spares, leaving them empty.
    // Spares that the last account did not take are freed first, so that the spares never hold
    // more than one account's model (objects that placement loads rather than copies, such as
    // those whose building logged, are never taken).
    void Collect(std::map<std::string, MarginGroup>& marginGroups)
    {
        m_exchanges.clear();
        m_combinedContracts.clear();
        m_contracts.clear();
        m_expiries.clear();
        m_series.clear();
        for (auto& [code, group] : marginGroups) {
            CollectAll(group.Exchanges, m_exchanges, [&](Exchange& exchange) {
                CollectAll(exchange.CombinedContracts, m_combinedContracts, [&](CombinedContract& combined) {
                    CollectAll(combined.Contracts, m_contracts, [&](Contract& contract) {
                        CollectAll(contract.Expiries, m_expiries, [&](Expiry& expiry) {
                            CollectAll(expiry.SeriesMap, m_series, [](Series&) {});
                        });
                    });
                });
            });
        }
    }

    // Each adds, under a key the map does not hold, an object equal to the kept one: a spare made
    // equal to it when there is one, else a copy. The exchange goes in before next (the first
    // entry past its code) and its place is returned.
    using ExchangeMap = ModelMap<std::string, Exchange>;
    ExchangeMap::iterator AddExchange(ExchangeMap& exchanges, ExchangeMap::iterator next, const std::string& code,
                                      const Exchange& kept)
    {
        auto node = Take(m_exchanges, code, kept);
        if (node.empty()) {
            return exchanges.try_emplace(next, code, kept);
        }
        const auto stored = exchanges.insert(next, std::move(node));
        Return(m_exchanges, std::move(node));
        return stored;
    }

    void AddCombinedContract(Exchange& exchange, const std::string& code, const CombinedContract& kept)
    {
        auto node = Take(m_combinedContracts, code, kept);
        if (node.empty()) {
            exchange.AddCombinedContract(code, kept);
            return;
        }
        Return(m_combinedContracts, std::move(exchange.CombinedContracts.insert(std::move(node)).node));
    }

    void AddContract(CombinedContract& combined, const CombinedContract::ContractKey& key, const Contract& kept)
    {
        auto node = Take(m_contracts, key, kept);
        if (node.empty()) {
            combined.AddContract(key, kept);
            return;
        }
        Return(m_contracts, combined.AddContract(std::move(node)));
    }

    void AddExpiry(Contract& contract, const std::string& date, const Expiry& kept)
    {
        auto node = Take(m_expiries, date, kept);
        if (node.empty()) {
            contract.AddExpiry(date, kept, false);
            return;
        }
        Return(m_expiries, std::move(contract.Expiries.insert(std::move(node)).node));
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

    // Asks for the memory of the spares that the objects placed ahead positions from now take, at
    // the depth asked. Spares are taken from the back, and most positions of an account place
    // new objects, so the position being placed takes the last spare of each class and the one
    // ahead positions later the spare that many before it.
    void Prefetch(size_t ahead, PrefetchDepth depth)
    {
        PrefetchAhead(m_exchanges, ahead, depth);
        PrefetchAhead(m_combinedContracts, ahead, depth);
        PrefetchAhead(m_contracts, ahead, depth);
        PrefetchAhead(m_expiries, ahead, depth);
    }

private:
    template <typename NodeT>
    static void PrefetchAhead(std::vector<NodeT>& spares, size_t ahead, PrefetchDepth depth)
    {
        if (spares.size() > ahead) {
            Calc::Prefetch(&spares[spares.size() - 1 - ahead].mapped(), depth);
        }
    }

    using SeriesNode = std::map<SeriesKey, Series>::node_type;

    // Takes every entry out of the map into the spares, each after collect(its object) took what
    // the object holds.
    template <typename MapT, typename CollectT>
    static void CollectAll(MapT& map, std::vector<typename MapT::node_type>& spares, CollectT&& collect)
    {
        while (!map.empty()) {
            const auto last = std::prev(map.end());
            collect(last->second);
            spares.push_back(map.extract(last));
        }
    }

    // The spare taken out last, made equal to kept under the key; empty when there is none.
    template <typename NodeT, typename KeyT, typename ObjectT>
    static NodeT Take(std::vector<NodeT>& spares, const KeyT& key, const ObjectT& kept)
    {
        if (spares.empty()) {
            return NodeT();
        }
        NodeT node = std::move(spares.back());
        spares.pop_back();
        node.key() = key;
        node.mapped() = kept;
        return node;
    }

    // Puts back a node that a map did not take.
    template <typename NodeT>
    static void Return(std::vector<NodeT>& spares, NodeT node)
    {
        if (!node.empty()) {
            spares.push_back(std::move(node));
        }
    }

    std::vector<ExchangeMap::node_type> m_exchanges;
    std::vector<ModelMap<std::string, CombinedContract>::node_type> m_combinedContracts;
    std::vector<ModelMap<CombinedContract::ContractKey, Contract>::node_type> m_contracts;
    std::vector<ModelMap<std::string, Expiry>::node_type> m_expiries;
    std::vector<SeriesNode> m_series;
};

} // namespace Tolvarin::Calc

#endif
