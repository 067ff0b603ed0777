#include "engine/positionSet.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "common/xmlOutput.h"

namespace Tolvarin::Positions {

namespace {

// Files of this many positions and more are filed on several threads, each the groups of a part of
// the accounts.
constexpr size_t FileInPartsFrom = 65536;
constexpr size_t FilingParts = 3;
// Positions staged between two calls to the filing that follows the staging.
constexpr size_t FilingStep = 4096;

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

uint32_t PositionSet::StagedAccountOf(const Code& code)
{
    const uint32_t handle = code.Handle();
    if (handle >= m_stagedOfHandle.size()) {
        m_stagedOfHandle.resize(std::max<size_t>(handle + size_t{1}, 2 * m_stagedOfHandle.size()), 0);
    }
    uint32_t& account = m_stagedOfHandle[handle];
    if (account == 0) {
        const CodeEntry& entry = code.Entry();
        if (entry.pool != &m_codes && &entry != &Code::EmptyEntry()) {
            account = ForeignAccount;
        } else {
            m_stagedAccounts.push_back(StagedAccount{code, 0, Code(), Code()});
            account = static_cast<uint32_t>(m_stagedAccounts.size());
        }
    }
    return account;
}

void PositionSet::Stage(Position&& position)
{
    uint32_t account = StagedAccountOf(position.AccountCode);
    if (account == ForeignAccount) {
        Adopt(position);
        account = StagedAccountOf(position.AccountCode);
    }
    if (m_filing.Running() && m_staged.Full()) {
        // The buffer may move as it grows: the filing is left to FileStaged.
        m_filing.Stop();
    }
    m_staged.Push(position);
    if (m_staged.Size() == m_filingMark && m_filing.Running()) {
        m_filing.Advance(m_filingMark);
        m_filingMark += FilingStep;
    }
    StagedAccount& staged = m_stagedAccounts[account - 1];
    ++staged.count;
    if (staged.regime.empty() && !position.Regime.empty() && !position.CustomerType.empty()) {
        staged.regime = position.Regime;
        staged.customerType = position.CustomerType;
    }
}

void PositionSet::ExpectStaged(size_t positions)
{
    // Only a help: room that cannot be had is left to the staging to find as it grows.
    try {
        m_staged.Reserve(positions);
    } catch (const std::bad_alloc&) {
        return;
    }
    // The positions of a large file are filed as they are staged, on other threads.
    if (positions >= FileInPartsFrom && m_staged.Size() == 0 && m_filing.Start(m_staged)) {
        m_filingMark = FilingStep;
    }
}

void PositionSet::FileStaged(const std::string& outputKey)
{
    if (m_filing.Finish(m_staged.Size()) && FileFiled(outputKey)) {
        return;
    }
    m_filing.Stop();
    // Each account's group is held here while its staged positions go after its earlier ones, in
    // file order: the groups side by side, not each in its node of the map.
    const size_t accounts = m_stagedAccounts.size();
    std::vector<std::vector<Position>*> homes(accounts, nullptr);
    std::vector<std::vector<Position>> groups(accounts);
    std::vector<size_t> before(accounts, 0);
    const auto putBack = [&] {
        for (size_t account = 0; account < accounts && homes[account] != nullptr; ++account) {
            groups[account].resize(before[account]);
            groups[account].swap(*homes[account]);
        }
    };
    try {
        for (size_t account = 0; account < accounts; ++account) {
            homes[account] = &m_positions[GroupKey(outputKey, m_stagedAccounts[account].code)];
            groups[account].swap(*homes[account]);
            before[account] = groups[account].size();
        }
    } catch (...) {
        putBack();
        throw;
    }
    // The groups of the accounts [from, to) get their room and their staged positions. Staged
    // positions have account codes of the set's pool, each staged account's number plus 1 under
    // its handle.
    const auto fill = [&](size_t from, size_t to, std::exception_ptr& failure) noexcept {
        try {
            for (size_t account = from; account < to; ++account) {
                groups[account].reserve(before[account] + m_stagedAccounts[account].count);
            }
            for (size_t at = 0; at < m_staged.Size(); ++at) {
                const Position& position = m_staged[at];
                const size_t account = m_stagedOfHandle[position.AccountCode.Handle()] - size_t{1};
                if (account >= from && account < to) {
                    groups[account].push_back(position);
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
    };
    // Many positions: other threads fill the groups of the later accounts (each about as many
    // positions as this one), so that the room is made, and its pages come in, on several
    // processors at once.
    const size_t parts = m_staged.Size() >= FileInPartsFrom ? FilingParts : 1;
    size_t bounds[FilingParts + 1] = {};
    size_t counted = 0;
    for (size_t part = 1, account = 0; part < parts; ++part) {
        for (; account < accounts && parts * counted < part * m_staged.Size(); ++account) {
            counted += m_stagedAccounts[account].count;
        }
        bounds[part] = account;
    }
    bounds[parts] = accounts;
    std::exception_ptr failures[FilingParts];
    std::thread others[FilingParts];
    for (size_t part = 1; part < parts; ++part) {
        if (bounds[part] == bounds[part + 1]) {
            continue;  // no account
        }
        try {
            others[part] = std::thread(fill, bounds[part], bounds[part + 1], std::ref(failures[part]));
        } catch (const std::system_error&) {
            // No thread to be had: this one fills the part after its own.
        }
    }
    fill(bounds[0], bounds[1], failures[0]);
    for (size_t part = 1; part < parts; ++part) {
        if (others[part].joinable()) {
            others[part].join();
        } else if (bounds[part] < bounds[part + 1]) {
            fill(bounds[part], bounds[part + 1], failures[part]);
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            putBack();
            std::rethrow_exception(failure);
        }
    }
    PlaceStagedGroups(homes, groups);
}

bool PositionSet::FileFiled(const std::string& outputKey)
{
    // Each account's positions, filed while staged, go after its earlier ones: straight in where it
    // has none, else in a group made beside it, all made before any is put in place.
    const size_t accounts = m_stagedAccounts.size();
    std::vector<std::vector<Position>*> homes(accounts, nullptr);
    std::vector<std::vector<Position>> groups(accounts);
    for (size_t account = 0; account < accounts; ++account) {
        const StagedAccount& staged = m_stagedAccounts[account];
        if (m_filing.GroupOf(staged.code.Handle()).size() != staged.count) {
            return false;  // not as staged: filed again from the staging
        }
    }
    for (size_t account = 0; account < accounts; ++account) {
        homes[account] = &m_positions[GroupKey(outputKey, m_stagedAccounts[account].code)];
        if (!homes[account]->empty()) {
            const std::vector<Position>& filed = m_filing.GroupOf(m_stagedAccounts[account].code.Handle());
            groups[account].reserve(homes[account]->size() + filed.size());
            groups[account].insert(groups[account].end(), homes[account]->begin(), homes[account]->end());
            groups[account].insert(groups[account].end(), filed.begin(), filed.end());
        }
    }
    // Nothing fails from here: the groups of accounts without earlier positions are taken whole.
    for (size_t account = 0; account < accounts; ++account) {
        if (homes[account]->empty()) {
            groups[account].swap(m_filing.GroupOf(m_stagedAccounts[account].code.Handle()));
        }
    }
    PlaceStagedGroups(homes, groups);
    return true;
}

void PositionSet::PlaceStagedGroups(const std::vector<std::vector<Position>*>& homes,
                                    std::vector<std::vector<Position>>& groups)
{
    for (size_t account = 0; account < homes.size(); ++account) {
        groups[account].swap(*homes[account]);
        // The first regime and customer type of the account count.
        const StagedAccount& staged = m_stagedAccounts[account];
        if (!staged.regime.empty()) {
            m_accountTypes.try_emplace(staged.code, staged.regime, staged.customerType);
        }
    }
    DropStaged();
}

void PositionSet::DropStaged()
{
    m_filing.Stop();
    m_staged.Clear();
    m_stagedAccounts = std::vector<StagedAccount>();
    m_stagedOfHandle = std::vector<uint32_t>();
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
