#ifndef TOLVARIN_TESTS_GENERATORINPUTS_ROWRECORDER_H
#define TOLVARIN_TESTS_GENERATORINPUTS_ROWRECORDER_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/callback.h"
#include "common/datafile.h"
#include "common/field.h"
#include "common/record.h"

namespace GeneratorInputsTest {

using Record = Tolvarin::FileHandling::Record<Tolvarin::FileHandling::DelimitedField>;
using Container = Tolvarin::FileHandling::RecordTContainer<Record>;
using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string DataPath(const std::string& name)
{
    return std::string(ZEQ_TEST_DATA_DIR) + "/generator-inputs/" + name;
}

// Every field of a record, read by the names of its own definition, in column order.
inline Fields ReadAll(const Record& record)
{
    Fields fields;
    for (size_t i = 0; i < record.FieldCount(); ++i) {
        const std::string name = record.Definition(i).Name();
        fields.emplace_back(name, record[name].Value(true));
    }
    return fields;
}

// One row as its callback saw it.
struct Row {
    uint32_t line;
    std::string name;
    std::string key;
    int32_t context;  // the context in which the row was recognised
    Fields fields;
};

// The receiver of a file's record callback: keeps every row it is handed. OnRow returns the file's
// context as every input file reader does; OnNolvRow returns the format version for an accepted
// header row as the generator's NOLV reader does (5 for versions 4 and 5).
class RowRecorder {
public:
    int32_t OnRow(Container& container)
    {
        Keep(container);
        return container.File().Context();
    }

    int32_t OnNolvRow(Container& container)
    {
        const Record& record = Keep(container);
        static const std::map<std::string, int32_t> versions = {
            {"NOLV4 Parameters", 5}, {"NOLV5 Parameters", 5}, {"NOLV6 Parameters", 6},
            {"NOLV7 Parameters", 7}, {"NOLV8 Parameters", 8}};
        const auto version = versions.find(container.Key());
        if (version != versions.end() && record["Identifier"].Text() == "HDR") {
            return version->second;
        }
        return container.File().Context();
    }

    std::vector<Row> rows;

private:
    const Record& Keep(Container& container)
    {
        const Record& record = *container();
        rows.push_back({container.Line(), record.Name(), container.Key(), container.File().Context(), ReadAll(record)});
        return record;
    }
};

using RowCallback = Tolvarin::Common::Callback<int32_t, RowRecorder, Container>;

} // namespace GeneratorInputsTest

#endif
