"""The zeq margin library for Python.

The library keeps one engine per process: risk parameter files loaded with load_parameters stay
loaded for every later call until unload_parameters. Margins come either as result files
(load_positions, then calculate_margins) or as a pandas DataFrame (margin, on a DataFrame of
positions such as read_positions gives).

Every call raises zeq.Error with the library's error id and message when it fails. The library's
notes, warnings and errors go to the logger "zeq" (INFO, WARNING and ERROR; the notes are only asked
for while the logger takes INFO); the warnings of the last call are also kept (last_warnings(), and
the "warnings" entry of a margin DataFrame's attrs). Calls that report progress take an optional
callable progress(percent). A Python exception raised in such a callable stops the library call
(the library's abort) and is raised to the caller.

Calls into the library release the GIL; the library takes calls from one thread at a time, which
the package ensures with a lock. A call's log entries reach the logger in their order, together:
before each progress step, and when the call ends.
"""

import atexit
import collections
import logging
import threading

from . import _zeq
from ._positions import POSITION_COLUMNS, read_positions
from ._results import RESULT_COLUMNS, TEXT_RESULT_COLUMNS, format_results, results_frame

__all__ = [
    "Error", "Warning", "POSITION_COLUMNS", "RESULT_COLUMNS", "version", "load_parameters",
    "unload_parameters", "load_positions", "unload_positions", "loaded_position_count",
    "calculate_margins", "margin", "read_positions", "format_results", "generate", "last_warnings",
    "set_warning_limit", "open_log_file", "close_log_file",
]

logger = logging.getLogger("zeq")

Warning = collections.namedtuple("Warning", ["code", "message"])  # noqa: A001 - the library's term


class Error(Exception):
    """A failed library call: id is the library's error id, message its text."""

    def __init__(self, id, message):
        super().__init__(id, message)
        self.id = id
        self.message = message

    def __str__(self):
        return "error %d: %s" % (self.id, self.message)


_lock = threading.RLock()
_warnings = []
_written = []  # the files a generation reports it writes
_LEVELS = {0: logging.INFO, 1: logging.WARNING, 2: logging.ERROR}
_OUTPUT_NOTE = "Opening Output File: "
_OUTCOME_WITH_WARNINGS = 1  # the closing entry of a call that logged warnings: not one of them


def _on_log(severity, code, message):
    if severity == 1 and code != _OUTCOME_WITH_WARNINGS:
        _warnings.append(Warning(code, message))
    elif severity == 0 and message.startswith(_OUTPUT_NOTE):
        _written.append(message[len(_OUTPUT_NOTE):])
    logger.log(_LEVELS.get(severity, logging.ERROR), "[%03d] %s" % (code, message) if code else message)


_NOTES, _WARNINGS_AND_ERRORS = 1, 6
_mask = None


def _select_entries(notes):
    """Has the library hand over its notes only when they are wanted: the logger takes INFO, or the
    call reads one."""
    global _mask
    mask = _WARNINGS_AND_ERRORS | (_NOTES if notes or logger.isEnabledFor(logging.INFO) else 0)
    if mask != _mask:
        _zeq.set_log_function(_on_log, mask)
        _mask = mask


_select_entries(False)
atexit.register(_zeq.shutdown)


def _call(function, *arguments, notes=False):
    """Runs one library call that answers 0, 1 (warnings) or an error id; the warnings logged."""
    with _lock:
        del _warnings[:]
        _select_entries(notes)
        result = function(*arguments)
        if result > 1:
            raise Error(result, _zeq.last_log_message())
        return list(_warnings)


def last_warnings():
    """The warnings of the last call, as (code, message) pairs."""
    with _lock:
        return list(_warnings)


def version():
    """The library's version text."""
    return _zeq.version()


def set_warning_limit(limit):
    """The number of warnings one call may log before it fails with error 14 (200 by default)."""
    with _lock:
        _zeq.set_warning_limit(int(limit))


def open_log_file(name):
    """Also writes the library's log to the XML file name + ".xml"."""
    _call(_zeq.open_log_file, str(name))


def close_log_file():
    _call(_zeq.close_log_file)


def load_parameters(path, lazy=True, progress=None):
    """Loads a risk parameter file (fixed-width or delimited) beside those already loaded; lazy keeps
    references only and reads records again when a position needs them. Returns the warnings."""
    return _call(_zeq.load_parameters, str(path), bool(lazy), progress)


def unload_parameters():
    """Unloads every risk parameter file."""
    return _call(_zeq.unload_parameters)


