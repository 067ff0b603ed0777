"""The columns of result rows, and result rows written as the engine writes its result files."""

import decimal

RESULT_COLUMNS = ["Account", "CombinedContract", "Currency", "Scenario", "ScanningRisk", "StrategySpreadCharge",
                  "IntermonthSpreadCharge", "PromptDateCharge", "IntercontractCredit", "ShortOptionCharge",
                  "BaseInitialMargin", "ClearingHouseRatio", "ClearingHouseMargin", "CustomerRatio",
                  "InitialMargin", "ExchangeId"]

TEXT_RESULT_COLUMNS = ["Account", "CombinedContract", "Currency", "ExchangeId"]

_SIX_DECIMALS = decimal.Decimal("0.000001")
_CONTEXT = decimal.Context(prec=400)


def _figure(value):
    # Six decimals from the exact binary value, an exact half rounded away from zero; -0.0 keeps its sign.
    text = format(decimal.Decimal(value).quantize(_SIX_DECIMALS, rounding=decimal.ROUND_HALF_UP, context=_CONTEXT), "f")
    if not text.startswith("-") and str(value).startswith("-"):
        text = "-" + text
    return text


def results_frame(texts, scenarios, figures):
    """The DataFrame of result rows (RESULT_COLUMNS) from their text columns by name (arrays of str
    objects), their scenarios (int64) and their figures (a float64 array of one row a figure column,
    in the order of RESULT_COLUMNS), built around these arrays without copying them."""
    import pandas

    columns = {name: texts[name] for name in RESULT_COLUMNS[:3]}
    columns["Scenario"] = scenarios
    columns.update(zip(RESULT_COLUMNS[4:15], figures))
    columns["ExchangeId"] = texts["ExchangeId"]
    return pandas.DataFrame(columns, columns=RESULT_COLUMNS, copy=False)


def format_results(frame):
    """The result rows of a DataFrame (RESULT_COLUMNS) as the text of a result file: the header line,
    then one line a row, figures with six decimals."""
    lines = [",".join(RESULT_COLUMNS)]
    for row in frame[RESULT_COLUMNS].itertuples(index=False):
        lines.append(",".join([row[0], row[1], row[2], str(int(row[3]))] + [_figure(v) for v in row[4:15]] +
                              [row[15]]))
    return "\n".join(lines) + "\n"


class ResultAssembly:
    """Puts the result columns of consecutive parts of a run together, as the parts come in any order,
    into the columns of one results_frame. Each part is (its text columns by name, each as (the number
    of each row's text, the texts); its scenarios; its figures as one row a figure column). A part's
    scenarios and figures are copied into place as soon as every part before it has come, into
    columns made ahead with room for the rows expected, so that little is left to do once the last
    part comes; the text columns are made at the end."""

    _ROOM = 1.25  # the room made for the rows expected, over the rows per position of a part come

    def __init__(self, positions):
        """positions: the number of positions of each part, in their order."""
        self._positions = list(positions)
        self._parts = [None] * len(self._positions)
        self._placed = 0  # the parts whose rows are in place, all those before the next
        self._rows = 0
        self._scenarios = None
        self._figures = None

    def add(self, index, part):
        self._parts[index] = part
        while self._placed < len(self._parts) and self._parts[self._placed] is not None:
            self._place(self._placed)
            self._placed += 1

    def _room(self, rows):
        """Columns with room for rows, holding the rows placed so far."""
        import numpy

        scenarios = numpy.empty(rows, dtype=numpy.int64)
        figures = [numpy.empty(rows, dtype=numpy.float64) for _ in RESULT_COLUMNS[4:15]]
        if self._scenarios is not None:
            scenarios[:self._rows] = self._scenarios[:self._rows]
            for column, placed in zip(figures, self._figures):
                column[:self._rows] = placed[:self._rows]
        self._scenarios, self._figures = scenarios, figures

    def _place(self, index):
        texts, scenarios, figures = self._parts[index]
        count = len(scenarios)
        if self._scenarios is None or self._rows + count > len(self._scenarios):
            left = sum(self._positions[index:])
            expected = count * left / self._positions[index] if self._positions[index] else count
            self._room(max(self._rows + count, int(self._rows + expected * self._ROOM) + 64,
                           2 * len(self._scenarios) if self._scenarios is not None else 0))
        end = self._rows + count
        self._scenarios[self._rows:end] = scenarios
        for column, values in zip(self._figures, figures):
            column[self._rows:end] = values
        self._rows = end
        self._parts[index] = (texts, None, None)  # the copied figures are let go

    def frame(self):
        """The DataFrame of every part's rows, in the parts' order, once every part has come."""
        from . import _zeq

        if self._placed < len(self._parts):
            raise ValueError("a part of the results has not come")
        if self._scenarios is None:
            self._room(0)
        # The room left over goes back: the columns shrink in place, as nothing else refers to them.
        for column in [self._scenarios] + self._figures:
            column.resize(self._rows, refcheck=False)
        texts = {name: _zeq.text_column([part[0][name] for part in self._parts]) for name in TEXT_RESULT_COLUMNS}
        return results_frame(texts, self._scenarios, self._figures)
