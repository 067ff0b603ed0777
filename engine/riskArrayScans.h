#ifndef TOLVARIN_ENGINE_RISKARRAYSCANS_H
#define TOLVARIN_ENGINE_RISKARRAYSCANS_H

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "common/field.h"
#include "common/record.h"
#include "engine/engine.h"
#include "model/expiry.h"
#include "params/riskArray.h"

namespace Tolvarin::Calc {

// What the risk-array scans found, by file, expiry record and wanted series (strike, contract type,
// nearest strike allowed or not), with the series read from the record found, so that every
// account after the first takes a series' risk array without scanning the risk arrays of its expiry
// or converting its loss values again. A loaded file keeps its records parsed, so neither the
// outcome of a scan nor the series read can change while the file stays loaded. Each expiry's
// entry keeps a copy of the expiry's record, which holds on to that file's record layout: an entry
// made for a file that has been unloaded since never matches the records of a file loaded later
// under the same name, and is then made again.
class Engine::RiskArrayScans {
public:
    // A scan's match and, once read, the series of the record it found.
    struct Outcome {
        Params::RiskArrayMatch m_match;
        std::optional<Series> m_series;
    };

    // The outcome for the wanted series in the file, from an earlier scan or from scan() (which
    // scans the file and may raise the scan's errors; nothing is kept then). The outcome stays
    // where it is while the file is loaded.
    template <typename FileT, typename ScanT>
    Outcome& Match(FileT& file, uint32_t expiryLine, const SeriesKey& key, bool allowNearestStrike, ScanT&& scan)
    {
        using FieldT = typename FileT::RecordType::FieldType;
        const FileHandling::Record<FieldT>& expiryRecord = *file[expiryLine]();
        ExpiryScans<FieldT>& scans = Expiries<FieldT>()[file.DisplayName()][expiryLine];
        if (!scans.m_expiryRecord || !scans.m_expiryRecord->SameLayout(expiryRecord)) {
            scans.m_outcomes.clear();
            scans.m_expiryRecord = std::make_unique<FileHandling::Record<FieldT>>(expiryRecord);
        }
        const auto wanted = std::make_tuple(key.StrikePrice, key.ContractType, allowNearestStrike);
        const auto found = scans.m_outcomes.find(wanted);
        if (found != scans.m_outcomes.end()) {
            return found->second;
        }
        Outcome outcome{scan(), std::nullopt};
        return scans.m_outcomes.emplace(wanted, std::move(outcome)).first->second;
    }

    // Forgets the files for which isLoaded (display name) answers false, so that files unloaded
    // for good hold no memory.
    template <typename IsLoadedT>
    void Forget(IsLoadedT&& isLoaded)
    {
        ForgetIn(m_fixed, isLoaded);
        ForgetIn(m_delimited, isLoaded);
    }

private:
    // The scans over the risk arrays of one expiry record, by wanted series.
    template <typename FieldT>
    struct ExpiryScans {
        std::unique_ptr<FileHandling::Record<FieldT>> m_expiryRecord;
        std::map<std::tuple<int32_t, std::string, bool>, Outcome> m_outcomes;
    };
    // By file display name, then line of the expiry's record "50".
    template <typename FieldT>
    using ExpiryMap = std::map<std::string, std::map<uint32_t, ExpiryScans<FieldT>>>;

    template <typename MapT, typename IsLoadedT>
    static void ForgetIn(MapT& files, IsLoadedT& isLoaded)
    {
        for (auto file = files.begin(); file != files.end();) {
            file = isLoaded(file->first) ? std::next(file) : files.erase(file);
        }
    }

    template <typename FieldT>
    ExpiryMap<FieldT>& Expiries();

    ExpiryMap<FileHandling::FixedField> m_fixed;
    ExpiryMap<FileHandling::DelimitedField> m_delimited;
};

template <>
inline Engine::RiskArrayScans::ExpiryMap<FileHandling::FixedField>&
Engine::RiskArrayScans::Expiries<FileHandling::FixedField>()
{
    return m_fixed;
}

template <>
inline Engine::RiskArrayScans::ExpiryMap<FileHandling::DelimitedField>&
Engine::RiskArrayScans::Expiries<FileHandling::DelimitedField>()
{
    return m_delimited;
}

} // namespace Tolvarin::Calc

#endif
