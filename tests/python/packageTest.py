"""The package on the bundled sample: margins through a position set equal the engine's result file,
errors, warnings, progress, a callback that raises, position files and a generation."""

import logging
import re

import pandas
import pytest

import zeq
from conftest import GENERATOR_INPUTS, SAMPLE, generated_positions, write_positions


def engine_csv(positions_path, **options):
    """The result file the engine writes for a position file."""
    zeq.unload_positions()
    zeq.load_positions(positions_path)
    zeq.calculate_margins("engine", cap_wfpr=options.get("cap_wfpr", False),
                          nearest_strike=options.get("nearest_strike", False))
    zeq.unload_positions()
    with open("engine.csv") as handle:
        return handle.read()


@pytest.mark.parametrize("cap_wfpr", [False, True])
def test_margin_of_the_sample_equals_the_engines_result_file(sample, cap_wfpr):
    positions = zeq.read_positions(SAMPLE / "positions.csv")
    results = zeq.margin(positions, cap_wfpr=cap_wfpr)
    assert zeq.format_results(results) == engine_csv(SAMPLE / "positions.csv", cap_wfpr=cap_wfpr)
    if cap_wfpr:
        assert zeq.format_results(results) == (SAMPLE / "expectedResults.csv").read_text()


def test_margin_has_the_columns_and_types_of_a_result_file(sample):
    results = zeq.margin(zeq.read_positions(SAMPLE / "positions.csv"), cap_wfpr=True)
    expected = pandas.read_csv(SAMPLE / "expectedResults.csv")
    assert list(results.columns) == list(expected.columns) == zeq.RESULT_COLUMNS
    assert dict(results.dtypes) == dict(expected.dtypes)
    pandas.testing.assert_frame_equal(results, expected, check_exact=False, rtol=0, atol=5e-7)


def test_margin_reports_the_positions_it_cannot_place_as_warnings(sample, caplog):
    with caplog.at_level(logging.WARNING, logger="zeq"):
        results = zeq.margin(zeq.read_positions(SAMPLE / "positions.csv"))
    warnings = results.attrs["warnings"]
    assert [code for code, _ in warnings] == [7, 4, 4, 7]
    assert any("ZZZ" in message for _, message in warnings)
    logged = [record.getMessage() for record in caplog.records if record.levelno == logging.WARNING]
    # The library's closing entry (code 1) is logged but is not one of the warnings.
    assert logged == ["[%03d] %s" % warning for warning in warnings] + \
        ["[001] Operation successful, but warnings were generated"]
    assert zeq.last_warnings() == warnings


def positions_half_unplaced(accounts, per_account):
    """Generated positions, each followed by a copy on a contract the sample does not have."""
    positions = generated_positions(accounts=accounts, per_account=per_account)
    unplaced = positions.assign(ContractCode="ZZZ")
    return pandas.concat([positions, unplaced]).sort_index(kind="stable").reset_index(drop=True)


def test_every_entry_of_a_long_call_reaches_the_logger_once_in_the_librarys_order(sample, caplog):
    # Over 9,000 entries: more than the extension holds at once before it hands them over.
    zeq.set_warning_limit(1 << 30)
    positions = positions_half_unplaced(accounts=300, per_account=10)
    with caplog.at_level(logging.INFO, logger="zeq"):
        results = zeq.margin(positions)
    logged = [record.getMessage() for record in caplog.records]
    assert len(logged) > 9000
    assert len([message for message in logged if message.startswith("Adding Position to Set")]) == len(positions)
    warnings = results.attrs["warnings"]
    assert len(warnings) == len(positions) // 2
    assert [message for message in logged if message.startswith("[004]")] == ["[%03d] %s" % w for w in warnings]
    assert logged[-1] == "[001] Operation successful, but warnings were generated"
    # Each account's warnings come after the note that starts its margins, in the order of its lines.
    account, lines = None, []
    for message in logged:
        started = re.match(r"Calculating Margins for (\w+)\(", message)
        if started:
            account, lines = started.group(1), []
        elif message.startswith("[004]"):
            assert re.search(r"Data: \{(\w+),", message).group(1) == account
            lines.append(int(re.search(r"line: \{(\d+)\}", message).group(1)))
            assert lines == sorted(lines)
    assert zeq.format_results(results) == zeq.format_results(zeq.margin(positions))


def test_entries_logged_before_a_progress_step_reach_the_logger_before_it(sample, tmp_path, caplog):
    zeq.set_warning_limit(1 << 30)
    path = tmp_path / "halfUnplaced.csv"
    write_positions(positions_half_unplaced(accounts=200, per_account=5), path)
    zeq.load_positions(path)
    seen = []
    with caplog.at_level(logging.WARNING, logger="zeq"):
        warnings = zeq.calculate_margins("out", progress=lambda percent: seen.append(len(caplog.records)))
    assert len(warnings) == 1000 and len(seen) == 10
    # The margin run reports progress as it goes through the accounts, whose warnings come in between.
    assert 0 < seen[0] and seen == sorted(set(seen)) and seen[-1] < len(warnings)


