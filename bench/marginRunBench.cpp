// ZEQ_CalculateMargins over many positions and accounts against a large synthetic risk parameter
// file, loaded on demand and in full.
//
//   bench_marginRunBench [--lines=N] [--dir=PATH] [benchmark options]
//
// The risk parameter file (N lines, 2,000,000 by default) is the bundled sample grown: its header,
// reference records, spreads and scenarios once, then its exchange sections again and again under
// new exchange codes, each option risk array written for a hundred strikes. The position files
// hold 100,000 and 1,000,000 positions over 1,000 and 10,000 accounts, each position on a series
// drawn at random from the whole file. Each run is a child process with a fresh engine: the
// parameters and positions are loaded, then the margin run is timed with a CSV result file.
// Figures: the time per position, the resident memory the loads take, the memory the run adds to
// it (the peak resident memory during the run less the resident memory before it), and the
// child's peak resident memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "bench/benchSupport.h"

namespace {

// Strikes written for every option risk array of the sample, 10 apart.
constexpr int StrikesPerOption = 100;
constexpr int StrikeStep = 10;

// One series a position can be held on: the exchange (0 or 1, the sample's first or second
// exchange section), contract, contract type, expiry and strike.
struct SeriesTemplate {
    int exchange;
    std::string contract;
    std::string type;
    std::string expiry;
    int32_t strike;
};

struct Synthetic {
    std::string path;
    uint64_t lines = 0;
    uint64_t rounds = 0;
    std::vector<SeriesTemplate> series;
};

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> values;
    std::string value;
    std::istringstream in(line);
    while (std::getline(in, value, ',')) {
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        values.push_back(value);
    }
    return values;
}

// The exchange code of a section of a round: the sample's own codes in round 0, else three
// characters numbering the section.
std::string ExchangeCode(const std::string& original, uint64_t round, int section)
{
    if (round == 0) {
        return original;
    }
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint64_t n = round * 2 + static_cast<uint64_t>(section);
    std::string code(3, '0');
    for (int i = 2; i >= 0; --i) {
        code[static_cast<size_t>(i)] = digits[n % 36];
        n /= 36;
    }
    return code;
}

Synthetic WriteParameters(const std::string& sample, const std::string& path, uint64_t lines)
{
    std::vector<std::string> source;
    {
        std::ifstream in(sample, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty()) {
                source.push_back(line);
            }
        }
    }
    Synthetic synthetic;
    synthetic.path = path;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string buffer;
    auto write = [&](const std::string& line) {
        buffer += line;
        buffer += '\n';
        ++synthetic.lines;
        if (buffer.size() > (1u << 20)) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    };
    size_t first = 0;
    while (first < source.size() && source[first].compare(0, 2, "20") != 0) {
        write(source[first++]);
    }
    for (uint64_t round = 0; synthetic.lines < lines; ++round) {
        int section = -1;
        std::string contract;
        std::string expiry;
        for (size_t i = first; i < source.size(); ++i) {
            const std::string& line = source[i];
            const std::vector<std::string> f = Fields(line);
            if (f[0] == "20") {
                ++section;
                write("20,\"" + ExchangeCode(f[1], round, section) + "\"" + line.substr(line.find(',', 3)));
            } else if (f[0] == "60" && f[1] != "0") {
                const size_t type = line.find(',', 3);
                for (int k = 0; k < StrikesPerOption; ++k) {
                    const int32_t strike = std::stoi(f[1]) + k * StrikeStep;
                    write("60," + std::to_string(strike) + line.substr(type));
                    if (round == 0) {
                        synthetic.series.push_back({section, contract, f[2], expiry, strike});
                    }
                }
            } else {
                if (f[0] == "40") {
                    contract = f[1];
                } else if (f[0] == "50") {
                    expiry = f[1];
                } else if (f[0] == "60" && round == 0) {
                    synthetic.series.push_back({section, contract, f[2], expiry, 0});
                }
                write(line);
            }
        }
        synthetic.rounds = round + 1;
    }
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    return synthetic;
}

// The original exchange codes of the sample's two sections.
std::string g_sectionCodes[2];

// A delimited position file: positions spread evenly over the accounts, each on a random series of
// a random round, with a few lots long or short.
std::string WritePositions(const Synthetic& synthetic, const std::string& path, uint64_t positions,
                           uint64_t accounts)
{
    std::mt19937_64 random(20240315);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "H,20240315\n";
    std::string line;
    char account[32];
    for (uint64_t i = 0; i < positions; ++i) {
        std::snprintf(account, sizeof account, "A%05llu", static_cast<unsigned long long>(i % accounts));
        const SeriesTemplate& s = synthetic.series[random() % synthetic.series.size()];
        const uint64_t round = random() % synthetic.rounds;
        const int64_t lots = static_cast<int64_t>(random() % 10) - 5;
        line = "P,";
        line += account;
        line += ',' + ExchangeCode(g_sectionCodes[s.exchange], round, s.exchange) + ',' + s.contract + ',' + s.type +
                ',' + s.expiry + ',' + std::to_string(s.strike) + ',' + std::to_string(lots == 0 ? 1 : lots) + ",,\n";
        out << line;
    }
    return path;
}