def load_positions(path, quiet_missing=False, map_positions=True, per_file_key=False, progress=None):
    """Adds a position file's positions to the library's own position set, which calculate_margins
    margins. Returns the warnings."""
    return _call(_zeq.load_positions, str(path), bool(quiet_missing), bool(map_positions),
                 bool(per_file_key), progress)


def unload_positions():
    """Empties the library's own position set."""
    return _call(_zeq.unload_positions)


def loaded_position_count():
    """The number of positions in the library's own position set."""
    with _lock:
        return _zeq.loaded_position_count()


def calculate_margins(output_base, xml=False, nearest_strike=False, dump_path="", cap_wfpr=False,
                      progress=None):
    """Margins the loaded positions into output_base.csv (and output_base.xml with xml), and dumps the
    positions placed to dump_path when given. Returns the warnings."""
    return _call(_zeq.calculate_margins, str(output_base), bool(xml), bool(nearest_strike), str(dump_path),
                 bool(cap_wfpr), progress)


def _text_values(column):
    """A column's values as a list of texts, a missing value (None, NaN) as the empty text."""
    import pandas

    values = column.tolist()
    if pandas.api.types.infer_dtype(column, skipna=False) == "string":
        return values
    return ["" if value is None or value != value else str(value) for value in values]


def _text_column(positions, name):
    if name not in positions:
        return [""] * len(positions)
    return _text_values(positions[name])


def _position_numbers(positions):
    """The strikes and lots of the positions as the library takes them (int32 and float64 arrays),
    once the positions are found to have every column margin needs."""
    import numpy

    for name in POSITION_COLUMNS[:7]:
        if name not in positions:
            raise KeyError("the positions have no column %s" % name)
    strikes = numpy.asarray(positions["StrikePrice"].fillna(0), dtype=numpy.int64)
    if len(strikes) and (strikes.min() < -2 ** 31 or strikes.max() >= 2 ** 31):
        raise ValueError("a strike price is outside the 32-bit range")
    lots = numpy.asarray(positions["NetOpenLots"], dtype=numpy.float64)
    return strikes.astype(numpy.int32), lots


def _position_columns(positions):
    """The positions' columns as the library takes them, in the order of POSITION_COLUMNS: lists of
    texts, and the arrays of _position_numbers."""
    strikes, lots = _position_numbers(positions)
    return [_text_column(positions, name) for name in POSITION_COLUMNS[:5]] + [
        strikes, lots, _text_column(positions, "Regime"), _text_column(positions, "CustomerType")]


def _margin_columns(columns, nearest_strike=False, cap_wfpr=False, quiet_missing=False, map_positions=True,
                    progress=None, compact=False):
    """Margins positions given as _position_columns gives them, a text column also as (the number of
    each position's text, the texts): ((text columns by name, scenarios, figures), as results_frame
    takes them; warnings). With compact, each text column of the results is (the number of each
    row's text, the texts)."""
    with _lock:
        del _warnings[:]
        _select_entries(False)
        result, rows = _zeq.margin_set(*columns, bool(nearest_strike), bool(cap_wfpr), bool(quiet_missing),
                                       bool(map_positions), progress, bool(compact))
        if result > 1:
            raise Error(result, _zeq.last_log_message())
        return rows, list(_warnings)


def margin(positions, nearest_strike=False, cap_wfpr=False, quiet_missing=False, map_positions=True,
           progress=None):
    """Margins a DataFrame of positions (the columns of POSITION_COLUMNS; Regime and CustomerType may
    be left out) on the loaded risk parameters, as one position set of the library, and returns the
    result rows as a DataFrame with the columns and types of a result file (RESULT_COLUMNS). The
    warnings are in the DataFrame's attrs["warnings"]."""
    rows, warnings = _margin_columns(_position_columns(positions), nearest_strike, cap_wfpr, quiet_missing,
                                     map_positions, progress)
    frame = results_frame(*rows)
    frame.attrs["warnings"] = warnings
    return frame


def generate(settings, progress=None):
    """Generates a risk parameter file from a dict of the generator's settings (key to value; None
    reads as empty). Returns the path of the file written; the warnings are in last_warnings()."""
    text = []
    for key, value in settings.items():
        key = str(key).strip()
        value = "" if value is None else str(value).strip()
        if not key or ";" in key or ";" in value:
            raise ValueError("a setting has no key or holds a \";\": %r=%r" % (key, value))
        text.append("%s;%s;" % (key, value))
    with _lock:
        del _written[:]
        _call(_zeq.generate, "".join(text), progress, notes=True)
        return _written[-1] if _written else settings.get("outputFile")
