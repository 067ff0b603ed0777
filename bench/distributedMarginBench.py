#!/usr/bin/env python3
"""A margin run of many positions over many accounts, on one process and spread over a local Dask
cluster of 1, 2, 4 and 8 worker processes, timed after the parameter load; prints the median time
of each and the speed-up over the single process (the floor, timed in the same run).

    PYTHONPATH=build/python python3 bench/distributedMarginBench.py [--lines N] [--positions P]
        [--accounts A] [--workers 1,2,4,8] [--partitions K] [--repeats R] [--warmups W] [--dir PATH] [--full]
        [--dask-trim] [--thread-arenas] [--cold]

The risk parameter file (N lines, 2,000,000 by default) is the one bench_marginRunBench writes: the
bundled sample grown, its exchange sections again and again under new exchange codes, each option
risk array written for a hundred strikes. The positions (1,000,000 over 10,000 accounts by default)
are spread evenly over the accounts, each on a random series of a random section, with a few lots
long or short. Every worker count runs on a cluster of its own; its workers load the parameter file
before the clock starts (zeq.distributed.preload), and each run is the whole zeq.distributed.margin
call: partitioning, shipping the positions, margining and gathering the rows (in K partitions,
by default as many as zeq.distributed.margin chooses). Untimed warm-up runs come first on each
side (with on-demand loading a first run also parses the records it reads, in every worker
process). Each run's rows are checked against the single process's. With --cold, the first run
after the parameter load on each side (the first warm-up run, or the first timed run when there is
none) is printed too, beneath its side's line, with its speed-up over the single process's first
run: margin runs keep the risk arrays and model objects they build while the loaded files stay the
same, so a first run builds those of every series it touches and the later ones reuse them.

Every line ends with the machine's load average over the last minute, as it was after the line's
runs: the speed-up on N workers needs N free cores.

Dask starts its worker processes with MALLOC_TRIM_THRESHOLD_=65536 (its setting
distributed.nanny.pre-spawn-environ), which also fixes glibc's mmap threshold: the memory a margin
run frees goes back to the system, and the next run faults it in again (some 30,000 page faults a
run of 125,000 positions, where one process has a few thousand). The benchmark's workers run with
glibc's defaults, as the single process does; --dask-trim keeps Dask's setting.

A worker margins in a thread of its task pool, where glibc gives each thread an arena of its own
(heaps it maps and trims in 64 MB pieces); the single process margins in its main thread, on the
main heap. The margin run on such a thread takes about a quarter longer. The benchmark's workers
run with MALLOC_ARENA_MAX=1, so that their task threads allocate from the main heap as the single
process does; --thread-arenas keeps glibc's per-thread arenas.
"""

import argparse
import os
import pathlib
import random
import statistics
import sys
import tempfile
import time

SAMPLE = pathlib.Path(__file__).resolve().parents[1] / "examples" / "data" / "riskParameters.csv"
STRIKES_PER_OPTION = 100
STRIKE_STEP = 10
DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def fields(line):
    return [value[1:-1] if len(value) >= 2 and value[0] == value[-1] == '"' else value for value in line.split(",")]


def exchange_code(original, round_, section):
    if round_ == 0:
        return original
    n = round_ * 2 + section
    code = ""
    for _ in range(3):
        code = DIGITS[n % 36] + code
        n //= 36
    return code


def write_parameters(path, lines):
    """Writes the synthetic risk parameter file; (series of the first round, rounds, section codes,
    lines written)."""
    source = [line for line in SAMPLE.read_text().split("\n") if line]
    first = next(i for i, line in enumerate(source) if line.startswith("20"))
    codes = [fields(line)[1] for line in source if line.startswith("20")][:2]
    series, round_, written = [], 0, 0
    with open(path, "w") as handle:
        out = list(source[:first])
        while written + len(out) < lines:
            section, contract, expiry = -1, "", ""
            for line in source[first:]:
                f = fields(line)
                if f[0] == "20":
                    section += 1
                    out.append('20,"%s"%s' % (exchange_code(f[1], round_, section), line[line.index(",", 3):]))
                elif f[0] == "60" and f[1] != "0":
                    rest = line[line.index(",", 3):]
                    for k in range(STRIKES_PER_OPTION):
                        strike = int(f[1]) + k * STRIKE_STEP
                        out.append("60,%d%s" % (strike, rest))
                        if round_ == 0:
                            series.append((section, contract, f[2], expiry, strike))
                else:
                    if f[0] == "40":
                        contract = f[1]
                    elif f[0] == "50":
                        expiry = f[1]
                    elif f[0] == "60" and round_ == 0:
                        series.append((section, contract, f[2], expiry, 0))
                    out.append(line)
            round_ += 1
            if len(out) > 100000:
                handle.write("\n".join(out) + "\n")
                written += len(out)
                out = []
        handle.write("\n".join(out) + "\n")
        written += len(out)
    return series, round_, codes, written


