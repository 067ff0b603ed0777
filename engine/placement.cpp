// Position placement: the first step of margining an account. The model is emptied and rebuilt
// from the records of the loaded files for every account, holding only what its positions touch
// (its objects made of those of the account before, which keeps their memory); a position that
// cannot be placed is reported and left out of the calculation.

#include <string>

#include "common/logger.h"
#include "common/message.h"
#include "engine/marginRun.h"
#include "engine/modelTemplates.h"
#include "engine/parameterFileAccess.h"
#include "engine/position.h"
#include "engine/positionSet.h"
#include "engine/seriesLookups.h"

namespace Tolvarin::Calc {

using Common::Message;
using Positions::Position;
using Positions::PositionSet;

namespace {

const char* const RegimeReason = "Both Regime and Customer Type must be specifed on a position";
const char* const GenericTypeReason = "No Generic Type found for Contract Type ";
const char* const ContractReason = "Unable to find exchange/contract/generic type in Risk Parameter data";
const char* const MarginGroupReason = "Cannot find margin group";
const char* const ExpiryReason = "Unable to find expiry date in Risk Parameter data";
const char* const StrikeReason = "Unable to find strike price in Risk Parameter data";

// Reports a position left out: message 4, a counted warning unless it is only a note.
void Reject(const Position& position, const std::string& reason, bool asNote = false)
{
    Message message(4);
    message.Arg(position.Line).Arg(reason).Arg(position.ToString());
    if (asNote) {
        Common::LogNote(message);
    } else {
        Common::LogWarning(message);
    }
}

} // namespace

void MarginRun::PlacePositions(PositionSet& set, const std::vector<Position>& positions, uint64_t& placed,
                               uint64_t total)
{
    // Every account is margined on a model of its own: only the margin groups stay. What the
    // last account placed waits for this one as spares.
    m_modelSpares->Collect(m_marginGroups);
    for (auto& [code, group] : m_marginGroups) {
        group.Results = Results();
        group.HasExpiryGroups = false;
    }
    // Within a margin run each contract and expiry is looked up once for all its accounts. The
    // look-ups of all the account's positions come first, each independent of the others, so that
    // their memory is read side by side; then the memory of the kept objects and spares that
    // placing the next positions copies is asked for while this one is placed: the look-up four
    // positions ahead, the objects three ahead, the nodes and rows they point to two ahead, what
    // those point to one ahead.
    m_accountLookups.clear();
    for (const Position& position : positions) {
        m_accountLookups.push_back(
            &m_seriesLookups->Find(position, [&](SeriesLookup& made) { LookUpSeries(position, made); }));
    }
    for (size_t i = 0; i < positions.size(); ++i) {
        if (m_progressCallback != nullptr) {
            ++placed;
            ReportProgress(placed, total);
        }
        if (i + 4 < positions.size()) {
            Prefetch(m_accountLookups[i + 4]);
        }
        if (i + 3 < positions.size()) {
            PrefetchKept(*m_accountLookups[i + 3], 3, PrefetchDepth::Object);
        }
        if (i + 2 < positions.size()) {
            PrefetchKept(*m_accountLookups[i + 2], 2, PrefetchDepth::Parts);
        }
        if (i + 1 < positions.size()) {
            PrefetchKept(*m_accountLookups[i + 1], 1, PrefetchDepth::Inside);
        }
        PlacePosition(set, positions[i], *m_accountLookups[i]);
    }
}

void MarginRun::PrefetchKept(const SeriesLookup& lookup, size_t ahead, PrefetchDepth depth) const
{
    m_modelSpares->Prefetch(ahead, depth);
    Prefetch(lookup.m_exchangeTemplate, depth);
    Prefetch(lookup.m_combinedTemplate, depth);
    Prefetch(lookup.m_contractTemplate, depth);
    Prefetch(lookup.m_expiryTemplate, depth);
}

void MarginRun::LookUpSeries(const Position& position, SeriesLookup& lookup)
{
    lookup.m_genericType = Loaded().Reference().GenericType(position.ContractType);
    if (lookup.m_genericType.empty()) {
        return;
    }
    const auto contractEntry = Loaded().RecordIndex().m_contracts.find(
        Params::Index::ContractKey(position.ExchangeCode, position.ContractCode, lookup.m_genericType));
    if (contractEntry == Loaded().RecordIndex().m_contracts.end() || contractEntry->second.m_contractRef.IsEmpty()) {
        return;
    }
    const Params::ContractEntry& entry = contractEntry->second;
    lookup.m_entry = &entry;
    const auto group = m_marginGroups.find(entry.m_combinedContract.m_initialMarginGroup);
    if (group == m_marginGroups.end()) {
        return;
    }
    lookup.m_group = &group->second;
    const auto exchangeTemplate = Loaded().Exchanges().find(entry.m_exchangeCode);
    lookup.m_exchangeTemplate = exchangeTemplate == Loaded().Exchanges().end() ? nullptr : &exchangeTemplate->second;
    const auto expiryRef = entry.m_expiries.find(position.ExpiryDate);
    lookup.m_expiryRef = expiryRef == entry.m_expiries.end() ? nullptr : &expiryRef->second;
}

void MarginRun::PlacePosition(const PositionSet& set, const Position& position, SeriesLookup& lookup)
{
    // The regime and customer type come as a pair or not at all.
    if (position.Regime.empty() != position.CustomerType.empty()) {
        Reject(position, RegimeReason);
        return;
    }
    const std::string& genericType = lookup.m_genericType;
    if (genericType.empty()) {
        Reject(position, GenericTypeReason + position.ContractType);
        return;
    }
    if (lookup.m_entry == nullptr) {
        Reject(position, ContractReason);
        return;
    }
    const Params::ContractEntry& entry = *lookup.m_entry;
    const Params::IndexEntry& records = entry.m_combinedContract;

    if (lookup.m_group == nullptr) {
        Reject(position, MarginGroupReason);
        return;
    }
    // The exchange's place in the account's model, where a new one goes in when it is missing.
    auto exchange = lookup.m_group->Exchanges.lower_bound(entry.m_exchangeCode);
    if (exchange == lookup.m_group->Exchanges.end() || exchange->first != entry.m_exchangeCode) {
        // A contract filed before any exchange record of its files has no exchange to hang in.
        if (lookup.m_exchangeTemplate == nullptr) {
            Reject(position, ContractReason);
            return;
        }
        exchange = m_modelSpares->AddExchange(lookup.m_group->Exchanges, exchange, entry.m_exchangeCode,
                                              *lookup.m_exchangeTemplate);
    }

    if (!m_modelTemplates) {
        m_modelTemplates = std::make_shared<ModelTemplates>();
    }
    Exchange& accountExchange = exchange->second;
    const std::string& combinedCode = records.m_combinedCode;
    // Each level is looked up once; only an object just placed is looked up again.
    auto placedCombined = accountExchange.CombinedContracts.find(combinedCode);
    if (placedCombined == accountExchange.CombinedContracts.end()) {
        ModelTemplates::Place(
            m_modelTemplates->m_combinedContracts, &records, lookup.m_combinedTemplate,
            [&] {
                VisitReferencedFile(*this, records.m_combinedContractRef,
                                    [&](auto& file) { LoadCombinedContract(accountExchange, combinedCode, entry, file); });
            },
            [&] { return accountExchange.GetCombinedContract(combinedCode); },
            [&](const CombinedContract& kept) { m_modelSpares->AddCombinedContract(accountExchange, combinedCode, kept); });
    }
    CombinedContract& combinedContract = placedCombined != accountExchange.CombinedContracts.end()
                                             ? placedCombined->second
                                             : accountExchange.GetCombinedContract(combinedCode);

    const CombinedContract::ContractKey contractKey(position.ContractCode, genericType);
    auto placedContract = combinedContract.Contracts.find(contractKey);
    if (placedContract == combinedContract.Contracts.end()) {
        const Params::RecordRef& ref = entry.m_contractRef;
        ModelTemplates::Place(
            m_modelTemplates->m_contracts, &entry, lookup.m_contractTemplate,
            [&] {
                VisitReferencedFile(*this, ref,
                                    [&](auto& file) { LoadContract(combinedContract, contractKey, ref.m_line, file); });
            },
            [&] { return combinedContract.GetContract(contractKey); },
            [&](const Contract& kept) { m_modelSpares->AddContract(combinedContract, contractKey, kept); });
    }
    Contract& contract = placedContract != combinedContract.Contracts.end() ? placedContract->second
                                                                            : combinedContract.GetContract(contractKey);

    // An expiry already built came from the same entry, which gives the start of its risk arrays.
    if (lookup.m_expiryRef == nullptr) {
        Reject(position, ExpiryReason);
        return;
    }
    const Params::RecordRef& ref = *lookup.m_expiryRef;
    auto placedExpiry = contract.Expiries.find(position.ExpiryDate);
    if (placedExpiry == contract.Expiries.end()) {
        ModelTemplates::Place(
            m_modelTemplates->m_expiries, &ref, lookup.m_expiryTemplate,
            [&] {
                VisitReferencedFile(*this, ref,
                                    [&](auto& file) { LoadExpiry(contract, position.ExpiryDate, ref.m_line, file); });
            },
            [&] { return contract.GetExpiry(position.ExpiryDate); },
            [&](const Expiry& kept) { m_modelSpares->AddExpiry(contract, position.ExpiryDate, kept); });
    }
    Expiry& expiry =
        placedExpiry != contract.Expiries.end() ? placedExpiry->second : contract.GetExpiry(position.ExpiryDate);

    const SeriesKey seriesKey{position.StrikePrice, position.ContractType};
    auto placedSeries = expiry.SeriesMap.find(seriesKey);
    if (placedSeries == expiry.SeriesMap.end()) {
        const bool found = VisitReferencedFile(*this, ref, [&](auto& file) {
            return FindRiskArray(position, m_allowNearestStrike, expiry, ref, seriesKey, lookup.m_riskArrays, file);
        });
        if (!found) {
            if (!set.quietMissing) {
                Common::LogNote(Message(23).Arg(position.Line).Arg(position.ToString()));
            }
            Reject(position, StrikeReason, set.quietMissing);
            return;
        }
    }
    Series& series = placedSeries != expiry.SeriesMap.end() ? placedSeries->second : expiry.GetSeries(seriesKey);
    series.NetPosition += position.NetOpenLots;
}

} // namespace Tolvarin::Calc
