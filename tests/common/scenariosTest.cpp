/*
 * Checks single scenarios and sets of them: the built-in factors by scenario number, the text of
 * the written record, and lookup by number and by position. One test takes the records full
 * circle, from Write to a temporary file, through the delimited file reader and a callback, and
 * back to fields compared with the originals. The PairedIndex tests register a local log recorder
 * for the process's log and take it away again at the end, since warnings are judged by what was
 * logged and counted.
 */
#include "common/scenarios.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "common/callback.h"
#include "common/errorException.h"
#include "common/logger.h"
#include "common/single.h"
#include "params/vcsvDatafile.h"
#include "tests/support/logRecorder.h"

using namespace Tolvarin::Common;

namespace {

using RecordingLog = TestSupport::LogRecorder;

TEST(Scenario, BuiltInFactors)
{
    // The factors depend on the number alone, so every row is built with the same description and
    // pair. Comparison is exact: scenario 6, for instance, must give -1 over 3 with shift -1, and
    // numbers 0 and 17 must give zeros throughout.
    struct Case {
        uint64_t number;
        double numerator, denominator, volatilityShift, deltaWeighting;
    };
    const Case cases[] = {
        {1, 0, 3, 1, 0.16667362},   {2, 0, 3, -1, 0.16667362},  {3, 1, 3, 1, 0.11777963},
        {6, -1, 3, -1, 0.11777963}, {7, 2, 3, 1, 0.04156044},   {10, -2, 3, -1, 0.04156044},
        {11, 3, 3, 1, 0.00732313},  {14, -3, 3, -1, 0.00732313}, {15, 3, 3, 0, 0},
        {16, -3, 3, 0, 0},          {17, 0, 0, 0, 0},           {0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Scenario scenario(c.number, "d", 1);
        EXPECT_EQ(scenario.FuturesNumerator, c.numerator) << c.number;
        EXPECT_EQ(scenario.FuturesDenominator, c.denominator) << c.number;
        EXPECT_EQ(scenario.VolatilityShift, c.volatilityShift) << c.number;
        EXPECT_EQ(scenario.DeltaWeighting, c.deltaWeighting) << c.number;
    }
}

TEST(Scenario, WritesTheScenarioRecord)
{
    std::ostringstream out;
    // A host locale that groups digits must not reach the record.
    struct Grouping : std::numpunct<char> {
        // A grouping of one digit puts a separator between all digits, so 1234 written under the
        // stream's own locale would come out as 1.2.3.4.
        std::string do_grouping() const override { return "\1"; }
        char do_thousands_sep() const override { return '.'; }
    };
    // The locale owns the facet and deletes it, so the bare new needs no matching delete.
    out.imbue(std::locale(std::locale::classic(), new Grouping));
    Scenario(3, "Up", 4).Write(out);
    Scenario(1234, "a \"b\"", 1233).Write(out);
    EXPECT_EQ(out.str(), "15,3,\"Up\",4\n15,1234,\"a \"\"b\"\"\",1233\n");
}

// Descriptions with quotes, commas and line breaks read back through the delimited risk parameter
// file as written (line breaks left out), with the numbers after them in their own fields.
TEST(Scenario, RecordReadsBackUnchangedThroughTheDelimitedFile)
{
    struct Case {
        const char* description;
        const char* readBack;
    };
    const Case cases[] = {
        {"Up \"one\" third", "Up \"one\" third"}, {"Up, then down", "Up, then down"},
        {"\"a,b\"", "\"a,b\""},                     {"a\"\",\"", "a\"\",\""},
        {"Up\r\nthird", "Upthird"},                 {"", ""},
    };
    const std::string path = ::testing::TempDir() + "scenarioRecords.csv";
    {
        // The stream's scope ends before the reader opens the path, so that everything is flushed
        // to disk by then.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "10,\"R\",5,20250115,\"F\",20250115,120000,6\n";
        uint64_t number = 1;
        for (const Case& c : cases) {
            // The pair is offset by 100 so that a mix-up of the two number fields would show: the
            // first record holds 1 and 101.
            const Scenario scenario(number, c.description, number + 100);
            scenario.Write(out);
            // The file reads its records with the process-wide scenario count.
            Single<Scenarios>::Instance().Add(scenario);
            ++number;
        }
    }
    using File = Tolvarin::Params::VCSVDatafile;
    struct Reader {
        // The header, key 10, is handed back to the file to accept; other records are copied, so
        // they can be examined after the file object is gone.
        int32_t OnRecord(File::Container& container)
        {
            auto& file = static_cast<File&>(container.File());
            if (container.Key() == "10") {
                return file.AcceptHeader(*container());
            }
            records.push_back(*container());
            return file.Context();
        }
        std::vector<File::RecordType> records;
    } reader;
    Callback<int32_t, Reader, File::Container> callback(&Reader::OnRecord, &reader);
    {
        // Nothing more is called on the file: its lifetime alone must deliver the records to
        // OnRecord.
        const File file("scenarios.csv", path, false, &callback);
    }
    std::remove(path.c_str());

    // Stops the test on a wrong count, as the loop below indexes the records by case.
    ASSERT_EQ(reader.records.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const File::RecordType& record = reader.records[i];
        EXPECT_EQ(record.Key(), "15") << i;
        EXPECT_EQ(record["ScenarioNumber"].AsUInt64(true), i + 1) << i;
        EXPECT_EQ(record["Description"].Value(true), cases[i].readBack) << i;
        EXPECT_EQ(record["PairedScenario"].AsUInt64(true), i + 101) << i;
    }
}

// Both entries count, and the list keeps the order of adding, while Find(5) gives the second. The
// paired number 6 alone doesn't make a scenario findable.
TEST(Scenarios, AddKeepsDuplicatesInTheListAndTheLaterOneByNumber)
{
    Scenarios set;
    set.Add(Scenario(5, "first", 6));
    set.Add(Scenario(5, "second", 6));
    EXPECT_EQ(set.Count(true), 2u);
    ASSERT_NE(set.Find(5), nullptr);
    EXPECT_EQ(set.Find(5)->Description, "second");
    EXPECT_EQ(set.List()[0].Description, "first");
    EXPECT_EQ(set.Find(6), nullptr);
    set.Clear();
    EXPECT_EQ(set.Count(false), 0u);
    EXPECT_EQ(set.Find(5), nullptr);
}

// The flag decides what an empty set means: false gives 0, true raises error 10.
TEST(Scenarios, CountOfAnEmptySet)
{
    const Scenarios set;
    EXPECT_EQ(set.Count(false), 0u);
    try {
        set.Count(true);
        FAIL() << "no error";
    } catch (const ErrorException& error) {
        EXPECT_EQ(error.Code(), 10);
        EXPECT_STREQ(error.what(), "Internal Error: {Uninitialised number of scenarios}");
    }
}

// Takes and returns zero-based positions, not scenario numbers: position 0 holds scenario 1, whose
// pair 2 sits at position 1.
TEST(Scenarios, PairedIndex)
{
    RecordingLog log;
    RegisterLogCallback(&log, 7);
    Scenarios set;
    set.Add(Scenario(1, "Up", 2));
    set.Add(Scenario(2, "Down", 1));
    set.Add(Scenario(3, "Unpaired", 0));
    EXPECT_EQ(set.PairedIndex(0), 1u);
    EXPECT_EQ(set.PairedIndex(1), 0u);
    EXPECT_EQ(set.PairedIndex(2), std::numeric_limits<uint64_t>::max());  // paired number 0
    // A negative position gives 0 without a warning, unlike one past the end.
    EXPECT_EQ(set.PairedIndex(-1), 0u);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(WarningCount(), 0);

    EXPECT_EQ(set.PairedIndex(3), 0u);  // scenario 4 is missing
    // One miss logs twice, first as warning 3 and then as plain text with code 0, but raises the
    // warning count only by one. The text names the position passed, 3.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].severity, 1u);
    EXPECT_EQ(log.entries[0].code, 3u);
    EXPECT_EQ(log.entries[0].text,
              "Potential Data Problem at line: {0}; Reason: "
              "{Can't find paired scenario for scenario 3 assuming zero}");
    EXPECT_EQ(log.entries[1].severity, 0u);
    EXPECT_EQ(log.entries[1].code, 0u);
    EXPECT_EQ(log.entries[1].text, "Can't find paired scenario for scenario 3 assuming zero");
    EXPECT_EQ(WarningCount(), 1);
    // The recorder is local to this test, so it must be unregistered before it goes out of scope.
    RegisterLogCallback(nullptr, 0);
}

// With a threshold of 0 the first warning already exceeds the limit, so looking up position 0 of
// an empty set raises error 14 instead of returning 0.
TEST(Scenarios, PairedIndexWarningCountsTowardsTheLimit)
{
    RecordingLog log;
    RegisterLogCallback(&log, 7);
    SetWarningThreshold(0);
    const Scenarios set;
    try {
        set.PairedIndex(0);
        FAIL() << "no error";
    } catch (const ErrorException& error) {
        EXPECT_EQ(error.Code(), 14);
    }
    RegisterLogCallback(nullptr, 0);
}

} // namespace
