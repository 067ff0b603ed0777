// ZEQ_CalculateMargins over many positions and accounts against a large synthetic risk parameter
// file in either encoding, loaded on demand and in full, beside a reference loop that does only
// the work no margin run can avoid.
//
//   bench_marginRunBench [--lines=N] [--dir=PATH] [benchmark options]
//
// The risk parameter files (N lines, 2,000,000 by default, one fixed-width and one delimited with
// the same records) are the test sample grown: its header, reference records and scenarios once,
// then its two exchange sections again and again under new exchange codes, the option expiry's
// seven risk arrays written for hundreds of strikes each, so that every option expiry holds
// thousands of risk arrays. The position files hold 10,000 to 1,000,000 positions over 100 to
// 10,000 accounts, each on a series drawn at random over all strikes and expiries of the file; a
// few percent name a strike that has no risk array and are left out.
//
// Each run is a child process with a fresh engine: the parameters and positions are loaded (the
// position load timed), then the margin run is timed with a CSV result file, then both unloads.
// In the same child the reference loop then runs over the same files: for each account it takes
// each position's series, reading each touched expiry's risk arrays once (its strikes, and the
// loss values of a series at its first use), adds lots times losses into its combined contract's
// row and takes each combined contract's largest loss. Figures: microseconds per position of the
// run and of the reference loop and their ratio, the memory the run adds (peak resident memory
// during the run less the resident memory before it) in MB and per distinct series the positions
// touch, the position load time beside a raw scan of the position file (its floor) and their
// ratio, and the unload times (the positions' part apart). PositionLoad times the position load
// alone, in fresh children without parameters, their heap without the pages this process freed,
// beside the raw scan of the same file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "api/zeq.h"
#include "bench/benchSupport.h"

namespace {

// Strikes written for every option risk array of the sample, StrikeStep apart, which is more than
// the span of the sample's strikes of one expiry: each contract type's strikes keep rising.
constexpr int StrikesPerOption = 345;
constexpr int32_t StrikeStep = 20;
// Of a hundred positions, those on a strike without a risk array.
constexpr unsigned MissingPercent = 3;

// One series a position can be held on, as the sample's first round has it: the exchange section
// (0 or 1), contract, contract type, expiry, strike, and the expiry among the round's expiries.
struct SeriesTemplate {
    int section;
    std::string contract;
    std::string type;
    std::string expiry;
    int32_t strike;
    uint32_t expiryOrdinal;
};

// Where the risk arrays of an expiry lie in a file: a byte range.
struct ExpiryRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct Synthetic {
    std::string path;
    bool fixed = false;
    uint64_t lines = 0;
    uint64_t rounds = 0;
    std::vector<SeriesTemplate> series;
    uint32_t expiriesPerRound = 0;
    std::vector<ExpiryRange> expiries;  // round * expiriesPerRound + ordinal
};

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The values of a delimited line, quotes removed.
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

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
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

// The pieces of the sample's lines that the growth changes or reads, in either encoding.
struct LineView {
    bool fixed;
    explicit LineView(bool isFixed) : fixed(isFixed) {}

