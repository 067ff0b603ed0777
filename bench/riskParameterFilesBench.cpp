// Loading large risk parameter files through the file classes: a synthetic file of both encodings,
// mostly risk arrays under realistic combined-contract sections, read by a raw line scan (the floor),
// loaded on demand (the records the engine takes at load parsed, the index filled) and loaded in
// full (every record parsed as it is read).
//
//   bench_riskParameterFilesBench [--lines=N] [--dir=PATH] [benchmark options]
//
// N is 2,000,000 by default; the files are written to PATH (default /tmp) and removed at the end.
// Each figure reports the time per line, its ratio to the raw scan of the same file (the median,
// over the loads, of each load to a raw scan just before it; x_raw_scan_best the smallest) and the
// peak resident memory of the process during the benchmark.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/benchSupport.h"
#include "common/callback.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "params/index.h"
#include "params/riskParameterLayouts.h"
#include "params/v5Datafile.h"
#include "params/vcsvDatafile.h"

using namespace Tolvarin;
using Params::RecordLayout;
using BenchSupport::ProcStatus;
using BenchSupport::Seconds;

namespace {

// ---- The synthetic file ----

// Writes one record of a layout: the values in field order after the key, padded to the widths
// (fixed-width) or comma-separated with texts in double quotes, as the generator writes them.
class LineWriter {
public:
    LineWriter(const std::string& path, bool fixed) : m_file(path, std::ios::binary | std::ios::trunc), m_fixed(fixed) {}
    ~LineWriter() { Flush(); }

    void Write(const RecordLayout& layout, const std::vector<std::string>& values)
    {
        m_out += layout.m_code;
        size_t i = 0;
        for (const Params::LayoutSegment& segment : layout.m_segments) {
            for (uint32_t n = 0; n < segment.m_repeat; ++n) {
                for (const Params::FieldLayout& field : segment.m_fields) {
                    const std::string& value = i < values.size() ? values[i] : std::string();
                    ++i;
                    if (m_fixed) {
                        const size_t width = static_cast<size_t>(field.m_width);
                        m_out.append(width > value.size() ? width - value.size() : 0, ' ');
                        m_out.append(value, 0, width);
                    } else if (i <= values.size()) {
                        m_out += ',';
                        const bool text = !value.empty() && (value[0] < '0' || value[0] > '9') && value[0] != '-';
                        m_out += text ? '"' + value + '"' : value;
                    }
                }
            }
        }
        m_out += '\n';
        ++m_lines;
        if (m_out.size() > (1u << 20)) {
            Flush();
        }
    }

    uint64_t Lines() const { return m_lines; }

private:
    void Flush()
    {
        m_file.write(m_out.data(), static_cast<std::streamsize>(m_out.size()));
        m_out.clear();
    }

