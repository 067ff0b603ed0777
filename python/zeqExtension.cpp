// The extension module zeq._zeq: the library's public C interface for Python, written against the
// public header only. The Python package (zeq/__init__.py) gives it its documented form.
//
// Every library call runs with the GIL released. The progress callback takes it again while it runs
// Python code; the log entries of a call are kept and handed to the Python log function together,
// in their order, so that a call that warns often does not wait for the GIL at every entry. A
// Python exception raised in a progress callback makes it answer non-zero, so the library aborts
// the call (error 22); the exception is then raised to the caller in place of that error.
#include "textNumbers.h"

#include <zeq/zeq.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/mman.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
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

// Room for a run's bulk data (its positions' texts, its result rows), mapped apart from the heap
// and given back whole. Buffers of this size taken from malloc and freed raise glibc's mmap
// threshold, so that the next run's come from the heap among the records the engine keeps between
// runs; once freed, they leave it in pieces that every later allocation of the engine has to search.
template <class T>
class MappedArray {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "mapped room holds plain values");

public:
    explicit MappedArray(size_t count)
    {
        if (count == 0) {
            return;
        }
        if (count > std::numeric_limits<size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        m_bytes = count * sizeof(T);
        void* data = ::mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) {
            throw std::bad_alloc();
        }
        m_data = static_cast<T*>(data);
    }
    MappedArray(MappedArray&& other) noexcept : m_data(other.m_data), m_bytes(other.m_bytes)
    {
        other.m_data = nullptr;
        other.m_bytes = 0;
    }
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;
    MappedArray& operator=(MappedArray&&) = delete;
    ~MappedArray()
    {
        if (m_data != nullptr) {
            ::munmap(m_data, m_bytes);
        }
    }

    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    size_t m_bytes = 0;
};

// The distinct texts of a result column, numbered in the order they first come.
class TextCodes {
public:
    uint32_t Code(const char* text)
    {
        const std::string_view value(text != nullptr ? text : "");
        if (m_last < m_texts.size() && m_texts[m_last] == value) {
            return m_last;  // an account's rows come together, and so do an exchange's
        }
        auto found = m_codes.find(value);
        if (found == m_codes.end()) {
            m_texts.emplace_back(value);
            found = m_codes.emplace(m_texts.back(), static_cast<uint32_t>(m_texts.size() - 1)).first;
        }
        m_last = found->second;
        return m_last;
    }

    const std::string& Text(uint32_t code) const { return m_texts[code]; }
    size_t Count() const { return m_texts.size(); }

private:
    std::deque<std::string> m_texts;  // stable: the map's keys view them
    std::unordered_map<std::string_view, uint32_t> m_codes;
    uint32_t m_last = std::numeric_limits<uint32_t>::max();
};

constexpr size_t kFigures = 11;

// One result row: its texts as the numbers of the columns' distinct texts.
struct ResultRow {
    uint32_t account, exchange, combinedContract, currency, scenario;
    double figures[kFigures];
};

// The rows a results callback receives, in blocks of mapped room.
class ResultRows : public ZEQ_ResultsCallbackBase {
public:
    static constexpr size_t kBlockRows = 16384;

    int32_t Invoke(uint32_t, const char* account, const char* exchange, const char* combinedContract,
                   const char* currency, uint32_t scenario, double scanningRisk, double strategySpreadCharge,
                   double intermonthSpreadCharge, double promptDateCharge, double intercontractCredit,
                   double shortOptionCharge, double baseInitialMargin, double clearingHouseRatio,
                   double clearingHouseMargin, double customerRatio, double initialMargin) override
    {
        try {
            if (m_count == m_blocks.size() * kBlockRows) {
                m_blocks.emplace_back(kBlockRows);
            }
            ResultRow& row = Row(m_count);
            row = ResultRow{accounts.Code(account),
                            exchanges.Code(exchange),
                            combinedContracts.Code(combinedContract),
                            currencies.Code(currency),
                            scenario,
                            {scanningRisk, strategySpreadCharge, intermonthSpreadCharge, promptDateCharge,
                             intercontractCredit, shortOptionCharge, baseInitialMargin, clearingHouseRatio,
                             clearingHouseMargin, customerRatio, initialMargin}};
            ++m_count;
        } catch (const std::exception&) {
            return 1;  // out of memory: the run stops with error 22
        }
        return 0;
    }

    size_t Count() const { return m_count; }
    const ResultRow& Row(size_t i) const { return m_blocks[i / kBlockRows][i % kBlockRows]; }

    TextCodes accounts, exchanges, combinedContracts, currencies;

private:
    ResultRow& Row(size_t i) { return m_blocks[i / kBlockRows][i % kBlockRows]; }

    std::vector<MappedArray<ResultRow>> m_blocks;
    size_t m_count = 0;
};

