// The check a generation makes of the risk parameter file it wrote before giving it its name: the
// file read back and checked against what the margin engine accepts, against the floor of a raw
// line scan of the same file.
//
//   bench_generatedFileCheckBench [--lines=N] [--dir=PATH] [benchmark options]
//
// N risk array records (2,000,000 by default) of 16 loss values under a header, 16 scenarios and
// one combined contract, written to PATH (default /tmp) and removed at the end. Each figure reports
// lines per second and the median ratio of the check to the raw scan made just before it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchSupport.h"
#include "generator/outputCheck.h"

namespace {

BenchSupport::Options g_options;

std::string WriteGeneratedFile(uint64_t riskArrays)
{
    const std::string path = g_options.dir + "/zeqGeneratedCheck" + std::to_string(getpid()) + ".csv";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "10,\"R\",5,20240115,\"F\",20240115,120000,16\n";
    for (int n = 1; n <= 16; ++n) {
        out << "15," << n << ",\"Scenario " << n << "\"," << (n % 2 == 1 ? n + 1 : n - 1) << "\n";
    }
    out << "16,\"MG\",\"Group\"\n20,\"XEU\",\"Exchange\",\"EU\"\n30,\"BND\",\"Bund\",\"RTS\",\"RTS\",\"EUR\",2.00\n"
        << "31,\"BND\",1,1,\"20240300\",\"20241200\"\n40,\"BND\",\"F\",\"Bund future\",\"EUR\",100,1,10.0\n"
        << "50,20240300,1.000000,0.1000,0.1000,1,20240300\n";
    for (uint64_t i = 0; i < riskArrays; ++i) {
        out << "60," << (i % 4000) * 10 << ",\"C\",1,13150,0.5000";
        for (int n = 0; n < 16; ++n) {
            out << ',' << static_cast<int64_t>((i * 7 + static_cast<uint64_t>(n) * 13) % 4000) - 2000;
        }
        out << '\n';
    }
    return path;
}

void GeneratedFileCheck(benchmark::State& state)
{
    const std::string path = WriteGeneratedFile(g_options.lines);
    std::vector<double> ratios;
    double lines = 0.0;
    for (auto _ : state) {
        const double floor = BenchSupport::BestRawScanSeconds(path);
        const auto start = std::chrono::steady_clock::now();
        Tolvarin::Calc::CheckRiskParameterFile(path);
        const double seconds = BenchSupport::Seconds(start);
        state.SetIterationTime(seconds);
        ratios.push_back(seconds / floor);
        lines = static_cast<double>(g_options.lines + 23);
    }
    std::remove(path.c_str());
    state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratioToRawScan"] = BenchSupport::Median(ratios);
}

} // namespace

BENCHMARK(GeneratedFileCheck)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    g_options = BenchSupport::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
