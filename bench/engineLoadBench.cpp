// ZEQ_LoadParameters on a large synthetic risk parameter file, on demand and in full, in both
// encodings, beside a raw line scan of the same file.
//
//   bench_engineLoadBench [--lines=N] [--dir=PATH] [benchmark options]
//
// N is 2,000,000 by default. The file is the bundled sample risk parameter file grown to N lines:
// its header, reference records, spread and scenarios once, then its exchange sections again and
// again under new exchange codes, every risk array repeated so that risk arrays make up most of the
// file. Each load runs in a child process of its own (a fresh engine, and the child's own peak
// resident memory); the figures are the time per line, the ratio to the raw scan and the peak
// resident memory of the load. The ratio is the median, over the loads, of each load to a raw scan of
// the file in a child process just before it (x_raw_scan_best the smallest).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "bench/benchSupport.h"

using BenchSupport::RawScan;
using BenchSupport::Seconds;

namespace {

// Each risk array of the sample is written this many times.
constexpr int RiskArrayRepeat = 40;

// ---- The synthetic file ----

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Three characters naming the n-th exchange (36^3 codes).
std::string ExchangeCode(uint64_t n)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string code(3, '0');
    for (int i = 2; i >= 0; --i) {
        code[static_cast<size_t>(i)] = digits[n % 36];
        n /= 36;
    }
    return code;
}

// The exchange record of a sample line with another exchange code: columns 3 to 5 of a
// fixed-width line, the second value of a delimited one.
std::string RenamedExchange(const std::string& line, const std::string& code, bool fixed)
{
    if (fixed) {
        return line.substr(0, 2) + code + line.substr(5);
    }
    const size_t first = line.find(',');
    const size_t second = line.find(',', first + 1);
    return line.substr(0, first + 1) + "\"" + code + "\"" + line.substr(second);
}

// Writes the grown sample to path; returns the number of lines written.
uint64_t WriteFile(const std::string& sample, const std::string& path, bool fixed, uint64_t lines)
{
    const std::vector<std::string> source = ReadLines(sample);
    const auto firstExchange = std::find_if(source.begin(), source.end(),
                                            [](const std::string& line) { return line.compare(0, 2, "20") == 0; });
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string buffer;
    uint64_t written = 0;
    auto write = [&](const std::string& line) {
        buffer += line;
        buffer += '\n';
        ++written;
        if (buffer.size() > (1u << 20)) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    };
    for (auto line = source.begin(); line != firstExchange; ++line) {
        write(*line);
    }
    for (uint64_t exchange = 0; written < lines; ++exchange) {
        for (auto line = firstExchange; line != source.end() && written < lines; ++line) {
            if (line->compare(0, 2, "20") == 0) {
                write(RenamedExchange(*line, ExchangeCode(exchange++), fixed));
            } else if (line->compare(0, 2, "60") == 0) {
                for (int i = 0; i < RiskArrayRepeat && written < lines; ++i) {
                    write(*line);
                }
            } else {
                write(*line);
            }
        }
    }
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    return written;
}

// ---- Measurements ----

struct Run {
    double seconds = 0;
    uint32_t result = 0;
    double peakMegabytes = 0;
};