    std::string Code(const std::string& line) const { return line.substr(0, 2); }
    // The exchange code of a record "20", the contract code of a "40", the date of a "50".
    std::string Key(const std::string& line) const
    {
        if (!fixed) {
            return Fields(line)[1];
        }
        const std::string code = Code(line);
        return Trimmed(line.substr(2, code == "50" ? 8 : code == "40" ? 3 : 3));
    }
    std::string WithExchange(const std::string& line, const std::string& exchange) const
    {
        if (fixed) {
            return line.substr(0, 2) + exchange + line.substr(5);
        }
        const size_t first = line.find(',');
        return line.substr(0, first + 1) + "\"" + exchange + "\"" + line.substr(line.find(',', first + 1));
    }
    int32_t Strike(const std::string& line) const
    {
        return fixed ? std::atoi(line.substr(2, 8).c_str()) : std::atoi(Fields(line)[1].c_str());
    }
    std::string Type(const std::string& line) const { return fixed ? Trimmed(line.substr(10, 2)) : Fields(line)[2]; }
    std::string WithStrike(const std::string& line, int32_t strike) const
    {
        if (fixed) {
            char text[16];
            std::snprintf(text, sizeof text, "%8d", strike);
            return line.substr(0, 2) + text + line.substr(10);
        }
        return "60," + std::to_string(strike) + line.substr(line.find(',', 3));
    }
};

Synthetic WriteParameters(const std::string& sample, const std::string& path, bool fixed, uint64_t lines)
{
    const std::vector<std::string> source = ReadLines(sample);
    const LineView view(fixed);
    Synthetic synthetic;
    synthetic.path = path;
    synthetic.fixed = fixed;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string buffer;
    uint64_t offset = 0;
    auto write = [&](const std::string& line) {
        buffer += line;
        buffer += '\n';
        offset += line.size() + 1;
        ++synthetic.lines;
        if (buffer.size() > (1u << 20)) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    };
    size_t first = 0;
    while (first < source.size() && view.Code(source[first]) != "20") {
        write(source[first++]);
    }
    for (uint64_t round = 0; synthetic.lines < lines; ++round) {
        int section = -1;
        std::string contract;
        std::string expiry;
        uint32_t ordinal = 0;
        for (size_t i = first; i < source.size(); ++i) {
            const std::string& line = source[i];
            const std::string code = view.Code(line);
            if (code != "60" && ordinal > 0) {
                synthetic.expiries.back().end = synthetic.expiries.back().end == 0 ? offset : synthetic.expiries.back().end;
            }
            if (code == "20") {
                ++section;
                write(view.WithExchange(line, ExchangeCode(view.Key(line), round, section)));
                continue;
            }
            if (code == "40") {
                contract = view.Key(line);
            } else if (code == "50") {
                expiry = view.Key(line);
                synthetic.expiries.push_back(ExpiryRange{offset + line.size() + 1, 0});
                ++ordinal;
            }
            if (code != "60") {
                write(line);
                continue;
            }
            const int32_t strike = view.Strike(line);
            // Each strike of the expiry's records again and again, in the records' order.
            const bool option = strike != 0;
            if (option && (i == 0 || view.Code(source[i - 1]) != "60")) {
                size_t last = i;
                while (last < source.size() && view.Code(source[last]) == "60") {
                    ++last;
                }
                for (int k = 0; k < StrikesPerOption; ++k) {
                    for (size_t j = i; j < last; ++j) {
                        const int32_t grown = view.Strike(source[j]) + k * StrikeStep;
                        write(view.WithStrike(source[j], grown));
                        if (round == 0) {
                            synthetic.series.push_back({section, contract, view.Type(source[j]), expiry, grown, ordinal - 1});
                        }
                    }
                }
            } else if (!option) {
                write(line);
                if (round == 0) {
                    synthetic.series.push_back({section, contract, view.Type(line), expiry, 0, ordinal - 1});
                }
            }
        }
        if (synthetic.expiries.back().end == 0) {
            synthetic.expiries.back().end = offset;
        }
        synthetic.expiriesPerRound = ordinal;
        synthetic.rounds = round + 1;
    }
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    return synthetic;
}

// The original exchange codes of the sample's two sections.
std::string g_sectionCodes[2];

// A position as the reference loop takes it: the series by its round and template, lots.
struct RefPosition {
    uint32_t round;
    uint32_t series;  // in the templates; missing ones name a strike without a risk array
    bool missing;
    double lots;
};

struct PositionSet {
    std::string path;
    uint64_t positions = 0;
    uint64_t accounts = 0;
    uint64_t touchedSeries = 0;  // distinct series of the positions that are placed
    std::vector<std::vector<RefPosition>> byAccount;
};

// A delimited position file: positions spread evenly over the accounts, each on a random series of
// a random round, with a few lots long or short.
PositionSet WritePositions(const Synthetic& synthetic, const std::string& path, uint64_t positions, uint64_t accounts)
{
    PositionSet set;
    set.path = path;
    set.positions = positions;
    set.accounts = accounts;
    set.byAccount.resize(accounts);
    std::mt19937_64 random(20240315);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "H,20240115\n";
    std::string buffer;
    char account[32];
    std::unordered_set<uint64_t> touched;
    for (uint64_t i = 0; i < positions; ++i) {
        const uint64_t accountNumber = i % accounts;
        std::snprintf(account, sizeof account, "A%05llu", static_cast<unsigned long long>(accountNumber));
        const uint32_t seriesIndex = static_cast<uint32_t>(random() % synthetic.series.size());
        const SeriesTemplate& s = synthetic.series[seriesIndex];
        const uint32_t round = static_cast<uint32_t>(random() % synthetic.rounds);
        const bool missing = random() % 100 < MissingPercent;
        int64_t lots = static_cast<int64_t>(random() % 10) - 5;
        lots = lots == 0 ? 1 : lots;
        buffer += "P,";
        buffer += account;
        buffer += ',' + ExchangeCode(g_sectionCodes[s.section], round, s.section) + ',' + s.contract + ',' + s.type +
                  ',' + s.expiry + ',' + std::to_string(missing ? s.strike + 7 : s.strike) + ',' +
                  std::to_string(lots) + ",,\n";
        if (buffer.size() > (1u << 20)) {
            out << buffer;
            buffer.clear();
        }
        set.byAccount[accountNumber].push_back({round, seriesIndex, missing, static_cast<double>(lots)});
        if (!missing) {
            touched.insert(uint64_t(round) * synthetic.series.size() + seriesIndex);
        }
    }
    out << buffer;
    set.touchedSeries = touched.size();
    return set;
}

// ---- The reference loop ----

// The values of a risk array line that the reference reads: strike and type, or the loss values.
struct RiskArrayText {
    bool fixed;