// A text column as an array of objects in which equal texts are one Python object: result rows
// repeat a few combined contracts, currencies and exchanges, and an account over its rows, so the
// column costs one object a distinct text, and pickles (to and from a cluster's workers) with
// references.
py::array TextColumn(const ResultRows& rows, const TextCodes& texts, uint32_t ResultRow::*field)
{
    const size_t n = rows.Count();
    py::array column = py::module_::import("numpy").attr("empty")(n, "object");
    auto** items = static_cast<PyObject**>(column.mutable_data());
    std::vector<py::object> made(texts.Count());
    for (size_t i = 0; i < n; ++i) {
        py::object& text = made[rows.Row(i).*field];
        if (!text) {
            // Decoded as pybind11 casts a text: strict UTF-8, a UnicodeDecodeError otherwise.
            const std::string& value = texts.Text(rows.Row(i).*field);
            PyObject* decoded = PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), nullptr);
            if (decoded == nullptr) {
                throw py::error_already_set();
            }
            text = py::reinterpret_steal<py::object>(decoded);
        }
        PyObject* previous = items[i];
        items[i] = text.inc_ref().ptr();
        Py_XDECREF(previous);
    }
    return column;
}

// A text column in its compact form: (the number of each row's text, the distinct texts).
py::tuple TextCodesColumn(const ResultRows& rows, const TextCodes& texts, uint32_t ResultRow::*field)
{
    const size_t n = rows.Count();
    py::array_t<uint32_t> codes(n);
    uint32_t* code = codes.mutable_data();
    for (size_t i = 0; i < n; ++i) {
        code[i] = rows.Row(i).*field;
    }
    py::list distinct(texts.Count());
    for (size_t t = 0; t < texts.Count(); ++t) {
        const std::string& value = texts.Text(static_cast<uint32_t>(t));
        PyObject* decoded = PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), nullptr);
        if (decoded == nullptr) {
            throw py::error_already_set();
        }
        PyList_SET_ITEM(distinct.ptr(), static_cast<Py_ssize_t>(t), decoded);
    }
    return py::make_tuple(codes, distinct);
}

// The result columns: (the text columns by name, the scenarios as int64, the figures as a float64
// array of eleven rows, one a figure column); with compact, each text column as TextCodesColumn
// gives it.
py::tuple ResultColumns(const ResultRows& rows, bool compact)
{
    const size_t n = rows.Count();
    auto text = [&](const TextCodes& texts, uint32_t ResultRow::*field) -> py::object {
        if (compact) {
            return TextCodesColumn(rows, texts, field);
        }
        return TextColumn(rows, texts, field);
    };
    py::dict texts;
    texts["Account"] = text(rows.accounts, &ResultRow::account);
    texts["CombinedContract"] = text(rows.combinedContracts, &ResultRow::combinedContract);
    texts["Currency"] = text(rows.currencies, &ResultRow::currency);
    texts["ExchangeId"] = text(rows.exchanges, &ResultRow::exchange);
    py::array_t<int64_t> scenarios(n);
    int64_t* scenario = scenarios.mutable_data();
    py::array_t<double> figures({kFigures, n});
    double* figure = figures.mutable_data();
    for (size_t i = 0; i < n; ++i) {
        const ResultRow& row = rows.Row(i);
        scenario[i] = row.scenario;
        for (size_t f = 0; f < kFigures; ++f) {
            figure[f * n + i] = row.figures[f];
        }
    }
    return py::make_tuple(texts, scenarios, figures);
}

// Number columns as one-dimensional arrays of the library's types, converted where they are not.
using Int32Column = py::array_t<int32_t, py::array::c_style | py::array::forcecast>;
using DoubleColumn = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The text columns of a position, in the order the library takes them.
constexpr size_t kTextColumns = 7;  // account, exchange, contract, type, expiry, regime, customer type

// The UTF-8 form a str keeps, valid while the str lives; null when the value is not a str of valid
// UTF-8 text.
const char* Utf8(PyObject* item)
{
    const char* text = PyUnicode_Check(item) ? PyUnicode_AsUTF8AndSize(item, nullptr) : nullptr;
    if (text == nullptr) {
        PyErr_Clear();
        throw py::type_error("a position text is not a str of valid UTF-8 text");
    }
    return text;
}

