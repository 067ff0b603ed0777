#include "textNumbers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace zeq_python {
namespace {

constexpr size_t kChunkValues = size_t(1) << 17;
constexpr unsigned kMostThreads = 8;
constexpr size_t kMostTexts = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// The values of a column, read in place.
class ObjectColumn {
public:
    explicit ObjectColumn(py::array values) : m_values(std::move(values))
    {
        if (m_values.ndim() != 1 || m_values.dtype().kind() != 'O') {
            throw py::type_error("the values are not a one-dimensional array of objects");
        }
        m_base = static_cast<const char*>(m_values.data());
        m_stride = m_values.strides(0);
        m_count = static_cast<size_t>(m_values.shape(0));
    }

    size_t Count() const { return m_count; }
    PyObject* Item(size_t i) const
    {
        return *reinterpret_cast<PyObject* const*>(m_base + static_cast<py::ssize_t>(i) * m_stride);
    }

private:
    py::array m_values;  // holds the values read
    const char* m_base = nullptr;
    py::ssize_t m_stride = 0;
    size_t m_count = 0;
};

// Numbers texts in the order they first come; an entry repeated right after itself is found without
// a look-up (an account's positions often come together).
class Numbering {
public:
    // The number of a text, and whether it is new.
    std::pair<int32_t, bool> Number(std::string_view value)
    {
        if (m_lastCode >= 0 && value == m_last) {
            return {m_lastCode, false};
        }
        auto found = m_numbers.find(value);
        const bool added = found == m_numbers.end();
        if (added) {
            found = m_numbers.emplace(value, static_cast<int32_t>(m_numbers.size())).first;
        }
        m_last = value;
        m_lastCode = found->second;
        return {m_lastCode, added};
    }

    size_t Count() const { return m_numbers.size(); }

private:
    std::unordered_map<std::string_view, int32_t> m_numbers;
    std::string_view m_last;
    int32_t m_lastCode = -1;
};

// One column numbered on the calling thread, which holds the GIL: any str, its UTF-8 form made if it
// has none yet.
py::object NumberOnCaller(const ObjectColumn& column)
{
    py::array_t<int32_t> codes(column.Count());
    int32_t* code = codes.mutable_data();
    py::list texts;
    Numbering numbering;
    for (size_t i = 0; i < column.Count(); ++i) {
        PyObject* item = column.Item(i);
        Py_ssize_t size = 0;
        const char* text = item != nullptr && PyUnicode_Check(item) ? PyUnicode_AsUTF8AndSize(item, &size) : nullptr;
        if (text == nullptr) {
            PyErr_Clear();
            return py::none();
        }
        const auto [number, added] = numbering.Number(std::string_view(text, static_cast<size_t>(size)));
        if (added) {
            if (numbering.Count() > kMostTexts) {
                return py::none();
            }
            texts.append(py::reinterpret_borrow<py::object>(item));
        }
        code[i] = number;
    }
    return py::make_tuple(codes, texts);
}

// A stretch of a column numbered on a thread of its own, its numbers its own: only compact ASCII
// str, whose text can be read in place without the Python API.
struct Chunk {
    size_t column = 0, begin = 0, end = 0;
    std::vector<std::string_view> texts;  // in the order they first come
    std::vector<size_t> first;            // the place of each text's first value
    bool plain = true;                    // every value a compact ASCII str

    void Number(const ObjectColumn& values, int32_t* code)
    {
        Numbering numbering;
        for (size_t i = begin; i < end; ++i) {
            PyObject* item = values.Item(i);
            if (item == nullptr || !PyUnicode_Check(item) || !PyUnicode_IS_COMPACT_ASCII(item)) {
                plain = false;
                return;
            }
            const std::string_view value(static_cast<const char*>(PyUnicode_DATA(item)),
                                         static_cast<size_t>(PyUnicode_GET_LENGTH(item)));
            const auto [number, added] = numbering.Number(value);
            if (added) {
                texts.push_back(value);
                first.push_back(i);
            }
            code[i] = number;
        }
    }
};

// Runs job(k) for every k below count on up to `threads` threads, the calling one among them.
template <class Job>
void OnThreads(size_t count, unsigned threads, Job job)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        try {
            for (size_t k = next++; k < count; k = next++) {
                job(k);
            }
        } catch (...) {
            failed = true;  // out of memory
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads: those started and this one do the rest
        }
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failed) {
        throw std::bad_alloc();
    }
}