    std::ofstream m_file;
    bool m_fixed;
    std::string m_out;
    uint64_t m_lines = 0;
};

std::string Expiry(int month)
{
    return std::to_string(2024 + month / 12) + (month % 12 < 9 ? "0" : "") + std::to_string(month % 12 + 1) + "15";
}

// A header, the reference tables, 16 scenarios and margin groups, then exchanges of combined
// contracts, each with its tiers, spreads, prompt dates and ratios, one futures contract and four
// option contracts of twelve expiries each, an option expiry holding 50 calls and 50 puts.
uint64_t WriteFile(const std::string& path, bool fixed, uint64_t lines)
{
    namespace L = Params::Layouts;
    LineWriter out(path, fixed);
    std::mt19937 random(42);
    auto losses = [&](std::vector<std::string>& values) {
        for (int s = 0; s < 16; ++s) {
            values.push_back(std::to_string(static_cast<int>(random() % 200000) - 100000));
        }
    };
    out.Write(L::Header, {"R", "5", "20240115", "F", "20240115", "173000", "16"});
    out.Write(L::ContractTypes, {"F", "F", "Future"});
    out.Write(L::ContractTypes, {"C", "O", "Call"});
    out.Write(L::ContractTypes, {"P", "O", "Put"});
    out.Write(L::Currency, {"USD", "US Dollar", "-2"});
    out.Write(L::ICSpreadsV5, {"MG1", "1", "10", "0.5000", "0", "2", "X0", "C0", "1", "A", "1", "X0", "C1", "1", "B", "1"});
    for (int s = 1; s <= 16; ++s) {
        out.Write(L::Scenario, {std::to_string(s), "Scenario " + std::to_string(s), std::to_string(s % 2 ? s + 1 : s - 1)});
    }
    out.Write(L::MarginGroup, {"MG1", "Main margin group"});
    for (int combined = 0; out.Lines() < lines; ++combined) {
        if (combined % 50 == 0) {
            out.Write(L::Exchange, {"X" + std::to_string(combined / 50), "Exchange", "F"});
            out.Write(L::PositionMapping, {"F0", "F", "20240115", "0", "F1", "F", "20240215", "0", "0.5000"});
        }
        const std::string digits = std::to_string(100 + combined % 100).substr(1);
        const std::string code = "C" + digits;
        out.Write(L::CombinedContractV4, {code, "Combined contract", "CG1", "MG1", "USD", "2.00", "0.3500", "100", "10", "10",
                                          "10", ""});
        out.Write(L::MonthTiers, {"2", "1", "20240101", "20240630", "2", "20240701", "20251231"});
        out.Write(L::TierSpreads, {"1", "50", "2", "1", "1", "A", "2", "1", "B"});
        out.Write(L::PromptDates, {"1", "20240315", "10", "20", "B"});
        out.Write(L::ICTiers, {"1", "1", "1", "2"});
        out.Write(L::StrategyDetailsV5, {"1", "25", "2", "20240315", "1", "A", "20240415", "1", "B"});
        out.Write(L::CustMarginRatios, {"REG", "1.000", "1.100", "1.350", "1.200"});
        out.Write(L::ClearingHouseMarginRatios, {"House ratio", "1.000"});
        for (int contract = 0; contract < 5 && out.Lines() < lines; ++contract) {
            const bool future = contract == 0;
            const std::string contractCode = std::string(1, static_cast<char>('A' + contract)) + digits;
            out.Write(L::ContractV4, {contractCode, future ? "F" : "O", "Contract", "USD", "1", "1", "10.0", "1.00", "0", "1", "300",
                                      "0"});
            for (int month = 0; month < 12 && out.Lines() < lines; ++month) {
                out.Write(L::ContractExpiry, {Expiry(month), "0.999000", "0.1000", "0.0500", "1", Expiry(month)});
                for (int series = 0; series < (future ? 1 : 100) && out.Lines() < lines; ++series) {
                    std::vector<std::string> values = {std::to_string(future ? 0 : 9000 + (series / 2) * 50),
                                                       future ? "F" : (series % 2 ? "P" : "C"), "1",
                                                       std::to_string(random() % 100000), "0.5000"};
                    losses(values);
                    out.Write(L::RiskArray, values);
                }
            }
        }
    }
    return out.Lines();
}

// ---- The receiver: what the margin engine does with each record while a file is read ----

template <typename FileT>
class Loader {
public:
    using Container = typename FileT::Container;

    int32_t OnRecord(Container& container)
    {
        auto& file = static_cast<FileT&>(container.File());
        const std::string& key = container.Key();
        const int code = (key[0] - '0') * 10 + (key[1] - '0');
        // On demand, only the records whose values are taken at load are parsed.
        const bool parsedAtLoad = code == 10 || code == 15 || code == 20 || code == 21 || code == 30 || code == 40 ||
                                  code == 50;
        if (!m_lazyLoad || parsedAtLoad) {
            const auto& record = *container();
            m_checksum += record.FieldCount();
            // The file's name is shared by the references, made once as the engine makes it.
            if (m_fileName.IsEmpty()) {
                m_fileName = Params::RecordFileName(file.DisplayName());
            }
            const Params::RecordRef ref(m_fileName, container.Line());
            switch (code) {
            case 10:
                return file.AcceptHeader(record);
            case 15:
                Common::Single<Common::Scenarios>::Instance().Add(Common::Scenario(
                    record["ScenarioNumber"].AsUInt64(true), record["Description"].Value(true),
                    record["PairedScenario"].AsUShort(true)));
                break;
            case 20:
                m_index.m_exchangeCode = record["ExchangeCode"].Value(true);
                m_index.m_pendingICSpreads.clear();
                break;
            case 21:
                return -file.Context();
            case 30:
                m_index.AddCombinedContract(record["CombinedCode"].Value(true), record["InitialMarginGroup"].Value(true), ref);
                break;
            case 40:
                m_index.AddContract(record["ContractCode"].Value(true), record["GenericType"].Value(true), ref);
                break;
            case 50:
                m_index.AddContractExpiry(record["ExpiryDate"].Value(true), ref);
                break;
            default:
                break;
            }
        }
        return file.Context();
    }

