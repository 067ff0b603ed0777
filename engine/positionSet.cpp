#include "engine/positionSet.h"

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
    uint32_t account;
    if (!m_stagedAccount.empty() && *m_stagedAccountNames[m_stagedAccount.back()] == position.AccountCode) {
        account = m_stagedAccount.back();
    } else {
        const auto found =
            m_stagedAccounts.try_emplace(position.AccountCode, static_cast<uint32_t>(m_stagedAccountNames.size())).first;
        if (found->second == m_stagedAccountNames.size()) {
            m_stagedAccountNames.push_back(&found->first);
        }
        account = found->second;
    }
    m_stagedAccount.push_back(account);
    m_staged.push_back(std::move(position));
}

void PositionSet::ReserveStaged(size_t count)
{
    m_staged.reserve(count);
    m_stagedAccount.reserve(count);
}

void PositionSet::FileStaged(const std::string& outputKey)
{
    // Each account's group, made to the size it grows to, then the positions moved in, in order.
    std::vector<size_t> counts(m_stagedAccountNames.size(), 0);
    for (const uint32_t account : m_stagedAccount) {
        ++counts[account];
    }
    std::vector<std::vector<Position>*> groups(m_stagedAccountNames.size());
    for (size_t account = 0; account < groups.size(); ++account) {
        groups[account] = &m_positions[GroupKey(outputKey, *m_stagedAccountNames[account])];
        groups[account]->reserve(groups[account]->size() + counts[account]);
    }
    for (size_t i = 0; i < m_staged.size(); ++i) {
        Position& position = m_staged[i];
        if (!position.Regime.empty() && !position.CustomerType.empty()) {
            m_accountTypes.try_emplace(position.AccountCode, position.Regime, position.CustomerType);
        }
        groups[m_stagedAccount[i]]->push_back(std::move(position));
    }
    DropStaged();
}

void PositionSet::DropStaged()
{
    std::vector<Position>().swap(m_staged);
    std::vector<uint32_t>().swap(m_stagedAccount);
    m_stagedAccounts = std::unordered_map<std::string, uint32_t>();
    std::vector<const std::string*>().swap(m_stagedAccountNames);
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
