"""Position files read into a DataFrame, one row a position as the engine files it."""

import csv
import logging
import re

POSITION_COLUMNS = ["AccountCode", "ExchangeCode", "ContractCode", "ContractType", "ExpiryDate",
                    "StrikePrice", "NetOpenLots", "Regime", "CustomerType"]

# The numbers at the start of a field, as the engine reads them: what follows is ignored.
_INTEGER = re.compile(r"[ \t\n\v\f\r]*([+-]?[0-9]+)")
_DOUBLE = re.compile(r"[ \t\n\v\f\r]*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")

# Fixed-width position record "20": (name, first column counted from 1, width).
_FIXED_FIELDS = [("AccountCode", 4, 15), ("ExchangeCode", 19, 3), ("ContractCode", 22, 3),
                 ("ContractType", 25, 2), ("ExpiryDate", 27, 8), ("StrikePrice", 35, 8),
                 ("NetOpenLots", 75, 16)]
_MANDATORY = ["AccountCode", "ExchangeCode", "ContractCode", "ContractType", "NetOpenLots"]


def _strike(text):
    match = _INTEGER.match(text)
    if not match:
        return 0
    value = int(match.group(1))
    return value if -2 ** 31 <= value < 2 ** 31 else 0


def _lots(text):
    match = _DOUBLE.match(text)
    if not match:
        return 0.0
    value = float(match.group(1))
    return value if value not in (float("inf"), float("-inf")) else 0.0


def _whole(lots):
    return float(int(lots)) + 0.0  # cut toward zero, never -0.0


def _position(fields, key, line):
    from . import Error

    for name in _MANDATORY:
        if not fields.get(name):
            raise Error(12, "Badly formed/empty field: {%s} (line %d)" % (name, line))
    lots = _lots(fields["NetOpenLots"])
    regular = key == "P"
    return [fields["AccountCode"], fields["ExchangeCode"], fields["ContractCode"], fields["ContractType"],
            fields.get("ExpiryDate", ""), _strike(fields.get("StrikePrice", "")),
            lots if key == "S" else _whole(lots),
            fields.get("Regime", "") if regular else "", fields.get("CustomerType", "") if regular else ""]


def _delimited_rows(lines):
    names = POSITION_COLUMNS
    for number, values in enumerate(csv.reader(lines, skipinitialspace=True), start=1):
        values = [value.replace("\r", "").strip(" ") for value in values]
        if not any(values):
            continue
        key = values[0][:1]
        if key in ("P", "S"):
            yield _position(dict(zip(names, values[1:])), key, number)
        elif key != "H":
            yield number, values


def _fixed_rows(lines):
    for number, line in enumerate(lines, start=1):
        line = line.rstrip("\r\n")
        if not line.strip():
            continue
        key = line[:2]
        if key == "20":
            fields = {name: line[start - 1:start - 1 + width].strip(" ") for name, start, width in _FIXED_FIELDS}
            yield _position(fields, key, number)
        elif key != "10":
            yield number, line


def read_positions(path):
    """Reads a position file into a DataFrame of POSITION_COLUMNS. The layout follows from the path,
    as the engine chooses it: delimited when ".csv" is anywhere in the lower-cased path, fixed-width
    otherwise. Records of unknown codes are skipped with a warning on the logger "zeq". Raises
    zeq.Error 15 when the file cannot be read and 12 for an empty mandatory field."""
    import pandas
    from . import Error

    path = str(path)
    try:
        with open(path, newline="", encoding="utf-8", errors="surrogateescape") as handle:
            lines = handle.read().split("\n")
    except OSError:
        raise Error(15, "Failed to open file: {%s}" % path) from None
    reader = _delimited_rows if ".csv" in path.lower() else _fixed_rows
    rows = []
    for row in reader(lines):
        if isinstance(row, tuple):
            logging.getLogger("zeq").warning("Unknown Record at line: {%d}; Data: {%s}", row[0],
                                             row[1] if isinstance(row[1], str) else ",".join(row[1]))
        else:
            rows.append(row)
    frame = pandas.DataFrame(rows, columns=POSITION_COLUMNS)
    frame["StrikePrice"] = frame["StrikePrice"].astype("int32")
    frame["NetOpenLots"] = frame["NetOpenLots"].astype("float64")
    return frame
