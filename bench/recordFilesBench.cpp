// Reading large record files: a raw line scan (the floor), an on-demand parse (index only), an
// on-demand load (the lines counted for progress, then the parse), a full parse with every record
// parsed, and random re-reads of single lines, for synthetic risk parameter files of both
// encodings.
//
//   bench_recordFilesBench [--lines=N] [--dir=PATH] [--keep] [benchmark options]
//
// N is 2,000,000 by default; the files are written to PATH (default /tmp) and removed at the end,
// unless --keep is given: then they are kept, and reused by the next run with --keep.
// Each figure reports lines per second, its ratio to the raw scan of the same file, the peak resident
// memory during the run and what the loaded file holds (per line on demand, per file byte in full).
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
#include "common/datafile.h"
#include "common/errorException.h"
#include "common/field.h"
#include "common/record.h"

using namespace Tolvarin::FileHandling;
using BenchSupport::Median;
using BenchSupport::ProcStatus;
using BenchSupport::RawScan;
using BenchSupport::ResetPeak;
using BenchSupport::Seconds;

namespace {

// ---- Layouts: a few header-like records and the risk array ----

struct Shape {
    const char* name;
    int32_t width;
};

struct Layout {
    const char* code;
    int32_t context;
    std::vector<Shape> fields;  // after the key
};

std::vector<Layout> Layouts()
{
    std::vector<Shape> riskArray = {{"StrikePrice", 8}, {"ContractType", 2}, {"LotSize", 5}, {"SettlementPrice", 8},
                                   {"CompositeDelta", 9}};
    static const char* lossNames[16] = {"LossValue1",  "LossValue2",  "LossValue3",  "LossValue4",
                                        "LossValue5",  "LossValue6",  "LossValue7",  "LossValue8",
                                        "LossValue9",  "LossValue10", "LossValue11", "LossValue12",
                                        "LossValue13", "LossValue14", "LossValue15", "LossValue16"};
    for (const char* name : lossNames) {
        riskArray.push_back({name, 7});
    }
    std::vector<Shape> expiry = {{"ExpiryDate", 8}, {"PriceFactor", 8}, {"Volatility", 8}, {"InterestRate", 8},
                                {"MonthTier", 2}};
    static const char* groupNames[8] = {"ExpiryGroup1", "ExpiryGroup2", "ExpiryGroup3", "ExpiryGroup4",
                                        "ExpiryGroup5", "ExpiryGroup6", "ExpiryGroup7", "ExpiryGroup8"};
    for (const char* name : groupNames) {
        expiry.push_back({name, 8});
    }
    return {
        {"10", 0, {{"FileType", 1}, {"FormatVersion", 1}, {"BusinessDate", 8}, {"NumberOfScenarios", 3}}},
        {"15", 0, {{"ScenarioNumber", 2}, {"Description", 30}, {"PairedScenario", 2}}},
        {"30", 5, {{"CombinedCode", 6}, {"Description", 30}, {"InitialMarginGroup", 3}, {"Currency", 3}}},
        {"40", 5, {{"ContractCode", 6}, {"GenericType", 1}, {"Description", 20}, {"Currency", 3}}},
        {"50", 5, expiry},
        {"60", 5, riskArray},
    };
}

template <typename FieldT>
FieldT MakeField(const char* name, const char* defaultValue, int32_t width);

template <>
FixedField MakeField<FixedField>(const char* name, const char* defaultValue, int32_t width)
{
    return FixedField(name, defaultValue, width);
}

template <>
DelimitedField MakeField<DelimitedField>(const char* name, const char* defaultValue, int32_t)
{
    return DelimitedField(name, defaultValue);
}

// ---- Synthetic files ----

// Writes one line of a layout in the encoding: the values padded to the widths, or comma-separated.
void WriteLine(std::string& out, bool fixed, const Layout& layout, const std::vector<std::string>& values)
{
    out += layout.code;
    for (size_t i = 0; i < layout.fields.size(); ++i) {
        const std::string& value = i < values.size() ? values[i] : std::string();
        if (fixed) {
            const size_t width = static_cast<size_t>(layout.fields[i].width);
            out.append(width > value.size() ? width - value.size() : 0, ' ');
            out.append(value, 0, width);
        } else {
            out += ',';
            out += value;
        }
    }
    out += '\n';
}

// A header and 16 scenarios, then combined contracts of contracts of expiries of 100 risk arrays.
uint64_t WriteFile(const std::string& path, bool fixed, uint64_t lines)
{
    const std::vector<Layout> layouts = Layouts();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::mt19937 random(42);
    std::string out;
    uint64_t written = 0;
    auto flush = [&] {
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
        out.clear();
    };
    auto line = [&](size_t layout, const std::vector<std::string>& values) {
        WriteLine(out, fixed, layouts[layout], values);
        ++written;
        if (out.size() > (1u << 20)) {
            flush();
        }
    };
    line(0, {"R", "5", "20240315", "16"});
    for (int s = 1; s <= 16 && written < lines; ++s) {
        line(1, {std::to_string(s), fixed ? "Scenario" : "\"Scenario " + std::to_string(s) + "\"", std::to_string(s)});
    }
    uint64_t series = 0;
    while (written < lines) {
        if (series % 20000 == 0) {
            line(2, {"CC" + std::to_string(series / 20000), "\"Combined contract\"", "1", "USD"});
        }
        if (series % 2000 == 0 && written < lines) {
            line(3, {"C" + std::to_string(series / 2000), "O", "Contract", "USD"});
        }
        if (series % 100 == 0 && written < lines) {
            line(4, {"20240621", "1", "0.25", "0.03", "1", "1", "2", "3", "4", "5", "6", "7", "8"});
        }
        if (written >= lines) {
            break;
        }
        std::vector<std::string> values = {std::to_string(9000 + (series % 100) * 50), series % 2 ? "C" : "P",
                                           "100", std::to_string(random() % 100000), "0." + std::to_string(random() % 10000)};
        for (int i = 0; i < 16; ++i) {
            values.push_back(std::to_string(static_cast<int>(random() % 200000) - 100000));
        }
        line(5, values);
        ++series;
    }
    flush();
    return written;
}

// ---- The file class and the receiver ----

template <typename FieldT>
class BenchFile : public Datafile<Record<FieldT>> {
public:
    BenchFile(const std::string& path, typename Datafile<Record<FieldT>>::RecordCallback* callback, bool lazy)
        : Datafile<Record<FieldT>>(std::is_same<FieldT, FixedField>::value ? "V5" : "CSV", "bench", path, true),
          m_callback(callback)
    {
        for (const Layout& layout : Layouts()) {
            Record<FieldT> definition(std::string("R") + layout.code);
            definition.AddField(MakeField<FieldT>("Key", layout.code, 2));
            for (const Shape& shape : layout.fields) {
                definition.AddField(MakeField<FieldT>(shape.name, "", shape.width));
            }
            this->AddRecordDefinition(definition, layout.context);
        }
        this->m_lazyLoad = lazy;
        this->m_encodingKeyRule = true;
    }
    void Parse(bool discardRows) { Datafile<Record<FieldT>>::Parse(discardRows, m_callback); }

private:
    typename Datafile<Record<FieldT>>::RecordCallback* const m_callback;
};

// Parses the header-like records as a loader does (the header puts its format version in force);
// with parseAll every record, risk arrays included.
template <typename FieldT>
struct Loader {
    using Container = RecordTContainer<Record<FieldT>>;
    int32_t OnRecord(Container& container)
    {
        static const std::string riskArray = "60";
        static const std::string header = "10";
        const std::string& key = container.Key();
        if (parseAll || key != riskArray) {
            const Record<FieldT>* record = container();
            checksum += record->FieldCount();
            if (key == header) {
                return (*record)["FormatVersion"].AsLong(true);
            }
        }
        return container.File().Context();
    }
    bool parseAll = false;
    uint64_t checksum = 0;
};

// ---- The benchmarks ----

struct Files {
    std::string path[2];   // fixed, delimited
    uint64_t lines[2] = {0, 0};
    uint64_t bytes[2] = {0, 0};
    double rawSeconds[2] = {0, 0};
};

Files g_files;

// A raw scan of the file just before a measured run, so that each run is compared with the floor
// under the same load of the machine.
double TimedRawScan(int encoding)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RawScan(g_files.path[encoding]));
    return Seconds(start);
}

