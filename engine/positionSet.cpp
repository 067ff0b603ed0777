#include "engine/positionSet.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/xmlOutput.h"

namespace Tolvarin::Positions {

namespace {

// The current target with a set's detail callback in place of the current one.
Common::XmlTarget DetailTarget(ZEQ_ResultsDetailCallbackBase* callback, uint32_t setId)
{
    return Common::XmlTarget{Common::g_xmlStream, callback, setId};
}

} // namespace

PositionSet::PositionSet(uint32_t id, SetCallbacks callbacks, const DocumentFactory& createDocument)
    : m_id(id), m_callbacks(std::move(callbacks))
{
    if (DetailCallback() == nullptr) {
        return;
    }
    const Common::XmlTargetScope target(DetailTarget(DetailCallback(), m_id));
    m_detailDocument = std::make_unique<std::string>(createDocument());
}

PositionSet::~PositionSet()
{
    CloseDetailDocument();
}

void PositionSet::CloseDetailDocument() noexcept
{
    if (m_detailDocument) {
        try {
            const Common::XmlTargetScope target(DetailTarget(DetailCallback(), m_id));
            Common::XmlClose(*m_detailDocument);
        } catch (...) {
            // The detail callback's result is not used; nothing of the closing can fail the caller.
        }
        m_detailDocument.reset();
    }
}

void PositionSet::Abandon()
{
    m_detailDocument.reset();
}

void PositionSet::ClearPositions()
{
    m_positions.clear();
    m_accountTypes.clear();
}

void PositionSet::Adopt(Position& position)
{
    for (Code* code : {&position.AccountCode, &position.ExchangeCode, &position.ContractCode, &position.ContractType,
                       &position.ExpiryDate, &position.Regime, &position.CustomerType}) {
        *code = m_codes.Adopt(*code);
    }
}

void PositionSet::Store(const Position& position, const std::string& outputKey)
{
    GroupKey key(outputKey, position.AccountCode);
    auto group = m_positions.find(key);
    if (group == m_positions.end()) {
        group = m_positions.emplace(std::move(key), std::vector<Position>()).first;
    }
    group->second.push_back(position);
    Adopt(group->second.back());
    if (!position.Regime.empty() && !position.CustomerType.empty()) {
        // The account's first regime and customer type stay; a known account costs no allocation.
        m_accountTypes.try_emplace(position.AccountCode, position.Regime, position.CustomerType);
    }
}

void PositionSet::Stage(Position&& position)
{
    m_staged.Push(position);
}

void PositionSet::FileStaged(const std::string& outputKey)
{
    // Each staged position's account, numbered in the order the accounts first appear, and the
    // number of positions of each.
    std::vector<uint32_t> accountOf(m_staged.Size());
    std::vector<uint32_t> accountOfCode;  // by the code's id plus 1 (0 for the empty code): number plus 1
    std::vector<Code> accounts;
    std::vector<size_t> counts;
    for (size_t at = 0; at < m_staged.Size(); ++at) {
        Position& position = m_staged[at];
        const CodeEntry* entry = &position.AccountCode.Entry();
        if (entry->pool != &m_codes && entry != &Code::EmptyEntry()) {
            Adopt(position);
            entry = &position.AccountCode.Entry();
        }
        const size_t id = entry == &Code::EmptyEntry() ? 0 : entry->id + size_t{1};
        if (id >= accountOfCode.size()) {
            accountOfCode.resize(m_codes.Size() + 1, 0);
        }
        uint32_t& account = accountOfCode[id];
        if (account == 0) {
            accounts.push_back(position.AccountCode);
            counts.push_back(0);
            account = static_cast<uint32_t>(accounts.size());
        }
        accountOf[at] = account - 1;
        ++counts[account - 1];
    }
    // Each account's positions go after its group's earlier ones, in file order; the first regime
    // and customer type of the account count.
    std::vector<std::vector<Position>*> groups(accounts.size());
    for (size_t account = 0; account < accounts.size(); ++account) {
        std::vector<Position>& group = m_positions[GroupKey(outputKey, accounts[account])];
        group.reserve(group.size() + counts[account]);
        groups[account] = &group;
    }
    std::vector<bool> typed(accounts.size(), false);
    for (size_t at = 0; at < m_staged.Size(); ++at) {
        const Position& position = m_staged[at];
        const uint32_t account = accountOf[at];
        groups[account]->push_back(position);
        if (!typed[account] && !position.Regime.empty() && !position.CustomerType.empty()) {
            m_accountTypes.try_emplace(position.AccountCode, position.Regime, position.CustomerType);
            typed[account] = true;
        }
    }
    DropStaged();
}

void PositionSet::DropStaged()
{
    m_staged.Clear();
}

PositionSet::Filed PositionSet::FiledSoFar() const
{
    Filed filed;
    for (const auto& group : m_positions) {
        filed.groupSizes.emplace(group.first, group.second.size());
    }
    filed.accountTypes = m_accountTypes;
    return filed;
}

void PositionSet::TakeBack(const Filed& filed)
{
    for (auto group = m_positions.begin(); group != m_positions.end();) {
        const auto before = filed.groupSizes.find(group->first);
        if (before == filed.groupSizes.end()) {
            group = m_positions.erase(group);
        } else {
            group->second.resize(before->second);
            ++group;
        }
    }
    m_accountTypes = filed.accountTypes;
}

uint64_t PositionSet::PositionCount() const
{
    uint64_t count = 0;
    for (const auto& group : m_positions) {
        count += group.second.size();
    }
    return count;
}

} // namespace Tolvarin::Positions
