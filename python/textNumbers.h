// Text columns numbered by their distinct texts, the form in which positions travel to a cluster's
// workers.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace zeq_python {

// Each column (a one-dimensional numpy array of objects) as (the number of each value's text, a
// list of the distinct texts in the order they first come), texts being equal when their UTF-8 forms
// are; None for a column in which a value is not a str of valid UTF-8 text. The columns are read on
// several threads while the caller keeps the GIL, so that no Python code changes them meanwhile.
pybind11::list TextNumbers(const pybind11::list& columns);

// Numbered text columns, each (the number of each row's text as uint32, a list of the distinct texts),
// put one after another into one array of str objects, each row referring to its text's object.
pybind11::array TextColumn(const pybind11::list& numbered);

} // namespace zeq_python
