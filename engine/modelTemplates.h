#ifndef TOLVARIN_ENGINE_MODELTEMPLATES_H
#define TOLVARIN_ENGINE_MODELTEMPLATES_H

#include <unordered_map>

#include "common/logger.h"
#include "engine/marginRun.h"
#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/expiry.h"

namespace Tolvarin::Calc {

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

} // namespace Tolvarin::Calc

#endif