    int32_t Strike(const char* line, size_t length) const
    {
        if (fixed) {
            return std::atoi(std::string(line + 2, std::min<size_t>(8, length - 2)).c_str());
        }
        return std::atoi(line + 3);
    }
    // The contract type's first character is enough to tell the sample's types apart.
    char Type(const char* line, size_t length) const
    {
        if (fixed) {
            return length > 10 ? line[10] : ' ';
        }
        const char* comma = static_cast<const char*>(std::memchr(line + 3, ',', length - 3));
        return comma[1] == '"' ? comma[2] : comma[1];
    }
    // Lot size times each of the scenarios' loss values.
    void Losses(const char* line, size_t length, size_t scenarios, double* losses) const
    {
        const std::string text(line, length);
        if (fixed) {
            const double lotSize = std::atof(text.substr(12, 5).c_str());
            for (size_t n = 0; n < scenarios; ++n) {
                losses[n] = std::atof(text.substr(34 + 7 * n, 7).c_str()) * lotSize;
            }
            return;
        }
        const char* p = text.c_str();
        for (int skip = 0; skip < 3; ++skip) {
            p = std::strchr(p, ',') + 1;
        }
        const double lotSize = std::atof(p);
        for (int skip = 0; skip < 3; ++skip) {
            p = std::strchr(p, ',') + 1;
        }
        for (size_t n = 0; n < scenarios; ++n) {
            losses[n] = std::atof(p) * lotSize;
            const char* next = std::strchr(p, ',');
            p = next == nullptr ? p + std::strlen(p) : next + 1;
        }
    }
};

constexpr size_t Scenarios = 16;

// The risk arrays of an expiry as the reference reads them: each (strike, type), packed, to where
// its line lies in the file.
using RefExpiry = std::unordered_map<uint64_t, std::pair<uint64_t, uint32_t>>;

uint64_t RefSeriesId(int32_t strike, char type)
{
    return uint64_t(uint32_t(strike)) << 8 | static_cast<unsigned char>(type);
}

struct RefResult {
    double seconds = 0;
    double total = 0;
    double megabytes = 0;
};

RefResult ReferenceLoop(const Synthetic& synthetic, const PositionSet& set, bool inMemory)
{
    RefResult result;
    const RiskArrayText text{synthetic.fixed};
    // A file loaded in full is in memory before the run, as the engine's is.
    std::string whole;
    if (inMemory) {
        std::ifstream in(synthetic.path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const int fd = ::open(synthetic.path.c_str(), O_RDONLY);
    const uint64_t before = BenchSupport::ProcStatus("VmRSS:");
    BenchSupport::ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    {
        std::unordered_map<uint64_t, RefExpiry> expiries;
        std::unordered_map<uint64_t, uint32_t> rows;  // series to its row in the pool
        std::vector<double> pool;
        std::string buffer;
        // The loss row of each combined contract (a section of a round) of the account.
        std::vector<double> combined(synthetic.rounds * 2 * Scenarios);
        std::vector<uint32_t> held;
        std::vector<bool> holds(synthetic.rounds * 2);
        for (const std::vector<RefPosition>& account : set.byAccount) {
            for (const RefPosition& position : account) {
                const SeriesTemplate& s = synthetic.series[position.series];
                const uint64_t key = (uint64_t(position.round) * synthetic.series.size() + position.series) * 2 +
                                     (position.missing ? 1 : 0);
                auto row = rows.find(key);
                if (row == rows.end()) {
                    const uint64_t expiryKey = uint64_t(position.round) * synthetic.expiriesPerRound + s.expiryOrdinal;
                    auto expiry = expiries.find(expiryKey);
                    if (expiry == expiries.end()) {
                        expiry = expiries.emplace(expiryKey, RefExpiry()).first;
                        const ExpiryRange& range = synthetic.expiries[expiryKey];
                        const char* bytes = whole.data() + range.begin;
                        if (!inMemory) {
                            buffer.resize(range.end - range.begin);
                            benchmark::DoNotOptimize(
                                ::pread(fd, &buffer[0], buffer.size(), static_cast<off_t>(range.begin)));
                            bytes = buffer.data();
                        }
                        const size_t size = range.end - range.begin;
                        for (size_t at = 0; at < size;) {
                            const char* line = bytes + at;
                            const size_t length =
                                static_cast<size_t>(static_cast<const char*>(std::memchr(line, '\n', size - at)) - line);
                            expiry->second.emplace(RefSeriesId(text.Strike(line, length), text.Type(line, length)),
                                                   std::make_pair(range.begin + at, uint32_t(length)));
                            at += length + 1;
                        }
                    }
                    const int32_t strike = position.missing ? s.strike + 7 : s.strike;
                    const auto line = expiry->second.find(RefSeriesId(strike, s.type[0]));
                    if (line == expiry->second.end()) {
                        continue;
                    }
                    const char* bytes = whole.data() + line->second.first;
                    if (!inMemory) {
                        buffer.resize(line->second.second);
                        benchmark::DoNotOptimize(
                            ::pread(fd, &buffer[0], buffer.size(), static_cast<off_t>(line->second.first)));
                        bytes = buffer.data();
                    }
                    pool.resize(pool.size() + Scenarios);
                    text.Losses(bytes, line->second.second, Scenarios, pool.data() + pool.size() - Scenarios);
                    row = rows.emplace(key, static_cast<uint32_t>(pool.size() - Scenarios)).first;
                }
                const uint32_t combinedContract = position.round * 2 + static_cast<uint32_t>(s.section);
                if (!holds[combinedContract]) {
                    holds[combinedContract] = true;
                    held.push_back(combinedContract);
                }
                double* into = combined.data() + Scenarios * combinedContract;
                const double* losses = pool.data() + row->second;
                for (size_t n = 0; n < Scenarios; ++n) {
                    into[n] += position.lots * losses[n];
                }
            }
            for (const uint32_t combinedContract : held) {
                double* losses = combined.data() + Scenarios * combinedContract;
                result.total += *std::max_element(losses, losses + Scenarios);
                std::fill(losses, losses + Scenarios, 0.0);
                holds[combinedContract] = false;
            }
            held.clear();
        }
        result.seconds = BenchSupport::Seconds(start);
        result.megabytes = static_cast<double>(BenchSupport::ProcStatus("VmHWM:") - before) / 1048576.0;
    }
    ::close(fd);
    return result;
}

// ---- The measured runs ----

struct Run {
    uint32_t result = 0;
    double positionLoadSeconds = 0;
    double positionScanSeconds = 0;  // the floor of the position load: a raw scan of the same file
    double seconds = 0;
    double runMegabytes = 0;
    double unloadSeconds = 0;
    double positionUnloadSeconds = 0;  // the part of unloadSeconds that unloads the positions
    RefResult reference;
};

double Megabytes(uint64_t bytes)
{
    return static_cast<double>(bytes) / 1048576.0;
}

// Loads the parameters and positions into the child's fresh engine, times the margin run and the
// unloads, then the reference loop.
Run LoadAndRun(const Synthetic& parameters, bool lazyLoad, const PositionSet& positions, const std::string& base)
{
    Run run;
    // No console echo of the notes.
    ZEQ_RegisterLogCallbackPtr([](uint32_t, uint32_t, uint32_t, const char*) { return 0; }, 0);
    ZEQ_SetWarningThreshold(100000000);
    run.result = ZEQ_LoadParameters(parameters.path.c_str(), lazyLoad);
    if (run.result == 0) {
        const auto start = std::chrono::steady_clock::now();
        run.result = ZEQ_LoadPositions(positions.path.c_str(), true, false, false);
        run.positionLoadSeconds = BenchSupport::Seconds(start);
        const auto scan = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BenchSupport::RawScan(positions.path));
        run.positionScanSeconds = BenchSupport::Seconds(scan);
    }
    if (run.result != 0) {
        return run;
    }
    const uint64_t loaded = BenchSupport::ProcStatus("VmRSS:");
    BenchSupport::ResetPeak();
    auto start = std::chrono::steady_clock::now();
    run.result = ZEQ_CalculateMargins(base.c_str(), 0, false, "", true);
    run.seconds = BenchSupport::Seconds(start);
    run.runMegabytes = Megabytes(BenchSupport::ProcStatus("VmHWM:") - loaded);
    start = std::chrono::steady_clock::now();
    ZEQ_UnloadPositions();
    run.positionUnloadSeconds = BenchSupport::Seconds(start);
    ZEQ_UnloadParameters();
    run.unloadSeconds = BenchSupport::Seconds(start);
    run.reference = ReferenceLoop(parameters, positions, !lazyLoad);
    return run;
}

Synthetic g_parameters[2];  // fixed-width, delimited
std::string g_dir;

void BM_MarginRun(benchmark::State& state)
{
    const uint64_t positions = static_cast<uint64_t>(state.range(0));
    const uint64_t accounts = static_cast<uint64_t>(state.range(1));
    const bool lazyLoad = state.range(2) != 0;
    const Synthetic& parameters = g_parameters[state.range(3)];
    const std::string prefix = g_dir + "/marginRunBench." + std::to_string(getpid()) + "." +
                               std::to_string(positions) + "." + std::to_string(accounts);
    const PositionSet set = WritePositions(parameters, prefix + ".positions.csv", positions, accounts);
    Run run;
    double peakMegabytes = 0;
    for (auto _ : state) {
        const std::string results = prefix + ".results";
        if (!BenchSupport::InChild([&] { return LoadAndRun(parameters, lazyLoad, set, results); }, run,
                                   peakMegabytes)) {
            run.result = 10;
        }
        if (run.result != 0) {
            state.SkipWithError(("margin run returned " + std::to_string(run.result)).c_str());
        }
        state.SetIterationTime(run.seconds);
    }
    const double count = static_cast<double>(positions);
    state.SetItemsProcessed(static_cast<int64_t>(positions * state.iterations()));
    state.counters["us_per_position"] = run.seconds * 1e6 / count;
    state.counters["ref_us_per_position"] = run.reference.seconds * 1e6 / count;
    state.counters["ratio"] = run.reference.seconds > 0 ? run.seconds / run.reference.seconds : 0;
    state.counters["run_MB"] = run.runMegabytes;
    state.counters["ref_MB"] = run.reference.megabytes;
    state.counters["B_per_series"] =
        set.touchedSeries == 0 ? 0 : run.runMegabytes * 1048576.0 / static_cast<double>(set.touchedSeries);
    state.counters["series"] = static_cast<double>(set.touchedSeries);
    state.counters["pos_load_s"] = run.positionLoadSeconds;
    state.counters["pos_scan_s"] = run.positionScanSeconds;
    state.counters["pos_load_ratio"] =
        run.positionScanSeconds > 0 ? run.positionLoadSeconds / run.positionScanSeconds : 0;
    state.counters["unload_s"] = run.unloadSeconds;
    state.counters["pos_unload_s"] = run.positionUnloadSeconds;
    state.counters["peak_rss_MB"] = peakMegabytes;
    std::remove(set.path.c_str());
    std::remove((prefix + ".results.csv").c_str());
}

// The position load alone, in fresh child processes (no parameters loaded): the median load time
// of LoadRuns children beside the median raw scan of the same file timed in the same children,
// and the median processor time of the loading thread (less noisy on a busy machine).
struct LoadTiming {
    uint32_t result = 0;
    double loadSeconds = 0;
    double loadThreadSeconds = 0;
    double scanSeconds = 0;
    double unloadSeconds = 0;
};

constexpr int LoadRuns = 7;

double ThreadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_PositionLoad(benchmark::State& state)
{
    const uint64_t positions = static_cast<uint64_t>(state.range(0));
    const uint64_t accounts = static_cast<uint64_t>(state.range(1));
    const std::string path = g_dir + "/marginRunBench." + std::to_string(getpid()) + ".load." +
                             std::to_string(positions) + ".positions.csv";
    const PositionSet set = WritePositions(g_parameters[1], path, positions, accounts);
    // The children are forks of this process, whose heap holds what writing the files freed: a
    // child's allocations would land on those inherited pages, and each first write to one would
    // take a copy-on-write fault and, the load running threads, a flush of the other processors'
    // address translations. A host's load meets fresh pages: the free ones go back to the system
    // before the children start.
    ::malloc_trim(0);
    std::vector<double> loads;
    std::vector<double> threads;
    std::vector<double> scans;
    std::vector<double> ratios;
    std::vector<double> unloads;
    double peakMegabytes = 0;
    for (auto _ : state) {
        for (int run = 0; run < LoadRuns; ++run) {
            LoadTiming timing;
            const bool reported = BenchSupport::InChild(
                [&] {
                    LoadTiming made;
                    ZEQ_RegisterLogCallbackPtr([](uint32_t, uint32_t, uint32_t, const char*) { return 0; }, 0);
                    const double thread = ThreadSeconds();
                    auto start = std::chrono::steady_clock::now();
                    made.result = ZEQ_LoadPositions(path.c_str(), true, false, false);
                    made.loadSeconds = BenchSupport::Seconds(start);
                    made.loadThreadSeconds = ThreadSeconds() - thread;
                    start = std::chrono::steady_clock::now();
                    benchmark::DoNotOptimize(BenchSupport::RawScan(path));
                    made.scanSeconds = BenchSupport::Seconds(start);
                    start = std::chrono::steady_clock::now();
                    ZEQ_UnloadPositions();
                    made.unloadSeconds = BenchSupport::Seconds(start);
                    return made;
                },
                timing, peakMegabytes);
            if (!reported || timing.result != 0) {
                state.SkipWithError("position load failed");
                break;
            }
            loads.push_back(timing.loadSeconds);
            threads.push_back(timing.loadThreadSeconds);
            scans.push_back(timing.scanSeconds);
            ratios.push_back(timing.scanSeconds > 0 ? timing.loadSeconds / timing.scanSeconds : 0);
            unloads.push_back(timing.unloadSeconds);
        }
        state.SetIterationTime(BenchSupport::Median(loads));
    }
    state.counters["pos_load_s"] = BenchSupport::Median(loads);
    state.counters["pos_load_thread_s"] = BenchSupport::Median(threads);
    state.counters["pos_scan_s"] = BenchSupport::Median(scans);
    state.counters["pos_load_ratio"] = BenchSupport::Median(ratios);
    state.counters["pos_unload_s"] = BenchSupport::Median(unloads);
    state.counters["peak_rss_MB"] = peakMegabytes;
    std::remove(path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const BenchSupport::Options options = BenchSupport::Initialize(argc, argv);
    g_dir = options.dir;

    // The test sample in both encodings, found from where this file was compiled.
    const std::string source = __FILE__;
    const std::string data = source.substr(0, source.rfind('/') + 1) + "../tests/data/";
    {
        int section = 0;
        for (const std::string& line : ReadLines(data + "riskParameters.csv")) {
            if (line.compare(0, 2, "20") == 0 && section < 2) {
                g_sectionCodes[section++] = Fields(line)[1];
            }
        }
    }
    const char* const encodings[2] = {"Fixed", "Delimited"};
    for (int e = 0; e < 2; ++e) {
        const std::string name = g_dir + "/marginRunBench." + std::to_string(getpid()) + (e == 0 ? ".dat" : ".csv");
        g_parameters[e] =
            WriteParameters(data + (e == 0 ? "riskParameters.dat" : "riskParameters.csv"), name, e == 0, options.lines);
        std::printf("%s risk parameters: %llu lines, %llu exchanges, %llu expiries, %zu series per pair of exchanges\n",
                    encodings[e], static_cast<unsigned long long>(g_parameters[e].lines),
                    static_cast<unsigned long long>(g_parameters[e].rounds * 2),
                    static_cast<unsigned long long>(g_parameters[e].expiries.size()), g_parameters[e].series.size());
    }

    for (const int64_t encoding : {0, 1}) {
        for (const int64_t lazyLoad : {1, 0}) {
            for (const int64_t positions : {10000, 100000, 1000000}) {
                for (const int64_t accounts : {100, 1000, 10000}) {
                    const std::string name = std::string("MarginRun/") + encodings[encoding] +
                                             (lazyLoad ? "/OnDemand" : "/InFull");
                    benchmark::RegisterBenchmark(name.c_str(), BM_MarginRun)
                        ->Args({positions, accounts, lazyLoad, encoding})
                        ->ArgNames({"positions", "accounts", "lazy", "fixed0"})
                        ->UseManualTime()
                        ->Iterations(1)
                        ->Unit(benchmark::kMillisecond);
                }
            }
        }
    }
    benchmark::RegisterBenchmark("PositionLoad", BM_PositionLoad)
        ->Args({1000000, 10000})
        ->ArgNames({"lines", "accounts"})
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Synthetic& parameters : g_parameters) {
        std::remove(parameters.path.c_str());
    }
    return 0;
}
