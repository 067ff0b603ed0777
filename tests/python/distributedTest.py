"""Margin runs over a local Dask cluster of three worker processes: the rows and their order are
those of one process, each worker loads the parameter files once, and a worker killed during the run
changes nothing in the result."""

import concurrent.futures
import os
import signal
import time

import pandas
import pytest

import zeq
from conftest import SAMPLE, generated_positions

distributed = pytest.importorskip("distributed")
import zeq.distributed  # noqa: E402
from zeq._results import ResultAssembly  # noqa: E402

PARAMETERS = SAMPLE / "riskParameters.csv"


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, processes=True, threads_per_worker=1, host="127.0.0.1",
                                       dashboard_address=None, silence_logs=40)
    client = distributed.Client(cluster, timeout=60)
    yield client
    client.close()
    cluster.close()


@pytest.fixture
def single(engine):
    """Margins on this process, as the reference."""
    zeq.set_warning_limit(1 << 30)
    zeq.load_parameters(PARAMETERS)

    def run(positions, **options):
        return zeq.format_results(zeq.margin(positions, **options))

    return run


def worker_pids(client):
    return client.run(os.getpid)


def test_partitions_hold_whole_accounts_in_ascending_order_and_keep_the_positions_order():
    positions = generated_positions(accounts=50, per_account=5)
    parts = zeq.distributed.partition_by_account(positions, 7)
    assert len(parts) == 7
    accounts = [sorted(set(part["AccountCode"])) for part in parts]
    flat = [account for part in accounts for account in part]
    assert flat == sorted(set(positions["AccountCode"]))
    for part in parts:
        assert list(part.index) == sorted(part.index)
    assert max(map(len, parts)) <= 2 * min(map(len, parts))
    assert len(zeq.distributed.partition_by_account(positions, 500)) == 50


@pytest.mark.parametrize("counts, shares, partitions", [
    ([10] * 10, 2, 2),
    ([10] * 10, [0.4, 0.4, 0.1, 0.1], 4),
    ([1, 1, 100, 1], 4, 3),  # a large account fills two shares: no partition is left empty
    ([3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9] * 40, zeq.distributed._default_shares(4), 16),
    ([7] * 5, zeq.distributed._default_shares(8), 5),  # fewer accounts than partitions
])
def test_partitions_by_shares_end_at_the_first_account_that_reaches_their_share(counts, shares, partitions):
    import numpy

    names = ["B%03d" % n for n in range(len(counts))][::-1]  # the order of names is not the engine's
    accounts = numpy.repeat(numpy.arange(len(counts)), counts)
    numpy.random.default_rng(3).shuffle(accounts)
    part_of, count = zeq.distributed._partition_of_accounts(accounts, names, shares)
    weights = [1] * shares if isinstance(shares, int) else list(shares)
    weights = weights[:min(len(weights), len(counts))]
    assert count == partitions
    ordered = sorted(range(len(names)), key=lambda account: names[account])
    assert list(part_of[ordered]) == sorted(part_of)  # whole accounts, in ascending order, none empty
    assert set(part_of) == set(range(count))
    done = numpy.cumsum([counts[account] for account in ordered])
    total = sum(counts)
    for part in range(count - 1):
        end = max(i for i, account in enumerate(ordered) if part_of[account] == part)
        target = total * sum(weights[:part + 1]) / sum(weights)
        # (shares are floats: a count that meets its target exactly may fall either side of it)
        assert done[end] >= target * (1 - 1e-12)
        assert end == 0 or part_of[ordered[end - 1]] != part or done[end - 1] < target * (1 + 1e-12)


def test_the_default_cut_is_a_large_partition_a_thread_then_small_ones():
    shares = zeq.distributed._default_shares(4)
    assert len(shares) == 16 and sum(shares) == pytest.approx(1)
    assert shares[:4] == [shares[0]] * 4 and max(shares[4:]) * 10 < shares[0]
    assert zeq.distributed._default_shares(1) == [1]


