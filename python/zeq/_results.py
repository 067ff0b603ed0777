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
