"""Shared fixtures of the Python package's tests: the repository's data and an engine that each test
leaves empty (the library keeps one engine per process)."""

import os
import pathlib

import pytest

import zeq

SOURCE = pathlib.Path(__file__).resolve().parents[2]
SAMPLE = SOURCE / "examples" / "data"
GENERATOR_INPUTS = SOURCE / "tests" / "data" / "generator" / "minimal"


@pytest.fixture
def engine(tmp_path, monkeypatch):
    """An empty engine, the working folder a scratch folder; everything is unloaded afterwards."""
    monkeypatch.chdir(tmp_path)
    zeq.set_warning_limit(200)
    yield zeq
    zeq.unload_positions()
    zeq.unload_parameters()


@pytest.fixture
def sample(engine):
    """The engine with the sample's risk parameter file loaded on demand."""
    engine.load_parameters(SAMPLE / "riskParameters.csv")
    return engine


def generated_positions(accounts, per_account, seed=7):
    """Several positions on every account, drawn from the sample's positions that place (without
    regime, so without warnings), with other lots; accounts in an order other than their sorted one."""
    import random

    import pandas

    template = zeq.read_positions(SAMPLE / "positions.csv")
    template = template[(template["ContractCode"] != "ZZZ") & (template["StrikePrice"] != 5100)]
    template = template.assign(Regime="", CustomerType="").reset_index(drop=True)
    chooser = random.Random(seed)
    rows = []
    names = ["A%04d" % n for n in range(accounts)]
    chooser.shuffle(names)
    for name in names:
        for row in chooser.sample(range(len(template)), min(per_account, len(template))):
            position = template.iloc[row].tolist()
            position[0] = name
            position[6] = float(chooser.randint(-20, 20) or 1)
            rows.append(position)
    return pandas.DataFrame(rows, columns=zeq.POSITION_COLUMNS).astype({"StrikePrice": "int32"})


def write_positions(positions, path, business_date="20240315"):
    """A delimited position file of the positions."""
    with open(path, "w") as handle:
        handle.write("H,%s\n" % business_date)
        for row in positions.itertuples(index=False):
            handle.write("P,%s,%s,%s,%s,%s,%d,%r,%s,%s\n" % tuple(row))


def worker_environment():
    """What worker processes need to import the package from the build tree."""
    return {"PYTHONPATH": os.environ.get("PYTHONPATH", "")}
