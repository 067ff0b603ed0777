// The extension module zeq._zeq: the library's public C interface for Python, written against the
// public header only. The Python package (zeq/__init__.py) gives it its documented form.
//
// Every library call runs with the GIL released. The progress callback takes it again while it runs
// Python code; the log entries of a call are kept and handed to the Python log function together,
// in their order, so that a call that warns often does not wait for the GIL at every entry. A
// Python exception raised in a progress callback makes it answer non-zero, so the library aborts
// the call (error 22); the exception is then raised to the caller in place of that error.
#include <zeq/zeq.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

namespace {

constexpr uint32_t kSeverityError = 2;
constexpr uint32_t kAbortedByUser = 22;
// Set ids count down from the top of the range; error ids are small.
constexpr uint32_t kLowestSetId = 0x80000000u;

// A Python exception raised in a callback of the running call, kept to be raised again after it.
struct PendingError {
    py::object type, value, traceback;
    bool set = false;

    void Keep()
    {
        if (!set) {
            PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
            PyErr_Fetch(&t, &v, &tb);
            PyErr_NormalizeException(&t, &v, &tb);
            type = py::reinterpret_steal<py::object>(t);
            value = py::reinterpret_steal<py::object>(v);
            traceback = py::reinterpret_steal<py::object>(tb);
            set = true;
        } else {
            PyErr_Clear();
        }
    }

