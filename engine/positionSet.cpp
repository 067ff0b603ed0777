#include "engine/positionSet.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/xmlOutput.h"

namespace Tolvarin::Positions {

namespace {

// Points the current detail target at a set's callback.
void MakeDetailTarget(ZEQ_ResultsDetailCallbackBase* callback, uint32_t setId)
{
    Common::g_xmlDetailCallback = callback;
    Common::g_xmlSetId = setId;
}

void ClearDetailTarget()
{
    Common::g_xmlDetailCallback = nullptr;
    Common::g_xmlSetId = 0;
}

} // namespace

PositionSet::PositionSet(uint32_t id, ZEQ_ResultsCallbackBase* resultsCallback,
                         ZEQ_ResultsDetailCallbackBase* detailCallback, bool ownsCallbacks,
                         const DocumentFactory& createDocument)
    : m_id(id), m_resultsCallback(resultsCallback), m_detailCallback(detailCallback), m_ownsCallbacks(ownsCallbacks)
{
    if (m_detailCallback == nullptr) {
        return;
    }
    MakeDetailTarget(m_detailCallback, m_id);
    try {
        m_detailDocument = std::make_unique<std::string>(createDocument());
    } catch (...) {
        // The set is not made: the caller keeps the callbacks, and no detail callback is current.
        ClearDetailTarget();
        m_ownsCallbacks = false;
        throw;
    }
}

PositionSet::~PositionSet()
{
    CloseDetailDocument();
    if (m_ownsCallbacks) {
        delete m_resultsCallback;
        delete m_detailCallback;
    }
}

void PositionSet::CloseDetailDocument() noexcept
{
    if (m_detailDocument) {
        try {
            MakeDetailTarget(m_detailCallback, m_id);
            Common::XmlClose(*m_detailDocument);
        } catch (...) {
            // The detail callback's result is not used; nothing of the closing can fail the caller.
        }
        m_detailDocument.reset();
        ClearDetailTarget();
    } else if (m_detailCallback != nullptr && Common::g_xmlDetailCallback == m_detailCallback) {
        ClearDetailTarget();
    }
}

void PositionSet::Abandon()
{
    m_detailDocument.reset();
    if (m_detailCallback != nullptr && Common::g_xmlDetailCallback == m_detailCallback) {
        ClearDetailTarget();
    }
}

void PositionSet::ClearPositions()
{
    m_positions.clear();
    m_accountTypes.clear();
}

void PositionSet::Store(const Position& position, const std::string& outputKey)
{
    GroupKey key(outputKey, position.AccountCode);
    auto group = m_positions.find(key);
    if (group == m_positions.end()) {
        group = m_positions.emplace(std::move(key), std::vector<Position>()).first;
    }
    group->second.push_back(position);
    if (!position.Regime.empty() && !position.CustomerType.empty()) {
        // The account's first regime and customer type stay; a known account costs no allocation.
        m_accountTypes.try_emplace(position.AccountCode, position.Regime, position.CustomerType);
    }
}

void PositionSet::Stage(Position&& position)
{
    // Files list an account's positions together, mostly.
    uint32_t account = m_lastStaged;
    if (m_stagedGroups.empty() || *m_stagedAccountNames[account] != position.AccountCode) {
        const auto found =
            m_stagedAccounts.try_emplace(position.AccountCode, static_cast<uint32_t>(m_stagedAccountNames.size())).first;
        if (found->second == m_stagedAccountNames.size()) {
            m_stagedAccountNames.push_back(&found->first);
            m_stagedGroups.emplace_back();
        }
        account = found->second;
        m_lastStaged = account;
    }
    m_stagedGroups[account].push_back(std::move(position));
}

void PositionSet::FileStaged(const std::string& outputKey)
{
    // Each account's staged positions become its group as they are, or are moved in after the
    // group's earlier ones; the first regime and customer type of the account count.
    for (size_t account = 0; account < m_stagedGroups.size(); ++account) {
        std::vector<Position>& staged = m_stagedGroups[account];
        for (const Position& position : staged) {
            if (!position.Regime.empty() && !position.CustomerType.empty()) {
                m_accountTypes.try_emplace(position.AccountCode, position.Regime, position.CustomerType);
                break;
            }
        }
        std::vector<Position>& group = m_positions[GroupKey(outputKey, *m_stagedAccountNames[account])];
        if (group.empty()) {
            group = std::move(staged);
        } else {
            group.reserve(group.size() + staged.size());
            std::move(staged.begin(), staged.end(), std::back_inserter(group));
        }
    }
    DropStaged();
}

void PositionSet::DropStaged()
{
    std::vector<std::vector<Position>>().swap(m_stagedGroups);
    m_stagedAccounts = std::unordered_map<std::string, uint32_t>();
    std::vector<const std::string*>().swap(m_stagedAccountNames);
    m_lastStaged = 0;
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