def test_result_parts_put_together_in_any_order_equal_one_run(single, monkeypatch):
    """Parts of a run's results put together as they come: in order, last first, and with the room
    made for the rows too small, which the parts' positions understate on purpose."""
    import numpy

    monkeypatch.setattr(zeq.distributed, "_loaded", None)
    positions = generated_positions(accounts=120, per_account=8)
    expected = zeq.margin(positions)
    options = dict(nearest_strike=False, cap_wfpr=False, quiet_missing=False, map_positions=True)
    cut = list(zeq.distributed._compact_positions(positions, [5, 1, 1, 3]))
    parts = [zeq.distributed._margin_partition([str(PARAMETERS)], part, True, options)[0] for part in cut]
    assert parts[0][1].dtype == numpy.uint8 and parts[0][0]["Account"][0].dtype == numpy.uint8
    sizes = [len(part[2]) for part in cut]
    for order, claimed in [([0, 1, 2, 3], sizes), ([3, 2, 1, 0], sizes), ([1, 3, 0, 2], [10 ** 6, 1, 1, 1])]:
        rows = ResultAssembly(claimed)
        for index in order[:-1]:
            rows.add(index, parts[index])
        with pytest.raises(ValueError):
            rows.frame()
        rows.add(order[-1], parts[order[-1]])
        pandas.testing.assert_frame_equal(rows.frame(), expected, check_exact=True)
    empty = ResultAssembly([0])
    empty.add(0, ({name: (numpy.zeros(0, numpy.uint8), []) for name in parts[0][0]}, numpy.zeros(0, numpy.uint8),
                  numpy.zeros((11, 0))))
    pandas.testing.assert_frame_equal(empty.frame(), expected.iloc[:0].reset_index(drop=True), check_exact=True,
                                      check_index_type=False)


def objects(values):
    import numpy

    array = numpy.empty(len(values), dtype=object)
    array[:] = values
    return array


def test_text_numbers_over_many_values_number_the_texts_in_the_order_they_first_come():
    import numpy

    count = 300000  # several stretches, numbered apart and then put together
    chooser = numpy.random.default_rng(5)
    late = ["late%d" % n for n in range(50)]  # first met in later stretches only
    accounts = ["A%05d" % n for n in chooser.integers(0, 20000, count)]
    accounts[-50:] = late
    accounts[200000:200050] = late[::-1]
    repeated = ["X"] * 150000 + ["Y"] * 150000
    non_ascii = ["e"] * count
    non_ascii[250000] = "\u00e9t\u00e9"
    subclass = ["s"] * count
    subclass[170000] = type("Code", (str,), {})("s")
    columns = [accounts, repeated, non_ascii, subclass, [""] * count, []]
    numbered = zeq._zeq.text_numbers([objects(column) for column in columns])
    for column, (codes, texts) in zip(columns, numbered):
        expected_codes, expected_texts = pandas.factorize(pandas.Series(column, dtype=object))
        assert codes.dtype == numpy.int32
        assert codes.tolist() == expected_codes.tolist()
        assert texts == list(expected_texts)
    assert zeq._zeq.text_numbers([objects(["a"] * count + [1]), objects(["a", "\udc80"])]) == [None, None]


def test_text_columns_put_together_from_numbered_parts():
    import numpy

    parts = [(numpy.array([0, 1, 0], dtype=numpy.uint32), ["a", "b"]), (numpy.array([], dtype=numpy.uint32), []),
             (numpy.array([1, 1], dtype=numpy.uint32), ["c", "d"])]
    column = zeq._zeq.text_column(parts)
    assert column.dtype == object and column.tolist() == ["a", "b", "a", "d", "d"]
    assert column[0] is column[2]
    with pytest.raises(ValueError):
        zeq._zeq.text_column([(numpy.array([2], dtype=numpy.uint32), ["a", "b"])])


@pytest.mark.parametrize("options, partitions, tasks", [({}, 17, 17), ({"cap_wfpr": True, "nearest_strike": True}, 17, 17),
                                                       ({}, None, 3 + 9)])
def test_the_cluster_gives_the_rows_of_one_process_in_the_same_order(client, single, options, partitions, tasks):
    positions = generated_positions(accounts=400, per_account=12)
    assert len(positions) >= 4000
    expected = single(positions, **options)
    results = zeq.distributed.margin(client, [PARAMETERS], positions, partitions=partitions, timeout=120, **options)
    assert zeq.format_results(results) == expected
    pandas.testing.assert_frame_equal(results, zeq.margin(positions, **options), check_exact=True)
    assert results.attrs["warnings"] == []
    assert len(results.attrs["workers"]) == tasks


def test_the_large_partitions_go_to_the_same_workers_from_call_to_call(client, single):
    """Each worker keeps what its margin runs read of the series their accounts touch: the first
    partition of each worker thread goes to the same worker at every call, by their addresses."""
    positions = generated_positions(accounts=400, per_account=12)
    expected = single(positions)
    pids = worker_pids(client)
    preferred = [pids[address] for address in sorted(pids)]
    for _ in range(4):
        results = zeq.distributed.margin(client, [PARAMETERS], positions, timeout=120)
        assert results.attrs["workers"][:3] == preferred
        assert zeq.format_results(results) == expected


