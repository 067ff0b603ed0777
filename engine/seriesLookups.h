#ifndef TOLVARIN_ENGINE_SERIESLOOKUPS_H
#define TOLVARIN_ENGINE_SERIESLOOKUPS_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/position.h"
#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/expiry.h"
#include "params/riskArrayTable.h"

namespace Tolvarin::Calc {

// What placement finds for the contract and expiry a position names, from the loaded files alone:
// the same for every account of a margin run. A null pointer stands for a look-up that found
// nothing.
struct Engine::SeriesLookup {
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

// The look-ups of a margin run by (exchange, contract, contract type, expiry), each made at the
// first position that names it. Made for one run only, while no file can be loaded or unloaded.
class Engine::SeriesLookups {
public:
    template <typename MakeT>
    SeriesLookup& Find(const Positions::Position& position, MakeT&& make)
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

private:
    std::string m_key;
    std::unordered_map<std::string, SeriesLookup> m_lookups;
};

} // namespace Tolvarin::Calc

#endif