struct Run {
    double seconds = 0;
    uint32_t result = 0;
    double loadMegabytes = 0;
    double runMegabytes = 0;
};

double Megabytes(uint64_t bytes)
{
    return static_cast<double>(bytes) / 1048576.0;
}

// Loads the parameters and positions into the child's fresh engine, then times the margin run.
Run LoadAndRun(const std::string& parameters, bool lazyLoad, const std::string& positions, const std::string& base)
{
    Run run;
    // No console echo of the notes.
    ZEQ_RegisterLogCallbackPtr([](uint32_t, uint32_t, uint32_t, const char*) { return 0; }, 0);
    const uint64_t empty = BenchSupport::ProcStatus("VmRSS:");
    run.result = ZEQ_LoadParameters(parameters.c_str(), lazyLoad);
    if (run.result == 0) {
        run.result = ZEQ_LoadPositions(positions.c_str(), true, false, false);
    }
    if (run.result != 0) {
        return run;
    }
    const uint64_t loaded = BenchSupport::ProcStatus("VmRSS:");
    run.loadMegabytes = Megabytes(loaded - empty);
    BenchSupport::ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    run.result = ZEQ_CalculateMargins(base.c_str(), 0, false, "", true);
    run.seconds = BenchSupport::Seconds(start);
    run.runMegabytes = Megabytes(BenchSupport::ProcStatus("VmHWM:") - loaded);
    return run;
}

Synthetic g_parameters;
std::string g_dir;

void BM_MarginRun(benchmark::State& state)
{
    const uint64_t positions = static_cast<uint64_t>(state.range(0));
    const uint64_t accounts = static_cast<uint64_t>(state.range(1));
    const bool lazyLoad = state.range(2) != 0;
    const std::string prefix = g_dir + "/marginRunBench." + std::to_string(getpid()) + "." +
                               std::to_string(positions) + "." + std::to_string(accounts);
    const std::string positionFile = WritePositions(g_parameters, prefix + ".positions.csv", positions, accounts);
    Run run;
    double peakMegabytes = 0;
    for (auto _ : state) {
        const std::string results = prefix + ".results";
        if (!BenchSupport::InChild([&] { return LoadAndRun(g_parameters.path, lazyLoad, positionFile, results); },
                                   run, peakMegabytes)) {
            run.result = 10;
        }
        if (run.result != 0) {
            state.SkipWithError(("margin run returned " + std::to_string(run.result)).c_str());
        }
        state.SetIterationTime(run.seconds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(positions * state.iterations()));
    state.counters["us_per_position"] = run.seconds * 1e6 / static_cast<double>(positions);
    state.counters["load_MB"] = run.loadMegabytes;
    state.counters["run_MB"] = run.runMegabytes;
    state.counters["peak_rss_MB"] = peakMegabytes;
    std::remove(positionFile.c_str());
    std::remove((prefix + ".results.csv").c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const BenchSupport::Options options = BenchSupport::Initialize(argc, argv);
    g_dir = options.dir;

    // The bundled sample, found from where this file was compiled.
    const std::string source = __FILE__;
    const std::string sample = source.substr(0, source.rfind('/') + 1) + "../examples/data/riskParameters.csv";
    {
        std::ifstream in(sample, std::ios::binary);
        std::string line;
        int section = 0;
        while (std::getline(in, line) && section < 2) {
            if (line.compare(0, 2, "20") == 0) {
                g_sectionCodes[section++] = Fields(line)[1];
            }
        }
    }
    g_parameters = WriteParameters(sample, options.dir + "/marginRunBench." + std::to_string(getpid()) + ".csv",
                                   options.lines);
    std::printf("risk parameters: %llu lines, %llu exchanges, %zu series per pair of exchanges\n",
                static_cast<unsigned long long>(g_parameters.lines),
                static_cast<unsigned long long>(g_parameters.rounds * 2), g_parameters.series.size());

    for (const int64_t lazyLoad : {1, 0}) {
        for (const int64_t positions : {100000, 1000000}) {
            for (const int64_t accounts : {1000, 10000}) {
                benchmark::RegisterBenchmark(lazyLoad ? "MarginRun/OnDemand" : "MarginRun/InFull", BM_MarginRun)
                    ->Args({positions, accounts, lazyLoad})
                    ->ArgNames({"positions", "accounts", "lazy"})
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(g_parameters.path.c_str());
    return 0;
}