def make_positions(series, rounds, codes, positions, accounts):
    import pandas

    chooser = random.Random(20240315)
    rows = []
    for i in range(positions):
        section, contract, type_, expiry, strike = series[chooser.randrange(len(series))]
        round_ = chooser.randrange(rounds)
        lots = chooser.randrange(10) - 5
        rows.append(("A%05d" % (i % accounts), exchange_code(codes[section], round_, section), contract, type_,
                     expiry, strike, float(lots or 1), "", ""))
    import zeq
    return pandas.DataFrame(rows, columns=zeq.POSITION_COLUMNS).astype({"StrikePrice": "int32"})


def timed(function, repeats, warmups):
    """The median time of the runs that follow the warm-up runs, the last result, and the time of
    the first run (a warm-up run if there is one)."""
    first = None
    for _ in range(warmups):
        start = time.perf_counter()
        function()
        first = time.perf_counter() - start if first is None else first
    times, result = [], None
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result, times[0] if first is None else first


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lines", type=int, default=2000000)
    parser.add_argument("--positions", type=int, default=1000000)
    parser.add_argument("--accounts", type=int, default=10000)
    parser.add_argument("--workers", default="1,2,4,8",
                        help="the worker counts, comma-separated; 0 (or nothing) times the single process only")
    parser.add_argument("--partitions", type=int, default=None, help="tasks a cluster run is cut into")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--warmups", type=int, default=1,
                        help="untimed runs first: on demand, the first run parses the records it reads")
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--cold", action="store_true",
                        help="also print each side's first run after the parameter load (cold caches)")
    parser.add_argument("--full", action="store_true", help="load the parameters in full, not on demand")
    parser.add_argument("--dask-trim", action="store_true",
                        help="start the workers with Dask's MALLOC_TRIM_THRESHOLD_ rather than glibc's defaults")
    parser.add_argument("--thread-arenas", action="store_true",
                        help="start the workers with glibc's per-thread arenas rather than MALLOC_ARENA_MAX=1")
    options = parser.parse_args()

    import dask
    import distributed

    environ = dict(dask.config.get("distributed.nanny.pre-spawn-environ", {}))
    if not options.dask_trim:
        environ.pop("MALLOC_TRIM_THRESHOLD_", None)
    if not options.thread_arenas:
        environ["MALLOC_ARENA_MAX"] = "1"
    dask.config.set({"distributed.nanny.pre-spawn-environ": environ})

    import zeq
    import zeq.distributed

    lazy = not options.full
    path = os.path.join(options.dir, "distributedMarginBench.%d.csv" % os.getpid())
    try:
        start = time.perf_counter()
        series, rounds, codes, lines = write_parameters(path, options.lines)
        positions = make_positions(series, rounds, codes, options.positions, options.accounts)
        print("risk parameters: %d lines, %d exchanges; %d positions over %d accounts (%.0f s to write)"
              % (lines, rounds * 2, len(positions), options.accounts, time.perf_counter() - start))
        zeq.set_warning_limit(1 << 30)
        load = time.perf_counter()
        zeq.load_parameters(path, lazy=lazy)
        load = time.perf_counter() - load
        floor, expected, first_floor = timed(lambda: zeq.margin(positions, quiet_missing=True), options.repeats,
                                             options.warmups)
        expected = zeq.format_results(expected)
        zeq.unload_parameters()
        print("%-18s %10s %10s %8s" % ("run", "median s", "speed-up", "load"))
        print("%-18s %10.2f %10.2f %8.1f   (parameter load %.2f s, not timed)"
              % ("single process", floor, 1.0, os.getloadavg()[0], load))
        if options.cold:
            print("%-18s %10.2f %10.2f" % ("  first run", first_floor, 1.0))
        sys.stdout.flush()
        for workers in [int(n) for n in options.workers.split(",") if n.strip() and int(n) > 0]:
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                          host="127.0.0.1", dashboard_address=None, memory_limit=0,
                                          silence_logs=40) as cluster, distributed.Client(cluster) as client:
                zeq.distributed.preload(client, [path], lazy=lazy)
                seconds, results, first = timed(
                    lambda: zeq.distributed.margin(client, [path], positions, lazy=lazy,
                                                   partitions=options.partitions, quiet_missing=True),
                    options.repeats, options.warmups)
                same = zeq.format_results(results) == expected
                print("%-18s %10.2f %10.2f %8.1f%s" % ("%d worker%s" % (workers, "s" if workers > 1 else ""), seconds,
                                                       floor / seconds, os.getloadavg()[0],
                                                       "" if same else "   ROWS DIFFER"))
                if options.cold:
                    print("%-18s %10.2f %10.2f" % ("  first run", first, first_floor / first))
                sys.stdout.flush()
    finally:
        if os.path.exists(path):
            os.remove(path)


if __name__ == "__main__":
    main()