// The positions as the library takes them, read from the Python objects while the GIL is held: each
// text is the UTF-8 form its str keeps, valid while the columns hold their str objects. A text column
// is a list of str, one a position, or (the number of each position's text, a sequence of the
// distinct texts), as text_numbers gives it.
class PositionColumns {
public:
    PositionColumns(const std::vector<py::object>& texts, Int32Column strikes, DoubleColumn lots)
        : m_count(static_cast<size_t>(strikes.size())), m_texts(m_count * kTextColumns), m_strikes(std::move(strikes)),
          m_lots(std::move(lots))
    {
        if (texts.size() != kTextColumns || m_strikes.ndim() != 1 || m_lots.ndim() != 1 ||
            static_cast<size_t>(m_lots.size()) != m_count) {
            throw py::value_error("the position columns differ in length");
        }
        for (size_t c = 0; c < kTextColumns; ++c) {
            if (py::isinstance<py::tuple>(texts[c])) {
                ReadNumbered(c, texts[c].cast<py::tuple>());
            } else if (py::isinstance<py::list>(texts[c])) {
                ReadListed(c, texts[c].cast<py::list>());
            } else {
                throw py::type_error("a text column is neither a list nor (text numbers, texts)");
            }
        }
    }

    size_t Count() const { return m_count; }
    const char* Text(size_t column, size_t i) const { return m_texts[column * m_count + i]; }
    int32_t Strike(size_t i) const { return m_strikes.data()[i]; }
    double Lots(size_t i) const { return m_lots.data()[i]; }

private:
    void ReadListed(size_t column, const py::list& texts)
    {
        if (texts.size() != m_count) {
            throw py::value_error("the position columns differ in length");
        }
        for (size_t i = 0; i < m_count; ++i) {
            m_texts[column * m_count + i] = Utf8(PyList_GET_ITEM(texts.ptr(), static_cast<Py_ssize_t>(i)));
        }
    }

    void ReadNumbered(size_t column, const py::tuple& numbered)
    {
        if (numbered.size() != 2) {
            throw py::value_error("a numbered text column is not (text numbers, texts)");
        }
        const auto codes = numbered[0].cast<Int32Column>();
        const py::list distinct(numbered[1]);
        if (codes.ndim() != 1 || static_cast<size_t>(codes.size()) != m_count) {
            throw py::value_error("the position columns differ in length");
        }
        std::vector<const char*> values(distinct.size());
        for (size_t t = 0; t < values.size(); ++t) {
            values[t] = Utf8(PyList_GET_ITEM(distinct.ptr(), static_cast<Py_ssize_t>(t)));
        }
        const int32_t* code = codes.data();
        for (size_t i = 0; i < m_count; ++i) {
            if (code[i] < 0 || static_cast<size_t>(code[i]) >= values.size()) {
                throw py::value_error("a text number is outside the texts");
            }
            m_texts[column * m_count + i] = values[static_cast<size_t>(code[i])];
        }
        m_kept.push_back(distinct);  // holds the str objects the texts point into
    }

    size_t m_count;
    MappedArray<const char*> m_texts;
    Int32Column m_strikes;
    DoubleColumn m_lots;
    std::vector<py::list> m_kept;
};

// Margins the positions as one position set: (result, result columns). A failure of adding a
// position or of the run is the result; the set is always closed.
py::tuple MarginSet(const PositionColumns& positions, bool nearestStrike, bool capWfpr, bool quietMissing,
                    bool mapPositions, const py::object& progress, bool compact)
{
    const size_t n = positions.Count();
    ResultRows rows;
    uint32_t result = Run(progress, [&]() -> uint32_t {
        const uint32_t set = ZEQ_OpenPositionSet(&rows, nullptr, quietMissing, mapPositions);
        if (set < kLowestSetId) {
            return set;
        }
        uint32_t outcome = 0;
        for (size_t i = 0; i < n && outcome <= 1; ++i) {
            const uint32_t added = ZEQ_AddPositionToSet(
                set, positions.Text(0, i), positions.Text(1, i), positions.Text(2, i), positions.Text(3, i),
                positions.Text(4, i), positions.Strike(i), positions.Lots(i), positions.Text(5, i),
                positions.Text(6, i));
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
    return py::make_tuple(result, ResultColumns(rows, compact));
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
    // The text columns are lists of str or (text numbers, distinct texts), as PositionColumns takes
    // them; strikes and lots arrays (or sequences) of numbers. With compact, each text column of the
    // results comes as (text numbers, distinct texts).
    m.def("margin_set",
          [](py::object accounts, py::object exchanges, py::object contracts, py::object types, py::object expiries,
             Int32Column strikes, DoubleColumn lots, py::object regimes, py::object customerTypes, bool nearestStrike,
             bool capWfpr, bool quietMissing, bool mapPositions, py::object progress, bool compact) {
              const PositionColumns positions({accounts, exchanges, contracts, types, expiries, regimes, customerTypes},
                                              std::move(strikes), std::move(lots));
              return MarginSet(positions, nearestStrike, capWfpr, quietMissing, mapPositions, progress, compact);
          });
    m.def("text_numbers", &zeq_python::TextNumbers);
    m.def("text_column", &zeq_python::TextColumn);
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
