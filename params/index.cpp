#include "params/index.h"

#include <utility>

#include "common/logger.h"
#include "common/message.h"

namespace Tolvarin::Params {

Index::Index() = default;

Index::~Index() = default;

void Index::AddICSpreads(RecordRef ref)
{
    m_pendingICSpreads.push_back(std::move(ref));
}

void Index::AddCombinedContract(std::string combinedCode, std::string initialMarginGroup, RecordRef ref)
{
    m_current = IndexEntry();
    m_current.m_combinedCode = std::move(combinedCode);
    m_current.m_initialMarginGroup = std::move(initialMarginGroup);
    m_current.m_combinedContractRef = std::move(ref);
}

void Index::AddMonthTiers(RecordRef ref)
{
    m_current.m_monthTiers.push_back(std::move(ref));
}

void Index::AddTierSpreads(RecordRef ref)
{
    m_current.m_tierSpreads.push_back(std::move(ref));
}

void Index::AddPromptDates(RecordRef ref)
{
    m_current.m_promptDates.push_back(std::move(ref));
}

void Index::AddICTiers(RecordRef ref)
{
    m_current.m_icTiers.push_back(std::move(ref));
}

void Index::AddStrategyDetails(RecordRef ref)
{
    m_current.m_strategyDetails.push_back(std::move(ref));
}

void Index::AddCustMarginRatios(RecordRef ref)
{
    m_current.m_custMarginRatios.push_back(std::move(ref));
}

void Index::AddClearingHouseMarginRatios(RecordRef ref)
{
    m_current.m_clearingHouseMarginRatios.push_back(std::move(ref));
}

void Index::AddContract(std::string contractCode, std::string genericType, RecordRef ref)
{
    ContractKey key(m_exchangeCode, std::move(contractCode), std::move(genericType));
    auto found = m_contracts.find(key);
    if (found == m_contracts.end()) {
        ContractEntry entry;
        entry.m_contractRef = std::move(ref);
        entry.m_exchangeCode = m_exchangeCode;
        entry.m_combinedContract = m_current;
        m_contracts.emplace(key, std::move(entry));
    }
    m_lastContract = std::move(key);
}

void Index::AddContractExpiry(std::string expiryDate, RecordRef ref)
{
    auto contract = m_lastContract ? m_contracts.find(*m_lastContract) : m_contracts.end();
    if (contract == m_contracts.end()) {
        Common::LogWarning(Common::Message(3).Arg(ref.m_line).Arg("Expiry record 50 without contract record 40"));
        return;
    }
    contract->second.m_expiries[std::move(expiryDate)] = std::move(ref);
}

ContractEntry Index::FindContract(const std::string& exchangeCode, const std::string& contractCode,
                                  const std::string& genericType) const
{
    auto found = m_contracts.find(ContractKey(exchangeCode, contractCode, genericType));
    return found == m_contracts.end() ? ContractEntry() : found->second;
}

void Index::Clear()
{
    m_pendingICSpreads.clear();
    m_contracts.clear();
    m_lastContract.reset();
}

} // namespace Tolvarin::Params