def test_notes_reach_the_logger_only_while_it_takes_info(sample, caplog):
    positions = zeq.read_positions(SAMPLE / "positions.csv")
    with caplog.at_level(logging.INFO, logger="zeq"):
        zeq.margin(positions)
        noted = [record.getMessage() for record in caplog.records if record.levelno == logging.INFO]
    assert len([message for message in noted if message.startswith("Adding Position to Set")]) == len(positions)
    caplog.clear()
    with caplog.at_level(logging.WARNING, logger="zeq"):
        zeq.margin(positions)
    assert caplog.records and all(record.levelno >= logging.WARNING for record in caplog.records)


def test_margin_takes_positions_without_regime_columns_and_in_any_order(sample):
    positions = zeq.read_positions(SAMPLE / "positions.csv")
    plain = positions[positions["Regime"] == ""].drop(columns=["Regime", "CustomerType"])
    results = zeq.margin(plain.iloc[::-1])
    assert set(results["Account"]) == {"ACC2"}
    assert zeq.format_results(results) == zeq.format_results(zeq.margin(plain))


def test_margin_reads_texts_of_every_kind_as_texts_and_refuses_text_that_is_not_utf8(sample):
    positions = zeq.read_positions(SAMPLE / "positions.csv")
    expected = zeq.format_results(zeq.margin(positions))
    other = positions.astype({"ExpiryDate": object})
    other["AccountCode"] = other["AccountCode"].map(type("Code", (str,), {}))
    other.loc[other["Regime"] == "", "Regime"] = None
    other["StrikePrice"] = other["StrikePrice"].astype("int64")
    assert zeq.format_results(zeq.margin(other)) == expected
    other.loc[0, "AccountCode"] = "ACC\udcff"
    with pytest.raises(TypeError):
        zeq.margin(other)


def test_margin_without_parameters_raises_the_librarys_error(engine):
    with pytest.raises(zeq.Error) as raised:
        zeq.margin(zeq.read_positions(SAMPLE / "positions.csv"))
    assert raised.value.id == 20
    assert raised.value.message
    assert str(raised.value).startswith("error 20: ")


@pytest.mark.parametrize("call, error", [
    (lambda: zeq.load_parameters("missing.csv"), 15),
    (lambda: zeq.load_positions("missing.csv"), 15),
    (lambda: zeq.read_positions("missing.csv"), 15),
    (lambda: zeq.calculate_margins("out"), 20),
])
def test_failures_raise_zeq_error_with_id_and_message(engine, call, error):
    with pytest.raises(zeq.Error) as raised:
        call()
    assert raised.value.id == error
    if error == 15:
        assert "missing.csv" in raised.value.message


def test_the_warning_limit_turns_warnings_into_error_14(sample):
    zeq.set_warning_limit(1)
    with pytest.raises(zeq.Error) as raised:
        zeq.margin(zeq.read_positions(SAMPLE / "positions.csv"))
    assert raised.value.id == 14


def test_progress_reaches_the_callable_in_steps_of_ten(engine):
    steps = []
    zeq.load_parameters(SAMPLE / "riskParameters.csv", lazy=True, progress=steps.append)
    assert steps and steps == list(range(10, 10 * len(steps) + 1, 10))
    full = []
    zeq.unload_parameters()
    zeq.load_parameters(SAMPLE / "riskParameters.csv", lazy=False, progress=full.append)
    assert full == []


def test_a_progress_callable_that_raises_stops_the_call_and_its_exception_is_raised(engine):
    calls = []

    def fail(percent):
        calls.append(percent)
        raise KeyError("stop here")

    with pytest.raises(KeyError, match="stop here"):
        zeq.load_parameters(SAMPLE / "riskParameters.csv", progress=fail)
    assert calls == [10]
    # The library aborted the load (nothing is loaded) and works on as before.
    with pytest.raises(zeq.Error) as raised:
        zeq.calculate_margins("out")
    assert raised.value.id == 20
    zeq.load_parameters(SAMPLE / "riskParameters.csv")
    assert len(zeq.margin(zeq.read_positions(SAMPLE / "positions.csv"))) == 9


def test_a_raising_progress_callable_stops_a_margin_run_cleanly(sample, tmp_path):
    positions = generated_positions(accounts=20, per_account=10)
    path = tmp_path / "many.csv"
    write_positions(positions, path)
    zeq.load_positions(path)
    calls = []

    def fail(percent):
        calls.append(percent)
        raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        zeq.calculate_margins("out", progress=fail)
    assert calls == [10]
    assert zeq.format_results(zeq.margin(positions)) == engine_csv(path)


