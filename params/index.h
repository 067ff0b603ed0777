#ifndef TOLVARIN_PARAMS_INDEX_H
#define TOLVARIN_PARAMS_INDEX_H

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace Tolvarin::Params {

// The display name of a file as record references hold it: one shared copy of every name, kept
// for the life of the process, so that the many references into one file copy a pointer rather
// than the name. Reads as the name it holds (empty by default).
class RecordFileName {
public:
    RecordFileName() : m_name(&EmptyName()) {}
    RecordFileName(const std::string& name) : m_name(&Intern(name)) {}
    RecordFileName(const char* name) : m_name(&Intern(name)) {}

    const std::string& Text() const { return *m_name; }
    operator const std::string&() const { return *m_name; }
    bool IsEmpty() const { return m_name->empty(); }

    // One copy per name: equal names share their copy.
    friend bool operator==(const RecordFileName& a, const RecordFileName& b) { return a.m_name == b.m_name; }
    friend bool operator!=(const RecordFileName& a, const RecordFileName& b) { return a.m_name != b.m_name; }
    friend bool operator==(const RecordFileName& a, const std::string& b) { return *a.m_name == b; }
    friend bool operator!=(const RecordFileName& a, const std::string& b) { return *a.m_name != b; }
    friend bool operator==(const RecordFileName& a, const char* b) { return *a.m_name == b; }
    friend bool operator!=(const RecordFileName& a, const char* b) { return *a.m_name != b; }
    // Frees every name, at library unload, when no reference is left.
    static void ReleaseNames();

    friend std::ostream& operator<<(std::ostream& stream, const RecordFileName& name)
    {
        return stream << *name.m_name;
    }

private:
    static const std::string& EmptyName();
    // The shared copy of a name, made at its first use.
    static const std::string& Intern(std::string_view name);

    const std::string* m_name;
};

// One record of a loaded risk parameter file: the display name of the file and the record's line
// number (non-empty lines counted from 1). An empty name with line 0 is the empty reference.
struct RecordRef {
    RecordRef() = default;
    RecordRef(RecordFileName file, uint32_t line) : m_file(file), m_line(line) {}

    bool IsEmpty() const { return m_file.IsEmpty() && m_line == 0; }

    RecordFileName m_file;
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
    // The order of the keys' texts, as the tuple's own, with one comparison per text.
    struct ContractKeyLess {
        bool operator()(const ContractKey& a, const ContractKey& b) const;
    };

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
    // The contract entries of all loaded files; emptied by Clear only, as the entry that records
    // "50" attach to is held by address.
    std::map<ContractKey, ContractEntry, ContractKeyLess> m_contracts;

private:
    // The record "30" read last with the records "31" to "37" read after it.
    IndexEntry m_current;
    // The entry that records "50" attach to (the entry of the last record "40"); none at
    // construction and after Clear. Entries stay where they are while others are added.
    ContractEntry* m_lastContract = nullptr;
};

} // namespace Tolvarin::Params

#endif
