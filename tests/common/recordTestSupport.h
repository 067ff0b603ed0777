// Record layouts and lines in either encoding, for the tests of records and record files.
#ifndef TOLVARIN_TESTS_COMMON_RECORDTESTSUPPORT_H
#define TOLVARIN_TESTS_COMMON_RECORDTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/errorException.h"
#include "common/field.h"
#include "common/record.h"

namespace RecordTestSupport {

struct FieldShape {
    std::string name;
    std::string defaultValue;
    int32_t width;  // fixed-width fields only
};

template <typename FieldT>
FieldT MakeField(const FieldShape& shape)
{
    if constexpr (std::is_same<FieldT, Tolvarin::FileHandling::FixedField>::value) {
        return FieldT(shape.name, shape.defaultValue, shape.width);
    } else {
        return FieldT(shape.name, shape.defaultValue);
    }
}

template <typename FieldT>
Tolvarin::FileHandling::Record<FieldT> MakeRecord(const std::string& name, const std::vector<FieldShape>& shapes)
{
    Tolvarin::FileHandling::Record<FieldT> record(name);
    for (const FieldShape& shape : shapes) {
        record.AddField(MakeField<FieldT>(shape));
    }
    return record;
}

// A line holding the values in the encoding: each padded to its width, or comma-separated.
template <typename FieldT>
std::string MakeLine(const std::vector<FieldShape>& shapes, const std::vector<std::string>& values)
{
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
        if constexpr (std::is_same<FieldT, Tolvarin::FileHandling::FixedField>::value) {
            line += values[i] + std::string(static_cast<size_t>(shapes[i].width) - values[i].size(), ' ');
        } else {
            line += (i == 0 ? "" : ",") + values[i];
        }
    }
    return line;
}

// Runs the action and expects the error of that code and text.
inline void ExpectError(const std::function<void()>& action, int32_t code, const std::string& text)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const Tolvarin::Common::ErrorException& e) {
        EXPECT_EQ(e.Code(), code);
        EXPECT_EQ(e.Message(), text);
    }
}

} // namespace RecordTestSupport

#endif