void BM_RawScan(benchmark::State& state)
{
    const int encoding = static_cast<int>(state.range(0));
    ResetPeak();
    uint64_t lines = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lines = RawScan(g_files.path[encoding]);
        benchmark::DoNotOptimize(lines);
        state.SetIterationTime(Seconds(start));
    }
    state.SetItemsProcessed(static_cast<int64_t>(lines * state.iterations()));
    state.counters["x_raw_scan"] = 1.0;
    state.counters["peak_rss_MB"] = static_cast<double>(ProcStatus("VmHWM:")) / (1 << 20);
}

// What a run does: a full load with every record parsed; an on-demand parse (the index only, as
// a load without progress reports); an on-demand load with progress reports, which counts the
// lines before the parse.
enum LoadKind { kFull = 0, kOnDemandParse = 1, kOnDemandLoad = 2 };

// Each run is timed by hand after a raw scan of the same file.
template <typename FieldT>
void BM_Load(benchmark::State& state)
{
    const int encoding = std::is_same<FieldT, FixedField>::value ? 0 : 1;
    const LoadKind kind = static_cast<LoadKind>(state.range(0));
    const bool lazy = kind != kFull;
    Loader<FieldT> loader;
    loader.parseAll = !lazy;
    Tolvarin::Common::Callback<int32_t, Loader<FieldT>, RecordTContainer<Record<FieldT>>> callback(
        &Loader<FieldT>::OnRecord, &loader);
    ResetPeak();
    const uint64_t before = ProcStatus("VmRSS:");
    uint64_t held = 0;
    std::vector<double> ratios;
    std::vector<double> times;
    for (auto _ : state) {
        const double raw = TimedRawScan(encoding);
        const auto start = std::chrono::steady_clock::now();
        {
            BenchFile<FieldT> file(g_files.path[encoding], &callback, lazy);
            file.CountLines();  // nothing for a full load
            if (kind == kOnDemandLoad) {
                benchmark::DoNotOptimize(file.LineCount());  // the count a progress report asks for
            }
            file.Parse(false);
            const double seconds = Seconds(start);
            state.SetIterationTime(seconds);
            ratios.push_back(seconds / raw);
            times.push_back(seconds);
            const uint64_t now = ProcStatus("VmRSS:");
            held = std::max(held, now > before ? now - before : 0);
        }
    }
    benchmark::DoNotOptimize(loader.checksum);
    state.SetItemsProcessed(static_cast<int64_t>(g_files.lines[encoding] * state.iterations()));
    state.counters["x_raw_scan"] = Median(ratios);
    state.counters["x_raw_scan_best"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["best_ms"] = *std::min_element(times.begin(), times.end()) * 1e3;
    state.counters["peak_rss_MB"] = static_cast<double>(ProcStatus("VmHWM:")) / (1 << 20);
    if (lazy) {
        state.counters["held_B_per_line"] = static_cast<double>(held) / static_cast<double>(g_files.lines[encoding]);
    } else {
        state.counters["held_x_file"] = static_cast<double>(held) / static_cast<double>(g_files.bytes[encoding]);
    }
}

template <typename FieldT>
void BM_RandomReReads(benchmark::State& state)
{
    const int encoding = std::is_same<FieldT, FixedField>::value ? 0 : 1;
    const uint32_t reads = 100000;
    Loader<FieldT> loader;
    Tolvarin::Common::Callback<int32_t, Loader<FieldT>, RecordTContainer<Record<FieldT>>> callback(
        &Loader<FieldT>::OnRecord, &loader);
    std::mt19937 random(7);
    ResetPeak();
    double sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchFile<FieldT> file(g_files.path[encoding], &callback, true);
            file.Parse(false);
            const uint32_t count = static_cast<uint32_t>(g_files.lines[encoding]);
            std::vector<uint32_t> lines(reads);
            for (uint32_t& line : lines) {
                line = 20 + static_cast<uint32_t>(random() % (count - 20));
            }
            state.ResumeTiming();
            for (const uint32_t line : lines) {
                try {
                    sum += (*file[line]())[1].AsDouble(true);
                } catch (const Tolvarin::Common::ErrorException&) {
                    // a line that is not a record of the file
                }
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(reads * state.iterations()));
    state.counters["peak_rss_MB"] = static_cast<double>(ProcStatus("VmHWM:")) / (1 << 20);
}

} // namespace

