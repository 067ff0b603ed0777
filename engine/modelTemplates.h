#ifndef TOLVARIN_ENGINE_MODELTEMPLATES_H
#define TOLVARIN_ENGINE_MODELTEMPLATES_H

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/logger.h"
#include "engine/engine.h"
#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/exchange.h"
#include "model/expiry.h"
#include "model/marginGroup.h"

namespace Tolvarin::Calc {

// The combined contracts, contracts and expiries that placement built from the records of the
// loaded files, each as it stood right after its loader, so that later accounts copy it instead of
// reading its records again. Each is kept under the index entry or record reference it was built
// from, which stay where they are while the files are loaded; loading or unloading a file forgets
// them all. An object whose building logged or counted anything is not kept: it is built again for
// every account, which so gets every message the loader gives.
class Engine::ModelTemplates {
public:
    // The objects of the accounts margined before, each returned to the kept copy it was made from,
    // so that a later account takes one instead of copying the kept copy (and a finished account
    // frees nothing). A spare equals its kept copy whatever it held before, so the figures of one
    // account never reach another. At most one spare per kept copy is in use at a time.
    template <typename MapT>
    class Spares {
    public:
        using Object = typename MapT::mapped_type;
        using Node = typename MapT::node_type;

        // Files a copy of kept under the key unless the key is present: a spare of kept when there
        // is one. Gives the object under the key and whether it was added.
        std::pair<typename MapT::iterator, bool> Add(MapT& map, const typename MapT::key_type& key, const Object& kept)
        {
            const auto spares = m_spares.find(&kept);
            if (spares == m_spares.end() || spares->second.empty()) {
                const auto added = map.try_emplace(key, kept);
                if (added.second) {
                    m_madeFrom[&added.first->second] = &kept;
                }
                return added;
            }
            Node node = std::move(spares->second.back());
            spares->second.pop_back();
            node.key() = key;
            auto inserted = map.insert(std::move(node));
            if (!inserted.inserted) {
                spares->second.push_back(std::move(inserted.node));
                return {inserted.position, false};
            }
            m_madeFrom[&inserted.position->second] = &kept;
            return {inserted.position, true};
        }

        // Takes every object that Add made out of the map: reset(object, kept) returns it to its
        // kept copy, and it is kept as a spare. The rest stays in the map.
        template <typename ResetT>
        void Retire(MapT& map, ResetT&& reset)
        {
            for (auto at = map.begin(); at != map.end();) {
                const auto made = m_madeFrom.find(&at->second);
                if (made == m_madeFrom.end()) {
                    ++at;
                    continue;
                }
                const Object& kept = *made->second;
                Node node = map.extract(at++);
                reset(node.mapped(), kept);
                m_spares[&kept].push_back(std::move(node));
            }
        }

        // Forgets what Add made; called once the model has been retired, so that an object that
        // left the model otherwise is never taken for one Add made.
        void Forget() { m_madeFrom.clear(); }

        void Clear()
        {
            m_madeFrom.clear();
            m_spares.clear();
        }

    private:
        std::unordered_map<const Object*, const Object*> m_madeFrom;
        std::unordered_map<const Object*, std::vector<Node>> m_spares;
    };

    using SeriesNode = std::map<SeriesKey, Series>::node_type;

    template <typename ObjectT>
    using Templates = std::unordered_map<const void*, ObjectT>;

    // Puts the object of the key into the account's model: add(the kept copy) when there is one,
    // else load() and then, when it logged nothing, keeps a copy of built(). The kept copy is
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

    // Returns the objects of the margin groups' last account to their kept copies as spares, its
    // series to the free series; what was not made from a kept copy is left in the model.
    void Retire(std::map<std::string, MarginGroup>& marginGroups)
    {
        for (auto& [groupCode, group] : marginGroups) {
            for (auto& [exchangeCode, exchange] : group.Exchanges) {
                for (auto& [combinedCode, combined] : exchange.CombinedContracts) {
                    for (auto& [contractKey, contract] : combined.Contracts) {
                        m_expirySpares.Retire(contract.Expiries, [&](Expiry& expiry, const Expiry& kept) {
                            while (!expiry.SeriesMap.empty()) {
                                m_freeSeries.push_back(expiry.SeriesMap.extract(expiry.SeriesMap.begin()));
                            }
                            expiry = kept;
                        });
                    }
                    m_contractSpares.Retire(combined.Contracts,
                                            [](Contract& contract, const Contract& kept) { contract = kept; });
                }
                m_combinedSpares.Retire(exchange.CombinedContracts,
                                        [](CombinedContract& combined, const CombinedContract& kept) {
                                            combined.AssignFrom(kept);
                                        });
            }
            m_exchangeSpares.Retire(group.Exchanges, [](Exchange& exchange, const Exchange& kept) { exchange = kept; });
        }
        m_expirySpares.Forget();
        m_contractSpares.Forget();
        m_combinedSpares.Forget();
        m_exchangeSpares.Forget();
    }

    // A series node for the key: a free one when there is one (holding the figures of an earlier
    // series, which its builder replaces member by member), else a new one.
    SeriesNode TakeSeries(const SeriesKey& key)
    {
        if (m_freeSeries.empty()) {
            std::map<SeriesKey, Series> made;
            made.try_emplace(key);
            return made.extract(made.begin());
        }
        SeriesNode node = std::move(m_freeSeries.back());
        m_freeSeries.pop_back();
        node.key() = key;
        return node;
    }

    void Clear()
    {
        m_combinedContracts.clear();
        m_contracts.clear();
        m_expiries.clear();
        m_exchangeSpares.Clear();
        m_combinedSpares.Clear();
        m_contractSpares.Clear();
        m_expirySpares.Clear();
        m_freeSeries.clear();
    }

    Templates<CombinedContract> m_combinedContracts;  // by the index entry of its records
    Templates<Contract> m_contracts;                  // by the contract entry of its record "40"
    Templates<Expiry> m_expiries;                     // by the reference of its record "50"
    // The spares of the exchange templates and of the kept copies above.
    Spares<std::map<std::string, Exchange>> m_exchangeSpares;
    Spares<std::map<std::string, CombinedContract>> m_combinedSpares;
    Spares<std::map<CombinedContract::ContractKey, Contract>> m_contractSpares;
    Spares<std::map<std::string, Expiry>> m_expirySpares;
    std::vector<SeriesNode> m_freeSeries;
};

} // namespace Tolvarin::Calc

#endif