// The chunks of one column put together: their numbers made the column's, in the order the texts
// first come in it.
py::object Join(const ObjectColumn& values, std::vector<Chunk*>& chunks, py::array_t<int32_t>& codes)
{
    int32_t* code = codes.mutable_data();
    std::unordered_map<std::string_view, int32_t> numbers;
    py::list texts;
    std::vector<int32_t> renumbered;
    for (Chunk* chunk : chunks) {
        renumbered.resize(chunk->texts.size());
        for (size_t t = 0; t < chunk->texts.size(); ++t) {
            auto found = numbers.find(chunk->texts[t]);
            if (found == numbers.end()) {
                if (numbers.size() >= kMostTexts) {
                    return py::none();
                }
                found = numbers.emplace(chunk->texts[t], static_cast<int32_t>(numbers.size())).first;
                texts.append(py::reinterpret_borrow<py::object>(values.Item(chunk->first[t])));
            }
            renumbered[t] = found->second;
        }
        for (size_t i = chunk->begin; i < chunk->end; ++i) {
            code[i] = renumbered[static_cast<size_t>(code[i])];
        }
    }
    return py::make_tuple(codes, texts);
}

} // namespace

py::list TextNumbers(const py::list& columns)
{
    std::vector<ObjectColumn> values;
    std::vector<py::array_t<int32_t>> codes;
    std::vector<Chunk> chunks;
    for (const py::handle column : columns) {
        values.emplace_back(py::cast<py::array>(column));
        codes.emplace_back(values.back().Count());
        for (size_t begin = 0; begin < values.back().Count(); begin += kChunkValues) {
            Chunk chunk;
            chunk.column = values.size() - 1;
            chunk.begin = begin;
            chunk.end = std::min(values.back().Count(), begin + kChunkValues);
            chunks.push_back(chunk);
        }
    }
    const unsigned threads = std::max(1u, std::min({kMostThreads, std::thread::hardware_concurrency(),
                                                    static_cast<unsigned>(std::min<size_t>(chunks.size(), 64))}));
    std::vector<int32_t*> places;
    for (py::array_t<int32_t>& column : codes) {
        places.push_back(column.mutable_data());
    }
    OnThreads(chunks.size(), threads,
              [&](size_t k) { chunks[k].Number(values[chunks[k].column], places[chunks[k].column]); });

    py::list numbered;
    for (size_t c = 0; c < values.size(); ++c) {
        std::vector<Chunk*> own;
        bool plain = true;
        for (Chunk& chunk : chunks) {
            if (chunk.column == c) {
                own.push_back(&chunk);
                plain = plain && chunk.plain;
            }
        }
        numbered.append(plain ? Join(values[c], own, codes[c]) : NumberOnCaller(values[c]));
    }
    return numbered;
}

py::array TextColumn(const py::list& numbered)
{
    using Numbers = py::array_t<uint32_t, py::array::c_style | py::array::forcecast>;
    std::vector<std::pair<Numbers, py::list>> parts;
    size_t rows = 0;
    for (const py::handle part : numbered) {
        const auto pair = py::cast<py::tuple>(part);
        if (pair.size() != 2) {
            throw py::value_error("a numbered text column is not (text numbers, texts)");
        }
        parts.emplace_back(pair[0].cast<Numbers>(), py::list(pair[1]));
        if (parts.back().first.ndim() != 1) {
            throw py::value_error("the text numbers are not one-dimensional");
        }
        rows += static_cast<size_t>(parts.back().first.size());
    }
    py::array column = py::module_::import("numpy").attr("empty")(rows, "object");
    auto** items = static_cast<PyObject**>(column.mutable_data());
    size_t row = 0;
    for (const auto& [numbers, texts] : parts) {
        const uint32_t* number = numbers.data();
        const size_t distinct = texts.size();
        for (py::ssize_t i = 0; i < numbers.size(); ++i, ++row) {
            if (number[i] >= distinct) {
                throw py::value_error("a text number is outside the texts");
            }
            PyObject* text = PyList_GET_ITEM(texts.ptr(), static_cast<Py_ssize_t>(number[i]));
            Py_INCREF(text);
            PyObject* previous = items[row];
            items[row] = text;
            Py_XDECREF(previous);
        }
    }
    return column;
}

} // namespace zeq_python
