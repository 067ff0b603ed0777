#ifndef TOLVARIN_ENGINE_POSITIONSET_H
#define TOLVARIN_ENGINE_POSITIONSET_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/zeq.h"
#include "engine/position.h"
#include "engine/positionCodes.h"
#include "engine/stagingBuffer.h"

namespace Tolvarin::Positions {

// The key under which a set groups its positions: (output key, account). Each output key gets
// result files of its own; positions added by call have the empty output key.
using GroupKey = std::pair<std::string, std::string>;

// The regulatory regime and customer type of an account.
using AccountType = std::pair<std::string, std::string>;

// The host's callbacks of a set, each null for none: either borrowed, the host's own objects,
// which the host keeps alive while the set is open, or owned, wrappers the library made for the
// host's functions, freed with this object.
class SetCallbacks {
public:
    SetCallbacks() = default;
    SetCallbacks(ZEQ_ResultsCallbackBase* const results, ZEQ_ResultsDetailCallbackBase* const detail)
        : m_results(results), m_detail(detail)
    {
    }
    SetCallbacks(std::unique_ptr<ZEQ_ResultsCallbackBase> results, std::unique_ptr<ZEQ_ResultsDetailCallbackBase> detail)
        : m_results(results.get()), m_detail(detail.get()), m_ownedResults(std::move(results)),
          m_ownedDetail(std::move(detail))
    {
    }

    ZEQ_ResultsCallbackBase* Results() const { return m_results; }
    ZEQ_ResultsDetailCallbackBase* Detail() const { return m_detail; }

private:
    ZEQ_ResultsCallbackBase* m_results = nullptr;
    ZEQ_ResultsDetailCallbackBase* m_detail = nullptr;
    std::unique_ptr<ZEQ_ResultsCallbackBase> m_ownedResults;
    std::unique_ptr<ZEQ_ResultsDetailCallbackBase> m_ownedDetail;
};

// A set of positions with the host's callbacks: the unit that a margin run calculates. The engine
// owns every set and addresses it by its id. A set with a detail callback keeps a detail document
// open from its opening to its closing; every margin run of the set adds to it.
class PositionSet {
public:
    // Writes the header of a new detail document through the current XML target and returns the
    // name of its open root element.
    using DocumentFactory = std::function<std::string()>;

    // A set without positions. With a detail callback, opens the detail document through it, the
    // callback being the detail target with the set's id while the header is written; an error
    // there leaves no set, and the callbacks the set was to own are freed.
    PositionSet(uint32_t id, SetCallbacks callbacks, const DocumentFactory& createDocument);

    // Closes the detail document through the detail callback (unless abandoned), the callback being
    // the detail target meanwhile; the callbacks the set owns are freed after it.
    ~PositionSet();

    PositionSet(const PositionSet&) = delete;
    PositionSet& operator=(const PositionSet&) = delete;

    // Makes the destruction call no host code: the detail document is left unclosed. For sets the
    // host left open when the library is unloaded, when the host may already be gone.
    void Abandon();

    // Empties the positions and the account table; staged positions, line counter and flags stay.
    void ClearPositions();

    // The pool that keeps the codes of the set's positions: positions made for the set take their
    // codes from it. It lives as long as the set.
    CodePool& Codes() { return m_codes; }

    // Files a position under (output key, its account). The first position whose regime and
    // customer type are both given fixes its account's pair for the life of the set, across
    // output keys; later pairs are ignored. Codes of other pools are taken into the set's own.
    void Store(const Position& position, const std::string& outputKey);

    // Positions read from a file are staged, in file order, until the whole file is read: then
    // they are filed under the file's output key, as Store would file them one by one, each
    // account's positions copied into its group at once; or dropped, when the file cannot be read.
    // A staged position's codes are to be the empty code or codes of Codes(); one whose account
    // code is of another pool has all its codes taken into Codes() when staged.
    void Stage(Position&& position);
    // Room for about that many staged positions, made ready before the staging where it can be.
    void ExpectStaged(size_t positions);
    void FileStaged(const std::string& outputKey);
    void DropStaged();

