#include "params/index.h"

#include <atomic>
#include <initializer_list>
#include <new>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "common/logger.h"
#include "common/message.h"

namespace Tolvarin::Params {

namespace {

// Every name a record reference has held, kept until the library is unloaded (ReleaseNames), so
// that references stay valid as long as anything can hold one. A release starts a new generation,
// so that no thread takes a name it remembers from the names released.
struct FileNames {
    std::set<std::string, std::less<>> names;
};

std::mutex g_namesMutex;
FileNames* g_names = nullptr;
std::atomic<uint64_t> g_namesGeneration{1};

struct LastName {
    uint64_t generation = 0;
    const std::string* name = nullptr;
};

} // namespace

const std::string& RecordFileName::EmptyName()
{
    // Made in static storage and never destroyed: any teardown can still read it.
    alignas(std::string) static unsigned char storage[sizeof(std::string)];
    static const std::string* const empty = new (storage) std::string();
    return *empty;
}

const std::string& RecordFileName::Intern(std::string_view name)
{
    if (name.empty()) {
        return EmptyName();
    }
    // References are made from one file at a time: the name interned last by this thread serves
    // without taking the lock.
    thread_local LastName last;
    const uint64_t generation = g_namesGeneration.load(std::memory_order_acquire);
    if (last.generation == generation && *last.name == name) {
        return *last.name;
    }
    std::lock_guard<std::mutex> lock(g_namesMutex);
    if (g_names == nullptr) {
        g_names = new FileNames();
    }
    auto found = g_names->names.find(name);
    if (found == g_names->names.end()) {
        found = g_names->names.emplace(name).first;
    }
    last = LastName{g_namesGeneration.load(std::memory_order_relaxed), &*found};
    return *found;
}

void RecordFileName::ReleaseNames()
{
    std::lock_guard<std::mutex> lock(g_namesMutex);
    delete g_names;
    g_names = nullptr;
    g_namesGeneration.fetch_add(1, std::memory_order_release);
}

bool Index::ContractKeyLess::operator()(const ContractKey& a, const ContractKey& b) const
{
    if (const int order = std::get<0>(a).compare(std::get<0>(b))) {
        return order < 0;
    }
    if (const int order = std::get<1>(a).compare(std::get<1>(b))) {
        return order < 0;
    }
    return std::get<2>(a) < std::get<2>(b);
}

Index::Index() = default;

Index::~Index() = default;

void Index::AddICSpreads(RecordRef ref)
{
    m_pendingICSpreads.push_back(std::move(ref));
}

void Index::AddCombinedContract(std::string combinedCode, std::string initialMarginGroup, RecordRef ref)
{
    // The lists keep their room for the records of the next combined contract.
    for (std::vector<RecordRef>* list :
         {&m_current.m_monthTiers, &m_current.m_tierSpreads, &m_current.m_promptDates, &m_current.m_icTiers,
          &m_current.m_strategyDetails, &m_current.m_custMarginRatios, &m_current.m_clearingHouseMarginRatios}) {
        list->clear();
    }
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
    // Files list their contracts mostly in key order: the end is tried first.
    const size_t before = m_contracts.size();
    const auto found = m_contracts.try_emplace(
        m_contracts.end(), ContractKey(m_exchangeCode, std::move(contractCode), std::move(genericType)));
    if (m_contracts.size() != before) {
        ContractEntry& entry = found->second;
        entry.m_contractRef = std::move(ref);
        entry.m_exchangeCode = m_exchangeCode;
        entry.m_combinedContract = m_current;
    }
    m_lastContract = &found->second;
}

void Index::AddContractExpiry(std::string expiryDate, RecordRef ref)
{
    if (m_lastContract == nullptr) {
        Common::LogWarning(Common::Message(3).Arg(ref.m_line).Arg("Expiry record 50 without contract record 40"));
        return;
    }
    // Dates mostly come in ascending order: the end is tried first.
    std::map<std::string, RecordRef>& expiries = m_lastContract->m_expiries;
    expiries.try_emplace(expiries.end(), std::move(expiryDate))->second = std::move(ref);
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
    m_lastContract = nullptr;
}

} // namespace Tolvarin::Params
