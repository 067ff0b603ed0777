// What the file-loading benchmarks share: the options, the raw line scan that is the floor of every
// figure, wall time and the process's resident memory.
#ifndef TOLVARIN_BENCH_BENCHSUPPORT_H
#define TOLVARIN_BENCH_BENCHSUPPORT_H

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace BenchSupport {

struct Options {
    uint64_t lines = 2000000;
    std::string dir = "/tmp";
};

// Takes --lines=N and --dir=PATH from the arguments and hands the others to the benchmark library.
inline Options Initialize(int argc, char** argv)
{
    Options options;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--lines=", 0) == 0) {
            options.lines = std::stoull(arg.substr(8));
        } else if (arg.rfind("--dir=", 0) == 0) {
            options.dir = arg.substr(6);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    return options;
}

// The floor: the file read in blocks of 1 MiB, every line end found with memchr. Returns the lines.
inline uint64_t RawScan(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    std::unique_ptr<char[]> block(new char[1 << 20]);
    uint64_t lines = 0;
    size_t got;
    while ((got = std::fread(block.get(), 1, 1 << 20, file)) > 0) {
        const char* p = block.get();
        const char* end = p + got;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
    }
    std::fclose(file);
    return lines;
}

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The middle value (the upper of the two middle ones for an even count); 0 for none.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The fastest of five raw scans of a file, the page cache warmed by the first.
inline double BestRawScanSeconds(const std::string& path)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RawScan(path));
        const double seconds = Seconds(start);
        best = seconds < best ? seconds : best;
    }
    return best;
}

// A value of the process's status in bytes: "VmRSS:" (resident) or "VmHWM:" (peak resident).
inline uint64_t ProcStatus(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, std::strlen(key), key) == 0) {
            return std::stoull(line.substr(std::strlen(key) + 1)) * 1024;
        }
    }
    return 0;
}

// Starts the peak resident memory again from the current resident memory.
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs work in a child process, so that it starts from the process's state as it stands and its
// memory is its own: the value work returns (trivially copyable) comes back through a pipe, the
// child's peak resident memory in megabytes from the kernel's account of it. False when the child
// did not report.
template <typename Result, typename Work>
bool InChild(Work work, Result& result, double& peakMegabytes)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Result made = work();
        const ssize_t sent = ::write(channel[1], &made, sizeof made);
        ::_exit(sent == static_cast<ssize_t>(sizeof made) ? 0 : 1);
    }
    ::close(channel[1]);
    const ssize_t got = ::read(channel[0], &result, sizeof result);
    ::close(channel[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return got == static_cast<ssize_t>(sizeof result);
}

} // namespace BenchSupport

#endif
