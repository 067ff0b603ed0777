// Position allocation: mappings of positions in one series onto positions in other series, chains
// of mappings resolved onto their final targets, and the position mapping records "21".
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "generator/generator.h"
#include "generator/inputFiles.h"
#include "generator/outputRecords.h"

namespace Tolvarin::Calc {

using Params::SeriesId;
using Params::SeriesMapping;

namespace {

// The generic type under which a contract type's contract is kept: calls and puts are options.
std::string LookupType(const std::string& contractType)
{
    // C, P and O all lead to the one contract kept under O, while other types are looked up
    // unchanged.
    return (contractType == "C" || contractType == "P") ? std::string("O") : contractType;
}

// A mapping onto its own series (the exchange is not compared).
bool IsIdentity(const SeriesMapping& mapping)
{
    return mapping.ContractCode == mapping.MappedContractCode && mapping.ContractType == mapping.MappedContractType &&
           mapping.ExpiryDate == mapping.MappedExpiryDate && mapping.StrikePrice == mapping.MappedStrikePrice;
}

} // namespace

Contract* Generator::FindContractOfType(const std::string& contractCode, const std::string& contractType) const
{
    // The contracts must be loaded before this is used; a pair of code and type that is not found
    // gives null, which callers have to test.
    const auto found = m_contracts.find({contractCode, LookupType(contractType)});
    return found == m_contracts.end() ? nullptr : found->second;
}

int32_t Generator::OnPositionAllocationRecord(RowContainer& container)
{
    const Row& row = *container();
    const std::string contractCode = row["ContractCode"].Value(true);
    // A row whose code is empty or longer than 3 characters is passed over without a message.
    if (contractCode.empty() || contractCode.size() > 3) {
        return container.File().Context();
    }
    const std::string contractType = row["ContractType"].Value(true);
    const int32_t strike = row["StrikePrice"].AsLong(true);
    // A strike-0 option row of a product that allocates positions stands for every strike.
    bool allStrikes = false;
    // A call row with strike 0 whose contract has a nonzero PositionAllocation is marked for all
    // strikes. With an unknown contract, or one that does not allocate, it remains a mapping of
    // strike 0 alone.
    if (strike == 0 && LookupType(contractType) == "O") {
        const Contract* contract = FindContractOfType(contractCode, contractType);
        allStrikes = contract != nullptr && contract->PositionAllocation != 0;
    }
    const SeriesMapping mapping(m_exchangeCode, contractCode, contractType, row["ExpiryDate"].Value(true), strike,
                                m_exchangeCode, row["MappedContractCode"].Value(true),
                                row["MappedContractType"].Value(true), row["MappedExpiryDate"].Value(true),
                                row["MappedStrikePrice"].AsLong(true), row["CompositeDelta"].AsDouble(true),
                                allStrikes);
    AddPositionMapping(mapping.Key(), mapping);
    return container.File().Context();
}

void Generator::AddPositionMapping(const SeriesId& key, const SeriesMapping& mapping)
{
    // Mappings of one series are appended, so a position can be split over several targets, and a
    // repeated row is kept twice.
    m_positionMappings[key].push_back(mapping);
}

void Generator::DenormalisePositionAllocations()
{
    for (uint64_t pass = 1;; ++pass) {
        // With padt at 3, passes 1 to 3 may run and a fourth throws. The last pass has to find
        // nothing to change, so A to B, B to C and C to D need three: two that join and one that
        // confirms. The limit also stops chains that would go on forming mappings.
        if (pass > m_switches.padt) {
            ZEQ_THROW(Common::Message(413));
        }
        Common::LogNote("Pass " + Common::ToString(pass) + " of " + Common::ToString(m_switches.padt));

        // Mappings formed in this pass take part from the next pass on.
        std::vector<SeriesMapping> formed;
        bool changed = false;
        for (auto& entry : m_positionMappings) {
            for (SeriesMapping& mapping : entry.second) {
                // Terminal mappings must be left alone: if B maps onto itself with delta 0.5, A to
                // B would otherwise meet that step again in each pass and be halved each time.
                if (mapping.AllStrikes || mapping.Replaced || mapping.Terminal || IsIdentity(mapping)) {
                    continue;
                }
                // The last member is false, so the lookup asks for mappings of this very strike
                // and not for those that stand for all strikes.
                const SeriesId target{mapping.MappedExchangeCode, mapping.MappedContractCode,
                                      mapping.MappedContractType, mapping.MappedExpiryDate,
                                      mapping.MappedStrikePrice, false};
                const auto next = m_positionMappings.find(target);
                if (next == m_positionMappings.end()) {
                    continue;
                }
                bool replaced = false;
                for (const SeriesMapping& step : next->second) {
                    // A step replaced earlier in this pass is skipped, as its successor is not in
                    // the map yet. The mapping then stays as it is and is joined to that successor
                    // in the next pass, so the order in which the series are visited does not lose
                    // a link.
                    if (step.Replaced || step.ContractCode != mapping.MappedContractCode ||
                        step.ContractType != mapping.MappedContractType ||
                        step.ExpiryDate != mapping.MappedExpiryDate || step.StrikePrice != mapping.MappedStrikePrice) {
                        continue;
                    }
                    // The deltas multiply along the chain: A to B with 0.5 and B to C with 0.8
                    // give A to C with 0.4. Each usable step forms its own mapping, so a split
                    // target splits the source too.
                    SeriesMapping resolved(mapping.ExchangeCode, mapping.ContractCode, mapping.ContractType,
                                           mapping.ExpiryDate, mapping.StrikePrice, step.MappedExchangeCode,
                                           step.MappedContractCode, step.MappedContractType,
                                           step.MappedExpiryDate, step.MappedStrikePrice,
                                           step.CompositeDelta * mapping.CompositeDelta, false);
                    // Through a series that maps onto itself the chain ends.
                    resolved.Terminal = IsIdentity(step);
                    formed.push_back(resolved);
                    replaced = true;
                }
                if (replaced) {
                    // The mapping is marked and not erased, which keeps the list intact while it
                    // is walked; WritePositionMappings passes over it.
                    mapping.Replaced = true;
                    changed = true;
                }
            }
        }
        // Adding waits until the loops are done, because appending to a list being walked could
        // invalidate its iterators and the references into it.
        for (const SeriesMapping& mapping : formed) {
            AddPositionMapping(mapping.Key(), mapping);
        }
        if (!changed) {
            return;
        }
    }
}

void Generator::WritePositionMappings()
{
    // This relies on DenormalisePositionAllocations having run; before that, intermediate links of
    // a chain would be written as if they were final.
    for (const auto& entry : m_positionMappings) {
        if (entry.first.AllStrikes) {
            continue;
        }
        for (const SeriesMapping& mapping : entry.second) {
            if (mapping.Replaced) {
                continue;
            }
            // Only a mapping onto an expiry that the generation knows reaches the margin engine.
            const Contract* target = FindContractOfType(mapping.MappedContractCode, mapping.MappedContractType);
            // The target's contract may be unknown, so null is tested first. A mapping that fails
            // either test is dropped without a message.
            if (target != nullptr && target->HasExpiry(mapping.MappedExpiryDate)) {
                WritePositionMappingRecord(mapping, m_outputStream);
            }
        }
    }
}

} // namespace Tolvarin::Calc
