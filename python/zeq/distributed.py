"""Margin runs spread over the worker processes of a Dask distributed cluster.

Accounts are margined independently of one another, so the positions are split by account into
partitions, each partition is margined in one task on a worker process, and the partitions' rows
are put together in account order: the rows, and their order, are those of one zeq.margin call on
all the positions. Each worker process loads the risk parameter files once and keeps them while
their paths and modification times (as the worker sees them) stay the same; the worker processes
need the files at the same paths, and the zeq package importable.

The large partitions go to the same workers from call to call while the cluster stays the same
(by the order of the workers' addresses), where the series their accounts touch were read already.
The tasks carry their positions, so when a worker is lost the scheduler runs its partitions again
on another worker, those whose results had not come back yet included, and the result is complete.
Results come back as their tasks finish, while the others still run.
A worker process margins one partition at a time whatever its number of threads: the library keeps
one engine per process. Run the workers as processes (the default of LocalCluster and of dask-worker),
and not in the process of the caller, whose own loaded parameters they would replace.
"""

import itertools
import logging
import os
import threading
import uuid
import warnings as warnings_module

import zeq
from zeq._results import ResultAssembly

__all__ = ["margin", "partition_by_account", "preload"]

logger = logging.getLogger("zeq")

_engine_lock = threading.Lock()
_loaded = None  # what this process has loaded: (lazy, ((path, modification time), ...))


def _modification_time(path):
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return None  # the load reports the missing file


def _files_signature(parameter_files, lazy):
    return bool(lazy), tuple((os.path.abspath(path), _modification_time(path)) for path in parameter_files)


def _load_once(parameter_files, lazy):
    """Loads the parameter files unless this process holds them already, unchanged; True when it
    loaded them."""
    global _loaded
    signature = _files_signature(parameter_files, lazy)
    if signature == _loaded:
        return False
    _loaded = None
    zeq.unload_parameters()
    for path in parameter_files:
        zeq.load_parameters(path, lazy=lazy)
    _loaded = signature
    return True


def _preload(parameter_files, lazy):
    with _engine_lock:
        return _load_once(parameter_files, lazy)


def _paths(parameter_files):
    if isinstance(parameter_files, (str, os.PathLike)):
        parameter_files = [parameter_files]
    return [os.path.abspath(str(path)) for path in parameter_files]


def preload(client, parameter_files, lazy=True):
    """Loads the parameter files on every worker now rather than at its first partition (margin
    loads them where they are missing or changed); {worker address: whether it loaded them}."""
    return client.run(_preload, _paths(parameter_files), bool(lazy))


def _narrowest(numbers, count):
    """Numbers from 0 to below count in the narrowest unsigned type that holds them (less to send)."""
    import numpy

    for dtype in (numpy.uint8, numpy.uint16):
        if count <= int(numpy.iinfo(dtype).max) + 1:
            return numbers.astype(dtype)
    return numbers


def _margin_partition(parameter_files, positions, lazy, options):
    """The task of one partition (positions as _compact_positions cuts them): (result columns as
    zeq._margin_columns gives them compact, their text numbers and scenarios in the narrowest types,
    warnings, worker process id, whether it loaded)."""
    codes, texts, strikes, lots = positions
    columns = [(codes[c], texts[c]) for c in range(len(texts))]
    columns = columns[:5] + [strikes, lots] + columns[5:]
    with _engine_lock:
        loaded = _load_once(parameter_files, lazy)
        (texts, scenarios, figures), warnings = zeq._margin_columns(columns, compact=True, **options)
    texts = {name: (_narrowest(numbers, len(distinct)), distinct) for name, (numbers, distinct) in texts.items()}
    scenarios = _narrowest(scenarios, int(scenarios.max()) + 1 if len(scenarios) else 0)
    return (texts, scenarios, figures), warnings, os.getpid(), loaded


def _account_key(account):
    # The engine orders accounts by their bytes.
    return account.encode("utf-8", "surrogateescape")


