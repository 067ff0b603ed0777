#ifndef TOLVARIN_TESTS_PARAMS_RISKPARAMETERLOADER_H
#define TOLVARIN_TESTS_PARAMS_RISKPARAMETERLOADER_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/callback.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "params/index.h"
#include "params/v5Datafile.h"
#include "params/vcsvDatafile.h"

namespace ParamsTest {

inline std::string DataPath(const std::string& name)
{
    return std::string(ZEQ_TEST_DATA_DIR) + "/" + name;
}

// The files WriteTempFile wrote, removed when the test process ends (each test runs in a process of
// its own), so that no test leaves a file behind.
class TempFiles {
public:
    ~TempFiles()
    {
        for (const std::string& path : m_paths) {
            std::remove(path.c_str());
        }
    }
    void Add(const std::string& path) { m_paths.push_back(path); }

private:
    std::vector<std::string> m_paths;
};

inline TempFiles& WrittenTempFiles()
{
    static TempFiles files;
    return files;
}

// Writes a file of the given text into the temporary folder, under a name of the running test (tests
// run in parallel processes), and returns its path.
inline std::string WriteTempFile(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             "_" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    WrittenTempFiles().Add(path);
    return path;
}

// The encoding of a file class: its field kind and a constructor call.
template <typename FileT>
struct Encoding;

template <>
struct Encoding<Tolvarin::Params::VCSVDatafile> {
    static constexpr const char* Extension = ".csv";
};

template <>
struct Encoding<Tolvarin::Params::V5Datafile> {
    static constexpr const char* Extension = ".dat";
};

// A record callback that reads a risk parameter file the way the margin engine does, as far as the
// file classes are concerned: it accepts the header, fills the scenario set, keeps the position
// mappings out of the file, feeds the index, and when loading in full parses every record at once.
// It keeps the line number and key of every record it was handed.
template <typename FileT>
class Loader {
public:
    using Container = typename FileT::Container;

    Loader() { Tolvarin::Common::Single<Tolvarin::Common::Scenarios>::Instance().Clear(); }

    std::unique_ptr<FileT> Load(const std::string& path, bool lazyLoad)
    {
        m_lazyLoad = lazyLoad;
        Tolvarin::Common::Callback<int32_t, Loader, Container> callback(&Loader::OnRecord, this);
        const std::string name = path.substr(path.find_last_of('/') + 1);
        return std::make_unique<FileT>(name, path, lazyLoad, &callback);
    }

    int32_t OnRecord(Container& container)
    {
        auto& file = static_cast<FileT&>(container.File());
        const std::string key = container.Key();
        m_records.emplace_back(container.Line(), key);
        if (!m_lazyLoad) {
            container();
        }
        const Tolvarin::Params::RecordRef ref(file.DisplayName(), container.Line());
        // Only the records whose values the engine takes at load are parsed when loading on demand.
        const bool parsedAtLoad = key == "10" || key == "15" || key == "20" || key == "21" || key == "30" ||
                                  key == "40" || key == "50";
        static const typename FileT::RecordType none("none");
        const auto& record = parsedAtLoad ? *container() : none;
        if (key == "10") {
            return file.AcceptHeader(record);
        }
        if (key == "15") {
            auto& scenarios = Tolvarin::Common::Single<Tolvarin::Common::Scenarios>::Instance();
            const uint64_t number = record["ScenarioNumber"].AsUInt64(true);
            if (scenarios.Find(number) == nullptr) {
                scenarios.Add(Tolvarin::Common::Scenario(number, record["Description"].Value(true),
                                                         record["PairedScenario"].AsUShort(true)));
            }
        } else if (key == "14") {
            m_index.AddICSpreads(ref);
        } else if (key == "20") {
            m_index.m_exchangeCode = record["ExchangeCode"].Value(true);
            m_pendingAtExchange.push_back(m_index.m_pendingICSpreads.size());
            m_index.m_pendingICSpreads.clear();
        } else if (key == "21") {
            m_mappings.push_back(record["ContractCode"].Value(true) + record["ContractType"].Value(true));
            if (m_firstMapping.empty()) {
                for (size_t i = 0; i < record.FieldCount(); ++i) {
                    m_firstMapping.emplace_back(record.Definition(i).Name(), record[i].Value(true));
                }
            }
            return -file.Context();
        } else if (key == "30") {
            m_index.AddCombinedContract(record["CombinedCode"].Value(true), record["InitialMarginGroup"].Value(true), ref);
        } else if (key == "31") {
            m_index.AddMonthTiers(ref);
        } else if (key == "32") {
            m_index.AddTierSpreads(ref);
        } else if (key == "33") {
            m_index.AddPromptDates(ref);
        } else if (key == "34") {
            m_index.AddICTiers(ref);
        } else if (key == "35") {
            m_index.AddStrategyDetails(ref);
        } else if (key == "36") {
            m_index.AddCustMarginRatios(ref);
        } else if (key == "37") {
            m_index.AddClearingHouseMarginRatios(ref);
        } else if (key == "40") {
            m_index.AddContract(record["ContractCode"].Value(true), record["GenericType"].Value(true), ref);
        } else if (key == "50") {
            m_index.AddContractExpiry(record["ExpiryDate"].Value(true), ref);
        }
        return file.Context();
    }

    bool m_lazyLoad = true;
    std::vector<std::pair<uint32_t, std::string>> m_records;
    std::vector<std::string> m_mappings;
    std::vector<std::pair<std::string, std::string>> m_firstMapping;  // every field of the first "21"
    std::vector<size_t> m_pendingAtExchange;
    Tolvarin::Params::Index m_index;
};

} // namespace ParamsTest

#endif
