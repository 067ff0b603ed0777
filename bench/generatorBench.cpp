// ZEQ_GenerateRiskArrayFile over a synthetic exchange of about 100,000 option series valued with all
// eleven price models, on one thread and on more.
//
//   bench_generatorBench [--series=N] [--models=B76,BP,...] [--dir=PATH] [--once=THREADS [--keep]]
//                        [benchmark options]
//
// The benchmark writes its own input set: one combined contract per physical commodity, each with
// a futures contract of four expiries and an option contract of four expiries on them, 25 strikes
// a side, calls and puts (200 option series per commodity). The commodities are spread over the
// models as on a large exchange: mostly Black-76 and Bachelier, a tenth Barone-Adesi-Whaley, a
// sixth trinomial (20 steps, with a rate curve and cash dividends or yields) and a fortieth
// binomial; --models restricts the commodities to the models named, in equal shares. Each run is a
// child process, so that its peak memory is its own. --once runs a single generation on that many
// threads in the process itself and prints its time, for a profiler to watch; --keep then leaves
// the input set, the output and the settings string (in PREFIX.settings) in the folder, so that
// the outputs of builds can be compared.
//
// Figures: series per second, the time per series, the child's peak resident memory, and the
// ratio to the floor timed in the same run: the input files read and an output file of the same
// size written line by line with a flush per line, which is the least a generation does. For more
// than one thread also the speed-up over a one-thread generation run just before, and the speed-up
// the machine gives plain arithmetic split over as many threads at that moment (the machine is
// shared, so the second bounds the first).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/zeq.h"
#include "bench/benchSupport.h"

namespace {

constexpr int ExpiriesPerContract = 4;
constexpr int StrikesPerSide = 25;
constexpr int OptionSeriesPerCommodity = ExpiriesPerContract * StrikesPerSide * 2;

// The price models and their shares of the commodities, in thousandths.
struct ModelShare {
    const char* code;
    int share;
};
constexpr ModelShare ModelShares[] = {
    {"B76", 250}, {"B76ZR", 200}, {"BP", 100},    {"BPU", 50},     {"B76AA", 50},  {"BAW", 100},
    {"CRR", 23},  {"TRINDA", 57}, {"TRINDE", 57}, {"TRINYA", 57},  {"TRINYE", 56},
};

struct InputSet {
    std::map<std::string, std::string> settings;
    std::vector<std::string> inputs;
    uint64_t optionSeries = 0;
    uint64_t outputBytes = 0;
    uint64_t outputLines = 0;
};

// The models of the input set with their shares (all eleven unless --models names some, which
// then share alike).
std::vector<ModelShare> g_models(std::begin(ModelShares), std::end(ModelShares));

// The model of the n-th commodity: the shares laid out evenly over every thousand commodities.
const char* ModelOf(uint64_t n)
{
    int total = 0;
    for (const ModelShare& model : g_models) {
        total += model.share;
    }
    const int slot = static_cast<int>((n * 389) % static_cast<uint64_t>(total));
    int upTo = 0;
    for (const ModelShare& model : g_models) {
        upTo += model.share;
        if (slot < upTo) {
            return model.code;
        }
    }
    return g_models.front().code;
}

// A three-character code numbering the commodity.
std::string CommodityCode(uint64_t n)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string code(3, 'A');
    code[0] = letters[(n / (36 * 36)) % 26];
    code[1] = digits[(n / 36) % 36];
    code[2] = digits[n % 36];
    return code;
}

