#ifndef TOLVARIN_PARAMS_INDEX_H
#define TOLVARIN_PARAMS_INDEX_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Tolvarin::Params {

// One record of a loaded risk parameter file: the display name of the file and the record's line
// number (non-empty lines counted from 1). An empty name with line 0 is the empty reference.
struct RecordRef {
    RecordRef() = default;
    RecordRef(std::string file, uint32_t line) : m_file(std::move(file)), m_line(line) {}

    bool IsEmpty() const { return m_file.empty() && m_line == 0; }

    std::string m_file;
    uint32_t m_line = 0;
};

// One combined contract: the values of its record "30" that loading needs, the line of that record
// and the lines of its records "31" to "37", each kind in file order.
struct IndexEntry {
    std::string m_combinedCode;
    std::string m_initialMarginGroup;
    RecordRef m_combinedContractRef;
    std::vector<RecordRef> m_monthTiers;
    std::vector<RecordRef> m_tierSpreads;
    std::vector<RecordRef> m_promptDates;
    std::vector<RecordRef> m_icTiers;
    std::vector<RecordRef> m_strategyDetails;
    std::vector<RecordRef> m_custMarginRatios;
    std::vector<RecordRef> m_clearingHouseMarginRatios;
};

// One contract: the line of its record "40", the lines of its records "50" by expiry date, the
// exchange under which it was entered and a copy of its combined contract's entry as it stood when
// the record "40" was read.
struct ContractEntry {
    RecordRef m_contractRef;
    std::map<std::string, RecordRef> m_expiries;
    std::string m_exchangeCode;
    IndexEntry m_combinedContract;
};

// The margin engine's index of the records from which combined contracts, contracts and expiries
// are built when positions first need them, over all loaded risk parameter files. It holds record
// references only, never record values, so it serves files loaded on demand and in full alike.
class Index {
public:
    // (exchange code, contract code, generic type), each matched exactly.
    using ContractKey = std::tuple<std::string, std::string, std::string>;

    Index();
    virtual ~Index();

    // A record "14": waits in the pending list for the next exchange record "20". The reference
    // names its own file, from which it is to be read whichever file's record "20" takes it.
    void AddICSpreads(RecordRef ref);

    // A record "30": opens a new current combined contract entry.
    void AddCombinedContract(std::string combinedCode, std::string initialMarginGroup, RecordRef ref);

    // Records "31" to "37": appended to the current combined contract entry.
    void AddMonthTiers(RecordRef ref);
    void AddTierSpreads(RecordRef ref);
    void AddPromptDates(RecordRef ref);
    void AddICTiers(RecordRef ref);
    void AddStrategyDetails(RecordRef ref);
    void AddCustMarginRatios(RecordRef ref);
    void AddClearingHouseMarginRatios(RecordRef ref);

    // A record "40": files a contract entry under the current exchange with a copy of the current
    // combined contract entry; the first record of a key wins. Records "50" then attach to the entry
    // under that key.
    void AddContract(std::string contractCode, std::string genericType, RecordRef ref);

    // A record "50": its date maps to the reference in the contract of the last record "40" (a date
    // already present takes the new reference). Without a record "40" since the index was built or
    // emptied there is no contract to attach to: the expiry is ignored with warning 3.
    void AddContractExpiry(std::string expiryDate, RecordRef ref);

    // A copy of the entry of the key, or the empty entry (empty reference) when there is none.
    ContractEntry FindContract(const std::string& exchangeCode, const std::string& contractCode,
                               const std::string& genericType) const;

    // Unloading every parameter file: empties the pending list and the contracts. The current
    // combined contract entry and exchange code stay.
    void Clear();

    // Records "14" not yet taken by a record "20", in file order; the exchange loader reads and
    // empties the list.
    std::vector<RecordRef> m_pendingICSpreads;
    // The exchange code of the record "20" loaded last; set by the exchange loader.
    std::string m_exchangeCode;
    // The contract entries of all loaded files.
    std::map<ContractKey, ContractEntry> m_contracts;

private:
    // The record "30" read last with the records "31" to "37" read after it.
    IndexEntry m_current;
    // The key of the entry that records "50" attach to; none at construction and after Clear. A
    // key whose entry has gone (the contracts emptied) attaches nothing either.
    std::optional<ContractKey> m_lastContract;
};

} // namespace Tolvarin::Params

#endif