    // Raises the kept exception (the GIL held).
    void Raise()
    {
        set = false;
        PyErr_Restore(type.release().ptr(), value.release().ptr(), traceback.release().ptr());
        throw py::error_already_set();
    }
};

// A log entry kept during a library call, to be handed to the Python log function after it.
struct LogEntry {
    uint32_t severity;
    uint32_t code;
    std::string message;
};

// What the Python side registered: a log function and the progress function of the running call.
// The library calls them only on the calling thread and only during a call.
struct CallbackState {
    py::object log;       // log(severity, code, message) -> None
    py::object progress;  // progress(percent) -> None, or None
    PendingError pending;
    // While a call runs (without the GIL), its log entries are kept here rather than each taking
    // the GIL: they reach the log function in one go, in their order, before the next progress
    // call, when there are many, and when the call ends.
    bool keeping = false;
    std::vector<LogEntry> kept;
};

CallbackState& State()
{
    static CallbackState* state = new CallbackState();  // never destroyed: outlives the interpreter
    return *state;
}

// A log function that raises does not abort the call (the library would never call a log callback
// again in this process); its exception is raised after the call. The GIL held.
void Log(CallbackState& state, uint32_t severity, uint32_t code, const std::string& message)
{
    if (!state.log || state.log.is_none()) {
        return;
    }
    try {
        state.log(severity, code, py::str(message));
    } catch (py::error_already_set& error) {
        error.restore();
        state.pending.Keep();
    }
}

// Hands the kept entries to the log function, in their order (the GIL held).
void DeliverKept(CallbackState& state)
{
    std::vector<LogEntry> entries;
    entries.swap(state.kept);
    for (const LogEntry& entry : entries) {
        Log(state, entry.severity, entry.code, entry.message);
    }
}

// Entries kept before they are handed over on the way: bounds what a call with many notes holds.
constexpr size_t kKeptAtMost = 4096;

// The log callback: every note, warning and error of the library reaches the Python function.
class LogBridge : public ZEQ_LogCallbackBase {
public:
    int32_t Invoke(uint32_t setId, uint32_t severity, uint32_t code, const char* message) override
    {
        (void)setId;
        if (!Py_IsInitialized()) {
            return 0;
        }
        CallbackState& state = State();
        if (state.keeping) {
            try {
                state.kept.push_back(LogEntry{severity, code, message ? message : ""});
                if (state.kept.size() < kKeptAtMost) {
                    return 0;
                }
            } catch (const std::exception&) {
                // out of memory: hand over what is kept, then this entry alone
                py::gil_scoped_acquire gil;
                DeliverKept(state);
                Log(state, severity, code, message ? message : "");
                return 0;
            }
            py::gil_scoped_acquire gil;
            DeliverKept(state);
            return 0;
        }
        py::gil_scoped_acquire gil;
        Log(state, severity, code, message ? message : "");
        return 0;
    }
};

int32_t ProgressBridge(int32_t one, int32_t percent, int32_t hundred)
{
    (void)one;
    (void)hundred;
    py::gil_scoped_acquire gil;
    CallbackState& state = State();
    DeliverKept(state);  // what was logged before this progress step comes first
    if (!state.progress || state.progress.is_none()) {
        return 0;
    }
    try {
        state.progress(percent);
    } catch (py::error_already_set& error) {
        error.restore();
        state.pending.Keep();
        return 1;
    }
    return 0;
}

// Runs one library call without the GIL, with the given progress function for its duration, and
// raises what a callback raised. The result is the library's.
template <class Call>
uint32_t Run(const py::object& progress, Call call)
{
    CallbackState& state = State();
    state.progress = progress;
    const bool withProgress = !progress.is_none();
    const bool wasKeeping = state.keeping;  // a call made from a callback of another
    uint32_t result = 0;
    state.keeping = true;
    {
        py::gil_scoped_release release;
        ZEQ_ResetWarningCount();
        if (withProgress) {
            ZEQ_RegisterProgressCallback(ProgressBridge);
        }
        result = call();
        if (withProgress) {
            ZEQ_RegisterProgressCallback(nullptr);
        }
    }
    state.keeping = wasKeeping;
    state.progress = py::none();
    DeliverKept(state);
    if (state.pending.set) {
        state.pending.Raise();
    }
    return result;
}

// The rows a results callback receives, column by column.
class ResultRows : public ZEQ_ResultsCallbackBase {
public:
    int32_t Invoke(uint32_t, const char* account, const char* exchange, const char* combinedContract,
                   const char* currency, uint32_t scenario, double scanningRisk, double strategySpreadCharge,
                   double intermonthSpreadCharge, double promptDateCharge, double intercontractCredit,
                   double shortOptionCharge, double baseInitialMargin, double clearingHouseRatio,
                   double clearingHouseMargin, double customerRatio, double initialMargin) override
    {
        try {
            accounts.emplace_back(account);
            exchanges.emplace_back(exchange);
            combinedContracts.emplace_back(combinedContract);
            currencies.emplace_back(currency);
            scenarios.push_back(scenario);
            for (double value : {scanningRisk, strategySpreadCharge, intermonthSpreadCharge, promptDateCharge,
                                 intercontractCredit, shortOptionCharge, baseInitialMargin, clearingHouseRatio,
                                 clearingHouseMargin, customerRatio, initialMargin}) {
                figures.push_back(value);
            }
        } catch (const std::exception&) {
            return 1;  // out of memory: the run stops with error 22
        }
        return 0;
    }

    std::vector<std::string> accounts, exchanges, combinedContracts, currencies;
    std::vector<uint32_t> scenarios;
    std::vector<double> figures;  // eleven a row
};

constexpr size_t kFigures = 11;

// The columns of a position, as the Python side hands them over.
struct PositionColumns {
    std::vector<std::string> accounts, exchanges, contracts, types, expiries;
    std::vector<int32_t> strikes;
    std::vector<double> lots;
    std::vector<std::string> regimes, customerTypes;
};

// A text column as a list in which equal texts are one Python object: result rows repeat a few
// combined contracts, currencies and exchanges, and an account over its rows, so the list costs
// one object a distinct text, and pickles (to and from a cluster's workers) with references.
py::list TextColumn(const std::vector<std::string>& values)
{
    py::list column(values.size());
    std::unordered_map<std::string, py::str> made;
    const std::string* previous = nullptr;
    py::str text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (previous == nullptr || values[i] != *previous) {
            auto found = made.find(values[i]);
            if (found == made.end()) {
                // Decoded as pybind11 casts a text: strict UTF-8, a UnicodeDecodeError otherwise.
                PyObject* decoded = PyUnicode_DecodeUTF8(values[i].data(), static_cast<Py_ssize_t>(values[i].size()),
                                                         nullptr);
                if (decoded == nullptr) {
                    throw py::error_already_set();
                }
                found = made.emplace(values[i], py::reinterpret_steal<py::str>(decoded)).first;
            }
            text = found->second;
            previous = &values[i];
        }
        PyList_SET_ITEM(column.ptr(), static_cast<Py_ssize_t>(i), text.inc_ref().ptr());
    }
    return column;
}