std::string Decimal(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

InputSet WriteInputSet(const std::string& prefix, uint64_t seriesWanted)
{
    InputSet set;
    const uint64_t commodities = (seriesWanted + OptionSeriesPerCommodity - 1) / OptionSeriesPerCommodity;
    const auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = prefix + "." + name;
        std::ofstream(path, std::ios::binary) << text;
        set.inputs.push_back(path);
        return path;
    };

    std::string scenarios = "ScenarioNumber,Description,PairedScenario,FuturesNumerator,FuturesDenominator,"
                            "VolatilityShift,DeltaWeighting\n";
    const char* moves[] = {"unchanged", "up one third", "down one third", "up two thirds", "down two thirds",
                           "up full range", "down full range"};
    int number = 1;
    for (const char* move : moves) {
        for (const char* volatility : {"up", "down"}) {
            scenarios += std::to_string(number) + ",Price " + move + " volatility " + volatility + "," +
                         std::to_string(number % 2 == 1 ? number + 1 : number - 1) + ",,,,\n";
            ++number;
        }
    }
    scenarios += "15,Price up extreme,16,,,,\n16,Price down extreme,15,,,,\n";

    std::string nolv = "HDR,NOLV5 Parameters,1,Q,20240115,180000\nDAT,REC,LOG,Logical Commodity,Y\n"
                       "DAT,REC,CON,Physical Commodity,Y\n";
    std::string products = "GenericType,ContractCode,Description,ContractCurrency,TickDenominator,"
                           "MinPriceFluctuation,TickValue,DeltaDivisor,DecimalLocator,StrikeDenominator,"
                           "SettlementStyle\n";
    std::string contracts = "ContractType,ContractCode,ExpiryDate,Strike,LotSize,FuturesContractCode,FuturesExpiry,"
                            "ActualExpiryDate,SettlementPrice,Volatility,DiscountFactor\n";
    std::string models = "PhysicalCommodity,PriceModel\n";
    std::string dividends;
    const char* futuresMonths[ExpiriesPerContract] = {"202403", "202406", "202409", "202412"};
    const char* futuresDays[ExpiriesPerContract] = {"15", "14", "13", "13"};
    const char* optionMonths[ExpiriesPerContract] = {"202402", "202405", "202408", "202411"};
    const char* optionDays[ExpiriesPerContract] = {"14", "15", "14", "14"};
    for (uint64_t n = 0; n < commodities; ++n) {
        const std::string code = CommodityCode(n);
        const char* model = ModelOf(n);
        nolv += "DAT,LOG,Q," + code + ",USD,10,10,50,10,10,M,10,Q," + code + ",F,2,35," + code + " Combined,A\n";
        nolv += "DAT,CON,Q," + code + ",F,2500," + code + ",,\n";
        nolv += "DAT,CON,Q," + code + ",O,2500," + code + ",,\n";
        products += "F," + code + "," + code + " Futures,USD,100,1,10,1,2,100,0\n";
        products += "O," + code + "," + code + " Options,USD,100,1,10,1,2,100,0\n";
        models += code + "," + model + "\n";
        if (model[0] == 'T') {
            dividends += "20240115,Q," + code + ",F,20240510,0.4,N\n20240115,Q," + code + ",F,20240910,0.02,Y\n";
        }
        const double base = 40.0 + static_cast<double>(n % 37);
        for (int e = 0; e < ExpiriesPerContract; ++e) {
            const double futures = base + e * 0.5;
            contracts += std::string("F,") + code + "," + futuresMonths[e] + "00,0,1,,," + futuresMonths[e] +
                         futuresDays[e] + "," + Decimal(futures, 2) + ",0,\n";
        }
        for (int e = 0; e < ExpiriesPerContract; ++e) {
            const double futures = base + e * 0.5;
            const double volatility = 0.2 + 0.01 * static_cast<double>((n + static_cast<uint64_t>(e)) % 20);
            for (int k = -StrikesPerSide / 2; k < StrikesPerSide - StrikesPerSide / 2; ++k) {
                const int strike = static_cast<int>(futures * 100.0) / 50 * 50 + k * 50;
                for (const char* type : {"C", "P"}) {
                    const double intrinsic = type[0] == 'C' ? futures - strike / 100.0 : strike / 100.0 - futures;
                    const double settlement = (intrinsic > 0 ? intrinsic : 0.0) + 0.5 + 0.1 * (e + 1);
                    contracts += std::string(type) + "," + code + "," + optionMonths[e] + "00," +
                                 std::to_string(strike) + ",1," + code + "," + futuresMonths[e] + "00," +
                                 optionMonths[e] + optionDays[e] + "," + Decimal(settlement, 2) + "," +
                                 Decimal(volatility, 2) + ",\n";
                    ++set.optionSeries;
                }
            }
        }
    }

    set.settings = {
        {"paramOverridesFile", ""},
        {"businessDate", "20240115"},
        {"imu", "0"},
        {"padt", "0"},
        {"ts", "20"},
        {"scenariosFile", write("scenarios.csv", scenarios)},
        {"outputFile", prefix + ".out.csv"},
        {"nolvParameterFile", write("nolv.csv", nolv)},
        {"interestRatesFile", write("rates.csv", "20240115,USD,Y,,0,0.04\n20240115,USD,Y,,0.5,0.045\n")},
        {"dividendsFile", write("dividends.csv", dividends)},
        {"priceModelsFile", write("models.csv", models)},
        {"optionDump", ""},
        {"spo", "0"},
        {"spoFile", ""},
        {"contractTypesFile", write("contractTypes.csv", "ContractType,GenericType,Description\nF,F,Futures\n"
                                                          "C,O,Call\nP,O,Put\n")},
        {"currenciesFile", write("currencies.csv", "CurrencyCode,Description,Exponent\nUSD,US Dollar,-2\n")},
        {"marginGroupsFile", ""},
        {"marginRatiosFile", ""},
        {"chMarginRatiosFile", ""},
        {"productsFile", write("products.csv", products)},
        {"contractsAndSettlementsFile", write("contracts.csv", contracts)},
        {"positionAllocationFile",
         write("allocation.csv", "ContractCode,ContractType,ExpiryDate,StrikePrice,MappedContractCode,"
                                 "MappedContractType,MappedExpiryDate,MappedStrikePrice,CompositeDelta\n")},
        {"dnrimc", "0"},
        {"volShiftExpiry", ""},
        {"dayBasis", "a"},
        {"daysInYear", "365"},
        {"defaultInterestRate", ""},
        {"scenarioCap", "imr"},
    };
    return set;
}