def _partition_of_accounts(accounts, names, shares):
    """The partition of each account (a numpy array over names) and the number of partitions: whole
    accounts, in ascending account order, each partition about its share of the positions (shares:
    one weight a partition, or a number of partitions of equal shares); accounts holds each
    position's account as its place in names."""
    import numpy

    if not hasattr(shares, "__len__"):
        shares = [1] * max(1, int(shares))
    counts = numpy.bincount(accounts, minlength=len(names))
    ordered = sorted(range(len(names)), key=lambda account: _account_key(names[account]))
    last = max(1, min(len(shares), len(ordered))) - 1
    ends = list(itertools.accumulate(shares[:last + 1]))  # a partition ends once done / total >= end / ends[-1]
    total = len(accounts)
    part_of, done, current, full = numpy.zeros(len(names), dtype=numpy.intp), 0, 0, False
    for account in ordered:
        if full:  # the next partition starts with the next account: none is left empty
            current += 1
        part_of[account] = current
        done += int(counts[account])
        full = done * ends[-1] >= total * ends[current] and current < last
    return part_of, current + 1


# The default cut: one large partition a worker thread, then a tail of small partitions that the
# scheduler hands to whichever worker is free first, so that workers that run slower (a busier
# core, a cold cache) take fewer of them and all end at about the same time. The tail is small:
# a margin run costs a little more per position in a small partition than in a large one.
_TAIL_SHARE = 0.15
_TAIL_PER_THREAD = 3


def _default_shares(threads):
    """The shares of the positions of the default partitions for a cluster of `threads` threads."""
    if threads <= 1:
        return [1]
    head, tail = (1 - _TAIL_SHARE) / threads, _TAIL_SHARE / (_TAIL_PER_THREAD * threads)
    return [head] * threads + [tail] * (_TAIL_PER_THREAD * threads)


def _worker_slots(nthreads):
    """Each worker's address once a thread, the workers in the order of their addresses: the same
    list from call to call while the cluster stays the same."""
    return [address for address in sorted(nthreads) for _ in range(nthreads[address])]


def _preferred_worker(slots, index):
    """The worker that partition `index` goes to while it is in the cluster, or None for the worker
    that is free first. A margin run keeps the risk arrays and model objects of the series it
    touches for the runs after it, so the first partitions, one a worker thread and most of the
    positions, go to the same workers from call to call, where those of their accounts are built
    already; a partition that lands elsewhere takes a third to a half longer. The partitions after
    them are small and go to whichever worker frees up first, which keeps the workers ending together."""
    return slots[index] if index < len(slots) else None


def _partition_labels(positions, partitions):
    """The partition of each position (a numpy array) and the number of partitions."""
    import pandas

    accounts = positions["AccountCode"]
    if pandas.api.types.infer_dtype(accounts, skipna=False) != "string":
        accounts = accounts.fillna("").astype(str)
    accounts, names = pandas.factorize(accounts.to_numpy())
    part_of, count = _partition_of_accounts(accounts, names, partitions)
    return part_of[accounts], count


def _text_codes(positions, names):
    """The text columns as margin reads them, each as (the number of each position's text, the texts
    as an array of objects)."""
    import numpy

    def objects(values):
        array = numpy.empty(len(values), dtype=object)
        array[:] = values
        return array

    values = [positions[name].to_numpy(dtype=object) if name in positions else objects([""] * len(positions))
              for name in names]
    numbered = zeq._zeq.text_numbers(values)
    others = [c for c, column in enumerate(numbered) if column is None]
    if others:  # not all texts: read as margin reads them
        for c in others:
            values[c] = objects(zeq._text_values(positions[names[c]]))
        for c, column in zip(others, zeq._zeq.text_numbers([values[c] for c in others])):
            numbered[c] = column
    coded = []
    for column, numbers in zip(values, numbered):
        if numbers is None:  # not valid UTF-8 text: the task raises the error zeq.margin raises
            coded.append((numpy.arange(len(column), dtype=numpy.int32), column))
        else:
            coded.append((numbers[0], objects(numbers[1])))
    return coded


def _compact_positions(positions, shares):
    """The positions cut into partitions of whole accounts (as _partition_of_accounts cuts them by
    their shares), each as (the text numbers of each text column, in the narrowest type; the texts of
    each text column; strikes; lots), the text columns in the order margin takes them."""
    import numpy

    strikes, lots = zeq._position_numbers(positions)
    names = [name for name in zeq.POSITION_COLUMNS if name not in ("StrikePrice", "NetOpenLots")]
    coded = _text_codes(positions, names)
    codes = [_narrowest(numbers, len(distinct)) for numbers, distinct in coded]
    texts = [t for _, t in coded]
    part_of, count = _partition_of_accounts(coded[0][0], texts[0], shares)
    labels = part_of[coded[0][0]]
    order = numpy.argsort(labels, kind="stable")
    bounds = numpy.concatenate([[0], numpy.cumsum(numpy.bincount(labels, minlength=count))])
    for index in range(count):
        chosen = order[bounds[index]:bounds[index + 1]]
        yield [numbers[chosen] for numbers in codes], texts, strikes[chosen], lots[chosen]