py::dict ResultColumns(const ResultRows& rows)
{
    const size_t n = rows.scenarios.size();
    py::dict columns;
    columns["Account"] = TextColumn(rows.accounts);
    columns["CombinedContract"] = TextColumn(rows.combinedContracts);
    columns["Currency"] = TextColumn(rows.currencies);
    columns["Scenario"] = py::array_t<uint32_t>(n, rows.scenarios.data());
    static const char* const names[kFigures] = {
        "ScanningRisk",      "StrategySpreadCharge", "IntermonthSpreadCharge", "PromptDateCharge",
        "IntercontractCredit", "ShortOptionCharge", "BaseInitialMargin",      "ClearingHouseRatio",
        "ClearingHouseMargin", "CustomerRatio",     "InitialMargin"};
    for (size_t f = 0; f < kFigures; ++f) {
        py::array_t<double> column(n);
        double* out = column.mutable_data();
        for (size_t i = 0; i < n; ++i) {
            out[i] = rows.figures[i * kFigures + f];
        }
        columns[names[f]] = column;
    }
    columns["ExchangeId"] = TextColumn(rows.exchanges);
    return columns;
}

// Margins the positions as one position set: (result, result columns). A failure of adding a
// position or of the run is the result; the set is always closed.
py::tuple MarginSet(const PositionColumns& positions, bool nearestStrike, bool capWfpr, bool quietMissing,
                    bool mapPositions, const py::object& progress)
{
    const size_t n = positions.accounts.size();
    for (const auto* column : {&positions.exchanges, &positions.contracts, &positions.types, &positions.expiries,
                               &positions.regimes, &positions.customerTypes}) {
        if (column->size() != n) {
            throw py::value_error("the position columns differ in length");
        }
    }
    if (positions.strikes.size() != n || positions.lots.size() != n) {
        throw py::value_error("the position columns differ in length");
    }
    ResultRows rows;
    uint32_t result = Run(progress, [&]() -> uint32_t {
        const uint32_t set = ZEQ_OpenPositionSet(&rows, nullptr, quietMissing, mapPositions);
        if (set < kLowestSetId) {
            return set;
        }
        uint32_t outcome = 0;
        for (size_t i = 0; i < n && outcome <= 1; ++i) {
            const uint32_t added = ZEQ_AddPositionToSet(
                set, positions.accounts[i].c_str(), positions.exchanges[i].c_str(), positions.contracts[i].c_str(),
                positions.types[i].c_str(), positions.expiries[i].c_str(), positions.strikes[i], positions.lots[i],
                positions.regimes[i].c_str(), positions.customerTypes[i].c_str());
            if (added > outcome) {
                outcome = added;
            }
        }
        if (outcome <= 1) {
            const uint32_t run = ZEQ_CalculateMarginsForSet(set, nearestStrike, capWfpr);
            if (run > outcome) {
                outcome = run;
            }
        }
        // The error of the run is the last entry; closing the set does not log one unless it fails.
        const uint32_t closed = ZEQ_ClosePositionSet(set);
        return outcome > 1 ? outcome : (closed > 1 ? closed : outcome);
    });
    return py::make_tuple(result, ResultColumns(rows));
}

} // namespace