std::string SettingsText(const std::map<std::string, std::string>& settings)
{
    std::string text;
    for (const auto& setting : settings) {
        text += setting.first + ";" + setting.second + ";";
    }
    return text;
}

struct Run {
    uint32_t result = 0;
    double seconds = 0;
};

Run Generate(const std::string& settings)
{
    // No console echo of the notes.
    ZEQ_RegisterLogCallbackPtr([](uint32_t, uint32_t, uint32_t, const char*) { return 0; }, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    run.result = ZEQ_GenerateRiskArrayFile(settings.c_str());
    run.seconds = BenchSupport::Seconds(start);
    return run;
}

// The floor: every input file read in blocks, then an output of the generation's size written a
// line at a time, each line flushed.
double FloorSeconds(const InputSet& set, const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    uint64_t lines = 0;
    for (const std::string& input : set.inputs) {
        lines += BenchSupport::RawScan(input);
    }
    benchmark::DoNotOptimize(lines);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const uint64_t lineBytes = set.outputLines == 0 ? 1 : set.outputBytes / set.outputLines;
    std::string line(lineBytes > 1 ? lineBytes - 1 : 0, '0');
    line += '\n';
    for (uint64_t i = 0; i < set.outputLines; ++i) {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.flush();
    }
    out.close();
    return BenchSupport::Seconds(start);
}

// What the machine gives in parallel right now (it is shared): a fixed amount of arithmetic done on
// one thread, then split over that many threads; the ratio of the two times.
double MachineSpeedup(int64_t threads)
{
    constexpr uint64_t Rounds = 20000000;
    const auto work = [](uint64_t rounds) {
        double x = 1.0;
        for (uint64_t i = 0; i < rounds; ++i) {
            x = std::exp(std::log(x + 1.5) * 0.5);
        }
        benchmark::DoNotOptimize(x);
    };
    auto start = std::chrono::steady_clock::now();
    work(Rounds);
    const double one = BenchSupport::Seconds(start);
    start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int64_t i = 0; i < threads; ++i) {
        pool.emplace_back(work, Rounds / static_cast<uint64_t>(threads));
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
    return one / BenchSupport::Seconds(start);
}

InputSet g_set;
std::string g_prefix;

// A generation in a child process with that thread count (0: the default); false when it failed.
bool GenerateInChild(int64_t threads, Run& run, double& peakMegabytes)
{
    std::map<std::string, std::string> settings = g_set.settings;
    if (threads > 0) {
        settings["threads"] = std::to_string(threads);
    }
    const std::string text = SettingsText(settings);
    return BenchSupport::InChild([&] { return Generate(text); }, run, peakMegabytes) && run.result <= 1;
}

// Each iteration: the floor, the generation on that many threads (0: the cores available) and, for
// more than one, the generation on one thread and the machine's own speed-up just before it, so
// that the speed-up is taken between runs made moments apart.
void BM_Generate(benchmark::State& state)
{
    const int64_t threads = state.range(0);
    const int64_t parallel = threads > 0 ? threads : static_cast<int64_t>(std::thread::hardware_concurrency());
    std::vector<double> ratios;
    std::vector<double> speedups;
    std::vector<double> machine;
    Run run;
    double peakMegabytes = 0;
    for (auto _ : state) {
        const double floor = FloorSeconds(g_set, g_prefix + ".floor.csv");
        Run single;
        double singlePeak = 0;
        if (parallel > 1) {
            machine.push_back(MachineSpeedup(parallel));
            if (!GenerateInChild(1, single, singlePeak)) {
                state.SkipWithError("the one-thread generation failed");
                break;
            }
        }
        if (!GenerateInChild(threads, run, peakMegabytes)) {
            state.SkipWithError(("generation returned " + std::to_string(run.result)).c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        ratios.push_back(run.seconds / floor);
        if (parallel > 1) {
            speedups.push_back(single.seconds / run.seconds);
        }
    }
    const double series = static_cast<double>(g_set.optionSeries);
    state.SetItemsProcessed(static_cast<int64_t>(g_set.optionSeries * state.iterations()));
    state.counters["series_per_s"] = series / run.seconds;
    state.counters["us_per_series"] = run.seconds * 1e6 / series;
    state.counters["peak_rss_MB"] = peakMegabytes;
    state.counters["x_floor"] = BenchSupport::Median(ratios);
    if (parallel > 1) {
        state.counters["speedup_vs_1"] = BenchSupport::Median(speedups);
        state.counters["machine_speedup"] = BenchSupport::Median(machine);
    }
    std::remove((g_prefix + ".floor.csv").c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // --series=N sets the size of the input set; the other arguments go to the benchmark library.
    uint64_t series = 100000;
    int64_t once = -1;
    bool keep = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--series=", 0) == 0) {
            series = std::stoull(arg.substr(9));
        } else if (arg.rfind("--once=", 0) == 0) {
            once = std::stoll(arg.substr(7));
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg.rfind("--models=", 0) == 0) {
            std::vector<ModelShare> chosen;
            for (const ModelShare& model : ModelShares) {
                if (("," + arg.substr(9) + ",").find(std::string(",") + model.code + ",") != std::string::npos) {
                    chosen.push_back({model.code, 1});
                }
            }
            if (!chosen.empty()) {
                g_models = chosen;
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    const BenchSupport::Options options = BenchSupport::Initialize(static_cast<int>(rest.size()), rest.data());
    g_prefix = options.dir + "/generatorBench." + std::to_string(getpid());
    g_set = WriteInputSet(g_prefix, series);
    const auto removeFiles = [] {
        std::remove(g_set.settings["outputFile"].c_str());
        for (const std::string& input : g_set.inputs) {
            std::remove(input.c_str());
        }
    };
    if (once >= 0) {
        std::map<std::string, std::string> settings = g_set.settings;
        if (once > 0) {
            settings["threads"] = std::to_string(once);
        }
        // The time of each step of the generation, as its notes mark them (of the notes of each
        // combined contract only the first).
        static auto start = std::chrono::steady_clock::now();
        static bool combinedSeen = false;
        static double lastNote = 0;
        const auto logStep = [](uint32_t, uint32_t, uint32_t, const char* message) -> int32_t {
            const std::string text = message;
            lastNote = BenchSupport::Seconds(start) * 1e3;
            if (text.rfind("Writing Combined Contract Records", 0) == 0 || text.rfind("No Scraf Tiers", 0) == 0) {
                if (combinedSeen) {
                    return 0;
                }
                combinedSeen = true;
            }
            std::printf("%8.1f ms  %s\n", BenchSupport::Seconds(start) * 1e3, text.c_str());
            return 0;
        };
        const std::string text = SettingsText(settings);
        ZEQ_RegisterLogCallbackPtr(logStep, 7);
        start = std::chrono::steady_clock::now();
        const uint32_t result = ZEQ_GenerateRiskArrayFile(text.c_str());
        const double seconds = BenchSupport::Seconds(start);
        std::printf("%8.1f ms  (the last note)\n", lastNote);
        std::printf("threads %lld: result %u, %.1f ms\n", static_cast<long long>(once), result, seconds * 1e3);
        const Run run{result, seconds};
        if (keep) {
            std::ofstream(g_prefix + ".settings", std::ios::binary) << SettingsText(g_set.settings);
            std::printf("kept: %s.*\n", g_prefix.c_str());
        } else {
            removeFiles();
        }
        return run.result <= 1 ? 0 : 1;
    }

    // One generation first, to size the floor's output and to check that the input set generates.
    Run first;
    double peak = 0;
    const std::string text = SettingsText(g_set.settings);
    if (!BenchSupport::InChild([&] { return Generate(text); }, first, peak) || first.result > 1) {
        std::fprintf(stderr, "the synthetic generation failed: %u\n", first.result);
        return 1;
    }
    {
        std::ifstream out(g_set.settings["outputFile"], std::ios::binary);
        std::string line;
        while (std::getline(out, line)) {
            g_set.outputBytes += line.size() + 1;
            ++g_set.outputLines;
        }
    }
    std::printf("input set: %llu option series, output %llu lines\n",
                static_cast<unsigned long long>(g_set.optionSeries),
                static_cast<unsigned long long>(g_set.outputLines));

    // 0: the default thread count, the cores available.
    for (const int64_t threads : {1, 8, 0}) {
        benchmark::RegisterBenchmark("Generate", BM_Generate)
            ->Arg(threads)
            ->ArgName("threads")
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeFiles();
    return 0;
}