def test_a_log_handler_that_raises_does_not_stop_logging(sample):
    class Failing(logging.Handler):
        def emit(self, record):
            raise ValueError("handler")

    logger = logging.getLogger("zeq")
    handler = Failing()
    logger.addHandler(handler)
    try:
        with pytest.raises(ValueError, match="handler"):
            zeq.margin(zeq.read_positions(SAMPLE / "positions.csv"))
    finally:
        logger.removeHandler(handler)
    # The library still calls the log callback: the next call's warnings arrive.
    assert len(zeq.margin(zeq.read_positions(SAMPLE / "positions.csv")).attrs["warnings"]) == 4


def test_read_positions_reads_both_layouts_as_the_engine_files_them(tmp_path):
    delimited = tmp_path / "positions.CSV"
    delimited.write_text("H,20240315\r\nP,ACC1,XUS,IDX,C,20240419,5000,-2.7,REG,H\r\n"
                         "S,ACC1,XUS,IDX,C,20240419,,2.5,REG,H\r\nX,unknown\r\n\r\n"
                         "Pos, \"ACC2\" ,XEU,DAX,F,20240621,0,3,,\r\n")
    fixed = tmp_path / "positions.txt"
    fixed.write_text("10P0120240315\n"
                     "20P" + "ACC1".ljust(15) + "XUSIDXC 20240419" + "5000".rjust(8) + " " * 32 + "-2.7".rjust(16) +
                     "\n20P" + "ACC2".ljust(15) + "XEUDAXF 20240621" + " " * 40 + "3".rjust(16) + "\n")
    expected = pandas.DataFrame([["ACC1", "XUS", "IDX", "C", "20240419", 5000, -2.0, "REG", "H"],
                                 ["ACC1", "XUS", "IDX", "C", "20240419", 0, 2.5, "", ""],
                                 ["ACC2", "XEU", "DAX", "F", "20240621", 0, 3.0, "", ""]],
                                columns=zeq.POSITION_COLUMNS).astype({"StrikePrice": "int32"})
    pandas.testing.assert_frame_equal(zeq.read_positions(delimited), expected)
    fixed_expected = expected.drop(index=1).reset_index(drop=True)
    fixed_expected.loc[0, ["Regime", "CustomerType"]] = ""
    pandas.testing.assert_frame_equal(zeq.read_positions(fixed), fixed_expected)


def test_read_positions_rejects_an_empty_mandatory_field(tmp_path):
    path = tmp_path / "positions.csv"
    path.write_text("P,ACC1,XUS,,F,20240419,0,6,REG,H\n")
    with pytest.raises(zeq.Error) as raised:
        zeq.read_positions(path)
    assert raised.value.id == 12 and "ContractCode" in raised.value.message


def minimal_settings(output):
    settings = {key: "" for key in [
        "paramOverridesFile", "interestRatesFile", "dividendsFile", "priceModelsFile", "optionDump", "spoFile",
        "marginGroupsFile", "marginRatiosFile", "chMarginRatiosFile", "volShiftExpiry", "defaultInterestRate",
        "scenarioCap"]}
    settings.update(businessDate=20240115, imu=0, padt=5, ts=50, spo=0, dnrimc=0, dayBasis="a", daysInYear=365,
                    outputFile=output)
    for key, name in [("scenariosFile", "scenarios.csv"), ("nolvParameterFile", "nolv.csv"),
                      ("contractTypesFile", "contractTypes.csv"), ("currenciesFile", "currencies.csv"),
                      ("productsFile", "products.csv"), ("contractsAndSettlementsFile", "contractsAndSettlements.csv"),
                      ("positionAllocationFile", "positionAllocation.csv")]:
        settings[key] = str(GENERATOR_INPUTS / name)
    return settings


def test_generate_writes_the_expected_risk_parameter_file_which_the_engine_loads(engine, tmp_path):
    written = zeq.generate(minimal_settings(tmp_path / "out.csv"))
    assert written.endswith("out.csv")
    output = (tmp_path / "out.csv").read_text()
    masked = re.sub(r"^((?:[^,\n]*,){5})[^,\n]*,[^,\n]*", r"\1CREATIONDATE,CREATIONTIME", output, count=1)
    assert masked.splitlines() == (GENERATOR_INPUTS / "expected.csv").read_text().splitlines()
    zeq.load_parameters(tmp_path / "out.csv")


def test_generate_rejects_a_setting_with_a_separator_and_fails_on_a_missing_input(engine, tmp_path):
    with pytest.raises(ValueError):
        zeq.generate({"businessDate": "2024;0115"})
    settings = minimal_settings(tmp_path / "out.csv")
    settings["productsFile"] = str(tmp_path / "none.csv")
    with pytest.raises(zeq.Error) as raised:
        zeq.generate(settings)
    assert raised.value.id > 1 and raised.value.message


def test_version_is_the_librarys():
    assert re.fullmatch(r"\d+\.\d+\.\d+\.\d+.*", zeq.version())
