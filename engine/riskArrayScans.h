#ifndef TOLVARIN_ENGINE_RISKARRAYSCANS_H
#define TOLVARIN_ENGINE_RISKARRAYSCANS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/datafile.h"
#include "engine/marginRun.h"
#include "params/riskArrayTable.h"

namespace Tolvarin::Calc {

// The risk arrays of every expiry that a margin run has touched, by file and line of the expiry's
// record "50", each read in one pass when first needed and kept for the accounts and runs that
// follow while the files stay loaded. Loading or unloading a file forgets them all.
class MarginRun::RiskArrayScans {
public:
    template <typename FileT>
    Params::RiskArrayTable& Table(FileT& file, uint32_t expiryLine)
    {
        FileTables& tables = m_files[&file];
        auto found = tables.m_tables.find(expiryLine);
        if (found == tables.m_tables.end()) {
            if (!tables.m_readers) {
                tables.m_readers = std::make_shared<Params::RiskArrayReaders>();
            }
            found = tables.m_tables
                        .emplace(expiryLine,
                                 std::make_unique<Params::RiskArrayTable>(file, expiryLine, tables.m_readers))
                        .first;
        }
        return *found->second;
    }

    void Clear() { m_files.clear(); }

    // The bytes the tables hold.
    size_t Bytes() const
    {
        size_t bytes = 0;
        for (const auto& [file, tables] : m_files) {
            bytes += tables.m_readers ? tables.m_readers->Bytes() : 0;
            for (const auto& [line, table] : tables.m_tables) {
                bytes += table->Bytes();
            }
        }
        return bytes;
    }

private:
    // The tables of a file's expiries, with the row readers they share.
    struct FileTables {
        std::shared_ptr<Params::RiskArrayReaders> m_readers;
        std::unordered_map<uint32_t, std::unique_ptr<Params::RiskArrayTable>> m_tables;
    };
    std::unordered_map<const FileHandling::DatafileBase*, FileTables> m_files;
};

} // namespace Tolvarin::Calc

#endif