def partition_by_account(positions, partitions):
    """Splits the positions into at most `partitions` DataFrames of whole accounts, in ascending
    account order, of about the same number of positions; each keeps its positions' order."""
    if not len(positions):
        return []
    labels, count = _partition_labels(positions, partitions)
    return [positions[labels == index] for index in range(count)]


def _gather_as_they_finish(client, futures, timeout, arrived):
    """Fetches the futures' results, each as soon as its task has finished, so that the results come
    over while the slowest tasks still run, and hands each to arrived(index, result). A result exists
    only once its task has finished: when a worker is lost, those of its results already here are
    whole, and the scheduler runs the rest again. Raises the error of a failed task, and TimeoutError
    after timeout seconds."""
    import time

    from distributed import wait

    deadline = None if timeout is None else time.monotonic() + timeout
    pending = dict(enumerate(futures))
    while pending:
        remaining = None if deadline is None else max(0.0, deadline - time.monotonic())
        done, _ = wait(list(pending.values()), timeout=remaining, return_when="FIRST_COMPLETED")
        finished = [index for index, future in pending.items() if future in done]
        for index, outcome in zip(finished, client.gather([pending[index] for index in finished])):
            del pending[index]
            arrived(index, outcome)


def _submit(client, key, preferred, *arguments):
    # A function of its own, and short: at every submit, Dask reads the source of the function that
    # submits, for its dashboard (about 2 ms for margin).
    placement = {} if preferred is None else dict(workers=[preferred], allow_other_workers=True)
    return client.submit(_margin_partition, *arguments, pure=False, key=key, **placement)


def margin(client, parameter_files, positions, partitions=None, nearest_strike=False, cap_wfpr=False,
           quiet_missing=False, map_positions=True, lazy=True, timeout=None):
    """Margins a DataFrame of positions (as zeq.margin takes) on the risk parameter files
    (a path or a list of paths, loaded in that order) over the workers of a dask.distributed Client,
    and returns the DataFrame zeq.margin would on one process. partitions: the number of tasks,
    of equal numbers of positions; by default one large task a worker thread, then three small ones
    a thread that together hold 15% of the positions and go to the workers that are free first.
    The first task of each worker thread goes to that thread's worker again at the next call.
    The warnings of every partition are logged to the logger "zeq" and listed in attrs["warnings"];
    attrs["loads"] counts the parameter loads the run caused.
    Raises zeq.Error when a partition fails, and TimeoutError after `timeout` seconds."""
    parameter_files = _paths(parameter_files)
    slots = _worker_slots(client.nthreads())
    shares = _default_shares(len(slots)) if partitions is None else partitions
    options = dict(nearest_strike=bool(nearest_strike), cap_wfpr=bool(cap_wfpr), quiet_missing=bool(quiet_missing),
                   map_positions=bool(map_positions))
    run = uuid.uuid4().hex
    futures, sizes = [], []
    with warnings_module.catch_warnings():
        # The positions travel in the tasks on purpose, so that the scheduler can run the partitions
        # of a lost worker again; scattered data would be lost with it.
        warnings_module.filterwarnings("ignore", message="Large object of size", category=UserWarning)
        # Each partition goes out as soon as it is cut: the first workers start while the rest are cut.
        for index, part in enumerate(_compact_positions(positions, shares)):
            futures.append(_submit(client, "zeq-margin-%s-%d" % (run, index), _preferred_worker(slots, index),
                                   parameter_files, part, lazy, options))
            sizes.append(len(part[2]))
    rows = ResultAssembly(sizes)
    outcomes = [None] * len(futures)

    def arrived(index, outcome):
        results, partition_warnings, worker, loaded = outcome
        outcomes[index] = (partition_warnings, worker, loaded)
        rows.add(index, results)

    try:
        _gather_as_they_finish(client, futures, timeout, arrived)
    finally:
        client.cancel(futures)
    warnings, workers, loads = [], [], 0
    for partition_warnings, worker, loaded in outcomes:
        warnings.extend(partition_warnings)
        workers.append(worker)
        loads += bool(loaded)
    for code, message in warnings:
        logger.warning("[%03d] %s" % (code, message) if code else message)
    frame = rows.frame()
    frame.attrs = {"warnings": warnings, "loads": loads, "workers": workers}
    return frame