    // The number of positions filed (each split position counts one; staged ones do not).
    uint64_t PositionCount() const;

    // How far the filing has got: each group's size and the accounts whose types are fixed.
    struct Filed {
        std::map<GroupKey, size_t> groupSizes;
        std::map<std::string, AccountType> accountTypes;
    };
    Filed FiledSoFar() const;
    // Takes back every position filed since FiledSoFar gave filed, and the account types they fixed.
    void TakeBack(const Filed& filed);

    // The line of the next position added by call: 1 for the set's first.
    uint32_t NextLine() { return ++m_lineCounter; }

    uint32_t Id() const { return m_id; }
    ZEQ_ResultsCallbackBase* ResultsCallback() const { return m_callbacks.Results(); }
    ZEQ_ResultsDetailCallbackBase* DetailCallback() const { return m_callbacks.Detail(); }
    bool HasDetailDocument() const { return m_detailDocument != nullptr; }

    // Positions made by position mapping and not yet filed.
    std::vector<Position>& StagedPositions() { return m_stagedPositions; }
    // The filed positions by (output key, account), each group in filing order.
    const std::map<GroupKey, std::vector<Position>>& Positions() const { return m_positions; }
    // The regime and customer type of each account that has them.
    const std::map<std::string, AccountType>& AccountTypes() const { return m_accountTypes; }

    // A position whose strike has no risk array is reported as a note only.
    bool quietMissing = false;
    // Positions on mapped series are split through the position mappings.
    bool mapPositions = true;

private:
    // An account of the staged positions: its code, how many positions it has, and the regime and
    // customer type of its first staged position that gives both (empty codes when none does).
    struct StagedAccount {
        Code code;
        size_t count = 0;
        Code regime;
        Code customerType;
    };
    // Marks an account code of another pool in m_stagedOfHandle.
    static constexpr uint32_t ForeignAccount = UINT32_MAX;

    void CloseDetailDocument() noexcept;
    // FileStaged from the positions the filing filed while they were staged: false, with nothing
    // filed, where they are not every staged position of each account.
    bool FileFiled(const std::string& outputKey);
    // The last step of both: puts each staged account's whole group (earlier positions, then its
    // staged ones) in its home, keeps the account's types and drops the staging.
    void PlaceStagedGroups(const std::vector<std::vector<Position>*>& homes,
                           std::vector<std::vector<Position>>& groups);
    // Makes every code of the position one of the set's own pool.
    void Adopt(Position& position);
    // The staged account number plus 1 of an account code, numbered in the order first staged;
    // ForeignAccount for a code of another pool.
    uint32_t StagedAccountOf(const Code& code);

    uint32_t m_id;
    // Declared before everything that may call them: freed last.
    SetCallbacks m_callbacks;
    // Declared first: destroyed after every position that refers to it.
    CodePool m_codes;
    std::vector<Position> m_stagedPositions;
    // Positions staged from a file, in file order, their accounts, and by each account code's
    // handle its account number plus 1 (0 for a code not staged yet). Codes are told apart by
    // their handles, without a look at their entries.
    StagingBuffer m_staged;
    std::vector<StagedAccount> m_stagedAccounts;
    std::vector<uint32_t> m_stagedOfHandle;
    // Many positions are filed by account while they are staged, once room for them is reserved;
    // the filing is told every FilingStep positions (next at m_filingMark).
    StagedFiling m_filing;
    size_t m_filingMark = 0;
    std::map<GroupKey, std::vector<Position>> m_positions;
    std::map<std::string, AccountType> m_accountTypes;
    uint32_t m_lineCounter = 0;
    // The name of the detail document's open root element; only with a detail callback.
    std::unique_ptr<std::string> m_detailDocument;
};

} // namespace Tolvarin::Positions

#endif