PYBIND11_MODULE(_zeq, m)
{
    m.doc() = "The zeq margin library's C interface (use the zeq package)";

    // The log function receives every entry until shutdown, which the package calls at exit: the
    // library logs again when the process ends, after the interpreter.
    static LogBridge* logBridge = new LogBridge();
    // mask: 1 notes, 2 warnings, 4 errors; leaving the notes out spares a call into Python for every
    // position added to a set.
    m.def("set_log_function", [](py::object function, uint32_t mask) {
        State().log = std::move(function);
        ZEQ_RegisterLogCallback(logBridge, mask);
    });
    m.def("shutdown", [] {
        ZEQ_RegisterLogCallback(nullptr, 0);
        ZEQ_RegisterProgressCallback(nullptr);
        State().log = py::none();
    });
    m.def("last_log_message", [] { return std::string(ZEQ_GetLastLogMessage()); });
    m.def("last_log_code", [] { return ZEQ_GetLastLogCode(); });
    m.def("version", [] { return std::string(ZEQ_GetVersionString()); });
    m.def("set_warning_limit", [](int32_t limit) { ZEQ_SetWarningThreshold(limit); });

    m.def("load_parameters", [](const std::string& path, bool lazy, py::object progress) {
        return Run(progress, [&] { return ZEQ_LoadParameters(path.c_str(), lazy); });
    });
    m.def("unload_parameters", [] { return Run(py::none(), [] { return ZEQ_UnloadParameters(); }); });
    m.def("load_positions", [](const std::string& path, bool quietMissing, bool mapPositions, bool perFileKey,
                               py::object progress) {
        return Run(progress, [&] { return ZEQ_LoadPositions(path.c_str(), quietMissing, mapPositions, perFileKey); });
    });
    m.def("unload_positions", [] { return Run(py::none(), [] { return ZEQ_UnloadPositions(); }); });
    m.def("loaded_position_count", [] {
        uint64_t count = 0;
        Run(py::none(), [&] {
            count = ZEQ_LoadedPositionCount();
            return 0u;
        });
        return count;
    });
    m.def("calculate_margins", [](const std::string& outputBase, bool xml, bool nearestStrike,
                                  const std::string& dumpPath, bool capWfpr, py::object progress) {
        return Run(progress, [&] {
            return ZEQ_CalculateMargins(outputBase.c_str(), xml ? 1 : 0, nearestStrike, dumpPath.c_str(), capWfpr);
        });
    });
    m.def("margin_set",
          [](std::vector<std::string> accounts, std::vector<std::string> exchanges, std::vector<std::string> contracts,
             std::vector<std::string> types, std::vector<std::string> expiries, std::vector<int32_t> strikes,
             std::vector<double> lots, std::vector<std::string> regimes, std::vector<std::string> customerTypes,
             bool nearestStrike, bool capWfpr, bool quietMissing, bool mapPositions, py::object progress) {
              PositionColumns positions{std::move(accounts), std::move(exchanges), std::move(contracts),
                                        std::move(types),    std::move(expiries),  std::move(strikes),
                                        std::move(lots),     std::move(regimes),   std::move(customerTypes)};
              return MarginSet(positions, nearestStrike, capWfpr, quietMissing, mapPositions, progress);
          });
    m.def("generate", [](const std::string& settings, py::object progress) {
        return Run(progress, [&] { return ZEQ_GenerateRiskArrayFile(settings.c_str()); });
    });
    m.def("open_log_file", [](const std::string& name) {
        return Run(py::none(), [&] { return ZEQ_OpenLogFile(name.c_str()); });
    });
    m.def("close_log_file", [] { return Run(py::none(), [] { return ZEQ_CloseLogFile(); }); });
    m.attr("SEVERITY_ERROR") = kSeverityError;
    m.attr("ABORTED_BY_USER") = kAbortedByUser;
}