def test_columns_of_other_values_than_texts_are_read_on_the_workers_as_on_one_process(client, single):
    positions = generated_positions(accounts=60, per_account=6)
    # Account codes as numbers, one exchange code as a subclass of str, missing regimes and types.
    positions["AccountCode"] = [int(account[1:]) for account in positions["AccountCode"]]
    positions["ExchangeCode"] = positions["ExchangeCode"].astype(object)
    positions.loc[3, "ExchangeCode"] = type("Code", (str,), {})(positions.loc[3, "ExchangeCode"])
    positions.loc[::4, "Regime"] = None
    positions.loc[1::4, "CustomerType"] = float("nan")
    expected = zeq.margin(positions)
    results = zeq.distributed.margin(client, [PARAMETERS], positions, partitions=5, timeout=120)
    pandas.testing.assert_frame_equal(results, expected, check_exact=True)
    assert len(set(results["Account"])) == 60
    positions.loc[7, "ContractCode"] = "F\udcff"  # not UTF-8 text: refused as on one process
    with pytest.raises(TypeError):
        zeq.distributed.margin(client, [PARAMETERS], positions, partitions=5, timeout=120)


def test_each_worker_loads_the_parameters_once_until_the_file_changes(client, tmp_path):
    parameters = tmp_path / "parameters.csv"
    parameters.write_bytes(PARAMETERS.read_bytes())
    positions = generated_positions(accounts=100, per_account=5)
    first = zeq.distributed.margin(client, parameters, positions, partitions=12, timeout=120)
    second = zeq.distributed.margin(client, parameters, positions, partitions=12, timeout=120)
    assert first.attrs["loads"] == len(set(first.attrs["workers"])) <= 3
    assert second.attrs["loads"] == 0
    os.utime(parameters, ns=(time.time_ns(), time.time_ns() + 10 ** 9))
    third = zeq.distributed.margin(client, parameters, positions, partitions=12, timeout=120)
    assert third.attrs["loads"] == len(set(third.attrs["workers"]))
    assert zeq.format_results(first) == zeq.format_results(second) == zeq.format_results(third)
    os.utime(parameters, ns=(time.time_ns(), time.time_ns() + 2 * 10 ** 9))
    assert list(zeq.distributed.preload(client, parameters).values()) == [True] * 3
    assert zeq.distributed.margin(client, parameters, positions, partitions=12, timeout=120).attrs["loads"] == 0


def test_a_partitions_error_reaches_the_caller(client, tmp_path):
    with pytest.raises(zeq.Error) as raised:
        zeq.distributed.margin(client, tmp_path / "missing.csv", generated_positions(accounts=10, per_account=2),
                               timeout=120)
    assert raised.value.id == 15


def finished_partitions(dask_scheduler):
    return sum(1 for key, task in dask_scheduler.tasks.items()
               if str(key).startswith("zeq-margin-") and task.state == "memory")


@pytest.mark.parametrize("partitions, finished_before", [(90, 0), (90, 30), (None, 0)])
def test_a_worker_killed_during_the_run_leaves_the_result_complete_and_identical(client, single, partitions,
                                                                                 finished_before):
    """The worker is killed at the first partition it runs, or once a third of the partitions have
    finished (the results of its own finished ones may be back already, or lost with it); the
    partition meant for the killed worker goes to another."""
    positions = generated_positions(accounts=1500, per_account=12, seed=11)
    expected = single(positions)
    client.wait_for_workers(3, timeout=120)  # the worker killed before is back: the default cut is for 3
    pids = worker_pids(client)
    tasks = partitions or len(zeq.distributed._default_shares(3))
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        run = pool.submit(zeq.distributed.margin, client, PARAMETERS, positions, partitions=partitions, timeout=240)
        killed = None
        deadline = time.monotonic() + 120
        while killed is None and not run.done() and time.monotonic() < deadline:
            busy = [address for address, keys in client.processing().items()
                    if any(str(key).startswith("zeq-margin-") for key in keys)]
            if busy and (not finished_before or client.run_on_scheduler(finished_partitions) >= finished_before):
                if busy[0] not in pids:  # a worker that replaced one killed before
                    pids = worker_pids(client)
                killed = pids.get(busy[0])
                if killed is not None:
                    os.kill(killed, signal.SIGKILL)
            else:
                time.sleep(0.002)
        results = run.result(timeout=240)
    assert killed is not None, "the run ended before a worker could be killed"
    assert zeq.format_results(results) == expected
    assert len(results.attrs["workers"]) == tasks
    if not finished_before:
        # Killed at its first partition, it had no result to give: the partition ran again elsewhere.
        assert killed not in results.attrs["workers"]