// Runs the work in a child process: its time and result come back through a pipe, its peak
// resident memory from the kernel's account of the child.
template <typename Work>
Run InChild(Work work)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        return Run{};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Run run;
        const auto start = std::chrono::steady_clock::now();
        run.result = work();
        run.seconds = Seconds(start);
        const ssize_t sent = ::write(channel[1], &run, sizeof run);
        ::_exit(sent == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    ::close(channel[1]);
    Run run;
    const ssize_t got = ::read(channel[0], &run, sizeof run);
    ::close(channel[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    if (got != static_cast<ssize_t>(sizeof run)) {
        run = Run{};
        run.result = 10;
    }
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

struct File {
    std::string path;
    uint64_t lines = 0;
    double rawSeconds = 0;
};

File g_files[2];  // fixed-width, delimited

// ratios: of each load to a raw scan of the same file in a child process just before it, under the
// same load of the machine; none for the raw scan itself.
void Report(benchmark::State& state, const File& file, double seconds, double peakMegabytes,
            const std::vector<double>& ratios)
{
    const double mean = seconds / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(file.lines * state.iterations()));
    state.counters["ns_per_line"] = mean * 1e9 / static_cast<double>(file.lines);
    state.counters["x_raw_scan"] = ratios.empty() ? 1.0 : BenchSupport::Median(ratios);
    if (!ratios.empty()) {
        state.counters["x_raw_scan_best"] = *std::min_element(ratios.begin(), ratios.end());
    }
    state.counters["peak_rss_MB"] = peakMegabytes;
}

// The raw scan of the file in a child process of its own, as each load runs.
Run RawScanInChild(const File& file)
{
    return InChild([&] { return static_cast<uint32_t>(RawScan(file.path) == file.lines ? 0 : 10); });
}

void BM_RawScan(benchmark::State& state)
{
    const File& file = g_files[state.range(0)];
    double seconds = 0;
    double peak = 0;
    for (auto _ : state) {
        const Run run = RawScanInChild(file);
        if (run.result != 0) {
            state.SkipWithError("raw scan miscounted");
        }
        seconds += run.seconds;
        peak = std::max(peak, run.peakMegabytes);
        state.SetIterationTime(run.seconds);
    }
    Report(state, file, seconds, peak, {});
}

void BM_LoadParameters(benchmark::State& state)
{
    const File& file = g_files[state.range(0)];
    const bool lazyLoad = state.range(1) != 0;
    double seconds = 0;
    double peak = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const Run raw = RawScanInChild(file);
        const Run run = InChild([&] {
            // No log output: a callback that selects no entry.
            ZEQ_RegisterLogCallbackPtr([](uint32_t, uint32_t, uint32_t, const char*) { return 0; }, 0);
            return ZEQ_LoadParameters(file.path.c_str(), lazyLoad);
        });
        if (run.result != 0) {
            state.SkipWithError(("ZEQ_LoadParameters returned " + std::to_string(run.result)).c_str());
        }
        seconds += run.seconds;
        peak = std::max(peak, run.peakMegabytes);
        if (raw.seconds > 0) {
            ratios.push_back(run.seconds / raw.seconds);
        }
        state.SetIterationTime(run.seconds);
    }
    Report(state, file, seconds, peak, ratios);
}

} // namespace

int main(int argc, char** argv)
{
    const BenchSupport::Options options = BenchSupport::Initialize(argc, argv);

    // The bundled sample, found from where this file was compiled.
    const std::string source = __FILE__;
    const std::string data = source.substr(0, source.rfind('/') + 1) + "../tests/data/";
    const char* samples[2] = {"riskParameters.dat", "riskParameters.csv"};
    const char* names[2] = {"fixed.dat", "delimited.csv"};
    for (int e = 0; e < 2; ++e) {
        File& file = g_files[e];
        file.path = options.dir + "/engineLoadBench." + std::to_string(getpid()) + "." + names[e];
        file.lines = WriteFile(data + samples[e], file.path, e == 0, options.lines);
        std::ifstream in(file.path, std::ios::binary | std::ios::ate);
        const auto bytes = static_cast<unsigned long long>(in.tellg());
        file.rawSeconds = BenchSupport::BestRawScanSeconds(file.path);
        std::printf("%s: %llu lines, %llu bytes, raw scan %.1f ms\n", names[e],
                    static_cast<unsigned long long>(file.lines), bytes, file.rawSeconds * 1e3);
    }

    for (int e = 0; e < 2; ++e) {
        const std::string encoding = e == 0 ? "fixed" : "delimited";
        benchmark::RegisterBenchmark(("RawScan/" + encoding).c_str(), BM_RawScan)
            ->Args({e})->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("LoadParameters/OnDemand/" + encoding).c_str(), BM_LoadParameters)
            ->Args({e, 1})->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("LoadParameters/InFull/" + encoding).c_str(), BM_LoadParameters)
            ->Args({e, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const File& file : g_files) {
        std::remove(file.path.c_str());
    }
    return 0;
}