    bool m_lazyLoad = true;
    uint64_t m_checksum = 0;
    Params::Index m_index;
    Params::RecordFileName m_fileName;
};

// ---- The benchmarks ----

struct Files {
    std::string path[2];  // fixed, delimited
    uint64_t lines[2] = {0, 0};
    double rawSeconds[2] = {0, 0};
};

Files g_files;

// ratios: of each run to a raw scan of the same file just before it, under the same load of the
// machine; none for the raw scan itself.
void Report(benchmark::State& state, int encoding, double seconds, const std::vector<double>& ratios)
{
    const double mean = seconds / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(g_files.lines[encoding] * state.iterations()));
    state.counters["ns_per_line"] = mean * 1e9 / static_cast<double>(g_files.lines[encoding]);
    state.counters["x_raw_scan"] = ratios.empty() ? 1.0 : BenchSupport::Median(ratios);
    if (!ratios.empty()) {
        state.counters["x_raw_scan_best"] = *std::min_element(ratios.begin(), ratios.end());
    }
    state.counters["peak_rss_MB"] = static_cast<double>(ProcStatus("VmHWM:")) / (1 << 20);
}

void BM_RawScan(benchmark::State& state)
{
    const int encoding = static_cast<int>(state.range(0));
    BenchSupport::ResetPeak();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BenchSupport::RawScan(g_files.path[encoding]));
        seconds += Seconds(start);
    }
    Report(state, encoding, seconds, {});
}

template <typename FileT>
void BM_Load(benchmark::State& state)
{
    const int encoding = std::is_same<FileT, Params::V5Datafile>::value ? 0 : 1;
    const bool lazyLoad = state.range(0) != 0;
    BenchSupport::ResetPeak();
    double seconds = 0;
    uint64_t checksum = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        state.PauseTiming();
        const auto rawStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BenchSupport::RawScan(g_files.path[encoding]));
        const double raw = Seconds(rawStart);
        Common::Single<Common::Scenarios>::Instance().Clear();
        Loader<FileT> loader;
        loader.m_lazyLoad = lazyLoad;
        Common::Callback<int32_t, Loader<FileT>, typename FileT::Container> callback(&Loader<FileT>::OnRecord, &loader);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        {
            // As the engine loads without progress reports: risk arrays are not handed to it.
            FileT file("bench", g_files.path[encoding], lazyLoad, &callback, true);
            const double load = Seconds(start);
            seconds += load;
            ratios.push_back(load / raw);
            state.PauseTiming();
        }
        checksum += loader.m_checksum;
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(checksum);
    Report(state, encoding, seconds, ratios);
}

} // namespace

int main(int argc, char** argv)
{
    const BenchSupport::Options options = BenchSupport::Initialize(argc, argv);

    const char* names[2] = {"fixed.dat", "delimited.csv"};
    for (int e = 0; e < 2; ++e) {
        g_files.path[e] = options.dir + "/riskParameterFilesBench." + std::to_string(getpid()) + "." + names[e];
        g_files.lines[e] = WriteFile(g_files.path[e], e == 0, options.lines);
        std::ifstream in(g_files.path[e], std::ios::binary | std::ios::ate);
        const auto bytes = static_cast<unsigned long long>(in.tellg());
        g_files.rawSeconds[e] = BenchSupport::BestRawScanSeconds(g_files.path[e]);
        std::printf("%s: %llu lines, %llu bytes, raw scan %.1f ms\n", names[e],
                    static_cast<unsigned long long>(g_files.lines[e]), bytes, g_files.rawSeconds[e] * 1e3);
    }

    benchmark::RegisterBenchmark("RawScan/fixed", BM_RawScan)->Arg(0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawScan/delimited", BM_RawScan)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OnDemandLoad/fixed", BM_Load<Params::V5Datafile>)->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OnDemandLoad/delimited", BM_Load<Params::VCSVDatafile>)
        ->Arg(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FullLoad/fixed", BM_Load<Params::V5Datafile>)->Arg(0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FullLoad/delimited", BM_Load<Params::VCSVDatafile>)->Arg(0)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const std::string& path : g_files.path) {
        std::remove(path.c_str());
    }
    return 0;
}