int main(int argc, char** argv)
{
    // --keep is this program's own; the shared options take the rest.
    bool keep = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--keep") {
            keep = true;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    const BenchSupport::Options options = BenchSupport::Initialize(static_cast<int>(arguments.size()), arguments.data());
    const uint64_t lines = options.lines;
    const std::string& dir = options.dir;

    const char* names[2] = {"fixed.dat", "delimited.csv"};
    for (int e = 0; e < 2; ++e) {
        const std::string tag = keep ? std::to_string(lines) : std::to_string(getpid());
        g_files.path[e] = dir + "/recordFilesBench." + tag + "." + names[e];
        if (keep && std::ifstream(g_files.path[e]).good()) {
            g_files.lines[e] = RawScan(g_files.path[e]);
        } else {
            g_files.lines[e] = WriteFile(g_files.path[e], e == 0, lines);
        }
        std::ifstream in(g_files.path[e], std::ios::binary | std::ios::ate);
        g_files.bytes[e] = static_cast<uint64_t>(in.tellg());
        // Warm the page cache, then take the fastest raw scan as the floor.
        const double best = BenchSupport::BestRawScanSeconds(g_files.path[e]);
        g_files.rawSeconds[e] = best;
        std::printf("%s: %llu lines, %llu bytes, raw scan %.1f ms\n", names[e],
                    static_cast<unsigned long long>(g_files.lines[e]), static_cast<unsigned long long>(g_files.bytes[e]),
                    best * 1e3);
    }

    const auto minimum = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    };
    const auto timed = [&](benchmark::internal::Benchmark* b, int64_t arg) {
        b->Arg(arg)->UseManualTime()->MinTime(4.0)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
    };
    timed(benchmark::RegisterBenchmark("RawScan/fixed", BM_RawScan), 0);
    timed(benchmark::RegisterBenchmark("RawScan/delimited", BM_RawScan), 1);
    timed(benchmark::RegisterBenchmark("OnDemandParse/fixed", BM_Load<FixedField>), kOnDemandParse);
    timed(benchmark::RegisterBenchmark("OnDemandParse/delimited", BM_Load<DelimitedField>), kOnDemandParse);
    timed(benchmark::RegisterBenchmark("OnDemandLoad/fixed", BM_Load<FixedField>), kOnDemandLoad);
    timed(benchmark::RegisterBenchmark("OnDemandLoad/delimited", BM_Load<DelimitedField>), kOnDemandLoad);
    timed(benchmark::RegisterBenchmark("FullParse/fixed", BM_Load<FixedField>), kFull);
    timed(benchmark::RegisterBenchmark("FullParse/delimited", BM_Load<DelimitedField>), kFull);
    benchmark::RegisterBenchmark("RandomReReads100k/fixed", BM_RandomReReads<FixedField>)
        ->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RandomReReads100k/delimited", BM_RandomReReads<DelimitedField>)
        ->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const std::string& path : g_files.path) {
        if (!keep) {
            std::remove(path.c_str());
        }
    }
    return 0;
}
