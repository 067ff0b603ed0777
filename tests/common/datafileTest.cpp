/*
 * Checks how a data file numbers its lines, recognises each one's record by key and context, hands
 * it to a callback and afterwards gives the records by line number. The typed tests run once for
 * fixed-width and once for delimited fields, and several also compare reading on demand with
 * loading in full. A test writes a temporary file, opens it with a set of definitions, prepares
 * the receiver and then parses. The receiver steers the parse through its return value, which
 * becomes the context for the following lines, so its results and hook have to be set before
 * Parse.
 */
#include "common/datafile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "api/zeq.h"
#include "common/errorException.h"
#include "common/field.h"
#include "common/logger.h"
#include "common/record.h"
#include "tests/common/recordTestSupport.h"
#include "tests/support/logRecorder.h"
#include "tests/support/testFolder.h"

using namespace Tolvarin::FileHandling;
using Tolvarin::Common::Callback;
using Tolvarin::Common::ErrorException;
using namespace RecordTestSupport;

namespace {

// ---- Layouts and lines in either encoding ----

template <typename FieldT>
struct Encoding {
    static FieldT Field(const FieldShape& shape) { return MakeField<FieldT>(shape); }
    static std::string Line(const std::vector<FieldShape>& shapes, const std::vector<std::string>& values)
    {
        return MakeLine<FieldT>(shapes, values);
    }
};

// A record code with a text and a number after it; key "" when the code is empty.
std::vector<FieldShape> Layout(const std::string& code)
{
    // The key field is exactly as wide as the code. For "10" in fixed width the key takes bytes 0
    // and 1, the text bytes 2 to 5 and the number bytes 6 to 11.
    return {{"Key", code, static_cast<int32_t>(code.size())}, {"Text", "", 4}, {"Number", "", 6}};
}

template <typename FieldT>
Record<FieldT> Definition(const std::string& name, const std::vector<FieldShape>& shapes)
{
    return MakeRecord<FieldT>(name, shapes);
}

template <typename FieldT>
std::string Line(const std::string& code, const std::string& text, const std::string& number = "")
{
    std::vector<std::string> values = {code, text};
    // Without a number only two values are given for the three fields of the layout, so the line
    // ends before its last field.
    if (!number.empty()) {
        values.push_back(number);
    }
    return Encoding<FieldT>::Line(Layout(code), values);
}

// ---- A file class and a receiver that records what it is handed ----

template <typename RecordT>
class TestFile : public Datafile<RecordT> {
public:
    using Base = Datafile<RecordT>;
    // The base constructor already opens the file and raises the error for a missing one. The lazy
    // flag is set only after that, which is early enough because CountLines and Parse are called
    // later.
    TestFile(const std::string& path, typename Base::RecordCallback* callback, bool lazy, bool mustExist = true)
        : Base("TEST", "test.dat", path, mustExist), m_callback(callback)
    {
        this->m_lazyLoad = lazy;
    }
    // A parse handing the lines to the callback the test made the file with.
    void Parse(bool discardRows) { Base::Parse(discardRows, m_callback); }
    // Counts its calls so that tests can tell a completed parse from one that ended early. With
    // growBy set, a definition of key "60" must have been added, since the result of the search is
    // used directly.
    void PostParse() override
    {
        ++postParses;
        if (growBy > 0) {
            // As the risk parameter files do past 16 scenarios: the risk array layout gains fields.
            RecordT* definition = this->FindDefinition("60");
            for (int i = 0; i < growBy; ++i) {
                definition->AddField(Encoding<typename RecordT::FieldType>::Field({"Extra" + std::to_string(i), "", 6}));
            }
        }
    }
    int postParses = 0;
    int growBy = 0;

private:
    typename Base::RecordCallback* const m_callback;
};

template <typename RecordT>
struct Receiver {
    using Container = RecordTContainer<RecordT>;

    // Notes the line with the context in force before the return value can change it. The text is
    // read before the entry is added, so a record that fails to parse leaves no entry in lines.
    int32_t OnRecord(Container& container)
    {
        Seen seen{container.Line(), container.Key(), "", container.File().Context()};
        if (parse) {
            seen.text = (*container())["Text"].Value(true);
        }
        lines.push_back(seen);
        if (during) {
            during(container);
        }
        // The number returned is the next context: 5 puts context 5 in force, and -5 does the same
        // but also consumes the record. Returning the file's own context changes nothing.
        const auto result = results.find(container.Line());
        return result != results.end() ? result->second : container.File().Context();
    }

    struct Seen {
        uint32_t line;
        std::string key;
        std::string text;
        int32_t context;
    };
    // Set to false, the receiver leaves the record unparsed, so that a later subscript is the
    // first to ask for its values.
    bool parse = true;
    std::map<uint32_t, int32_t> results;     // by line number; otherwise the context is kept
    std::function<void(Container&)> during;  // run inside the callback
    std::vector<Seen> lines;
};

// Catches every logged entry.
using LogCapture = TestSupport::LogRecorder;

// ---- The fixture: one test body for both encodings ----

template <typename FieldT>
class DatafileTest : public ::testing::Test {
protected:
    using RecordT = Record<FieldT>;
    using File = TestFile<RecordT>;
    using Container = RecordTContainer<RecordT>;

    DatafileTest() : m_callback(&Receiver<RecordT>::OnRecord, &m_receiver)
    {
        m_path = TestSupport::TestFile("datafile");
    }
    ~DatafileTest() override { std::remove(m_path.c_str()); }

    void Write(const std::string& content)
    {
        // Binary mode puts "\r" and "\n" on disk as given, which the byte positions and carriage
        // return tests rely on. The stream closes on return, so the content is complete before a
        // file is opened over it.
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << content;
    }

    // A file over the content with the definitions of codes under contexts.
    std::unique_ptr<File> Open(const std::string& content, const std::vector<std::pair<std::string, int32_t>>& codes,
                               bool lazy = true)
    {
        // The content has to be on disk before the file object is made, because its constructor
        // raises error 15 when the file is missing.
        Write(content);
        auto file = std::make_unique<File>(m_path, &m_callback, lazy);
        for (const auto& code : codes) {
            file->AddRecordDefinition(Definition<FieldT>("R" + code.first, Layout(code.first)), code.second);
        }
        return file;
    }

    std::string L(const std::string& code, const std::string& text, const std::string& number = "")
    {
        return Line<FieldT>(code, text, number);
    }

    std::vector<uint32_t> SeenLines() const
    {
        std::vector<uint32_t> lines;
        for (const auto& seen : m_receiver.lines) {
            lines.push_back(seen.line);
        }
        return lines;
    }

    std::string m_path;
    // Declared before the callback, which keeps its address: the receiver is built first and
    // destroyed last.
    Receiver<RecordT> m_receiver;
    Callback<int32_t, Receiver<RecordT>, Container> m_callback;
};

using FieldKinds = ::testing::Types<FixedField, DelimitedField>;
TYPED_TEST_SUITE(DatafileTest, FieldKinds);

TYPED_TEST(DatafileTest, NumbersNonEmptyLinesAndSubscriptsThem)
{
    for (const bool lazy : {true, false}) {
        this->m_receiver.lines.clear();
        auto file = this->Open(this->L("10", "A") + "\n\n" + this->L("10", "B") + "\n", {{"10", 0}}, lazy);
        file->Parse(false);
        EXPECT_EQ(this->SeenLines(), (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ((*(*file)[2]())["Text"].Value(true), "B");
        EXPECT_EQ((*file)[2].Line(), 2u);
        EXPECT_EQ((*file)[1].Key(), "10");
        ExpectError([&] { (*file)[3]; }, 10, "Internal Error: {Subscript out of range: 3 (test.dat)}");
        ExpectError([&] { (*file)[0]; }, 10, "Internal Error: {Subscript out of range: 0 (test.dat)}");
        EXPECT_EQ(file->CurrentLine(), this->L("10", "B"));
        EXPECT_EQ(file->postParses, 1);
        EXPECT_EQ(file->CheckAllLoaded(), 0u);
    }
}

TYPED_TEST(DatafileTest, RecognisesByLongestKeyAndContextWithFallBackToContextZero)
{
    struct Case {
        const char* name;
        int32_t context;
        std::string line;
        std::string key;  // empty: not recognised
    };
    // Keys 1, 10 and 99 are defined under context 0 and key 50 under context 5. A line starting
    // with "10" fits both 1 and 10 and must be found as 10, while one starting with "12" fits only
    // 1. Context 5 falls back to context 0 for "10", but context 7, which has no definitions at
    // all, does not.
    const Case cases[] = {
        {"longest key first", 0, this->L("10", "x"), "10"},
        {"shorter key after", 0, "12" + this->L("", "x"), "1"},
        {"context's own", 5, this->L("50", "x"), "50"},
        {"context 0 through the fall-back", 5, this->L("10", "x"), "10"},
        {"not under context 0", 0, this->L("50", "x"), ""},
        {"context without definitions", 7, this->L("10", "x"), ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        this->m_receiver.lines.clear();
        // A first line of code 99 puts the case's context in force.
        this->m_receiver.results = {{1, c.context}};
        auto file = this->Open(this->L("99", "ctx") + "\n" + c.line + "\n",
                               {{"1", 0}, {"10", 0}, {"99", 0}, {"50", 5}});
        file->Parse(false);
        ASSERT_GE(this->m_receiver.lines.size(), 1u) << c.name;
        if (c.key.empty()) {
            // Only the line that set the context reached the receiver. The unrecognised one is
            // logged as a warning and the parse goes on without an error.
            EXPECT_EQ(this->m_receiver.lines.size(), 1u) << c.name;
            ASSERT_EQ(log.entries.size(), 1u) << c.name;
            EXPECT_EQ(log.entries[0].code, 2u) << c.name;
        } else {
            ASSERT_EQ(this->m_receiver.lines.size(), 2u) << c.name;
            EXPECT_EQ(this->m_receiver.lines[1].key, c.key) << c.name;
            EXPECT_EQ(this->m_receiver.lines[1].context, c.context) << c.name;
            EXPECT_TRUE(log.entries.empty()) << c.name;
        }
    }
}

TEST(DatafileKeys, QuotedDelimitedKeyAndLeadingSpaceInFixedWidth)
{
    LogCapture log;
    Receiver<Record<DelimitedField>> receiver;
    Callback<int32_t, Receiver<Record<DelimitedField>>, RecordTContainer<Record<DelimitedField>>> callback(
        &Receiver<Record<DelimitedField>>::OnRecord, &receiver);
    const std::string pattern = TestSupport::TestFile("keys");
    std::ofstream(pattern, std::ios::binary) << "\"10\",\"quoted\"\n";
    TestFile<Record<DelimitedField>> csv(pattern, &callback, true);
    csv.AddRecordDefinition(Definition<DelimitedField>("R10", Layout("10")), 0);
    csv.Parse(false);
    ASSERT_EQ(receiver.lines.size(), 1u);
    EXPECT_EQ(receiver.lines[0].text, "quoted");

    Receiver<Record<FixedField>> fixedReceiver;
    Callback<int32_t, Receiver<Record<FixedField>>, RecordTContainer<Record<FixedField>>> fixedCallback(
        &Receiver<Record<FixedField>>::OnRecord, &fixedReceiver);
    std::ofstream(pattern, std::ios::binary | std::ios::trunc) << " 10abcd\n";
    TestFile<Record<FixedField>> fixed(pattern, &fixedCallback, true);
    fixed.AddRecordDefinition(Definition<FixedField>("R10", Layout("10")), 0);
    fixed.Parse(false);
    EXPECT_TRUE(fixedReceiver.lines.empty());
    // The recorder has been listening since the start of the test, so a single entry also proves
    // that the quoted key "10" was recognised without a warning. In fixed width the leading space
    // counts as part of the key, and the line is unknown.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].text, "Unknown Record at line: {1}; Data: { 10abcd}");
    std::remove(pattern.c_str());
}

TYPED_TEST(DatafileTest, CarriageReturnOnlyLineIsNumbered)
{
    {
        LogCapture log;
        auto file = this->Open(this->L("10", "A") + "\n\r\n" + this->L("10", "B") + "\n", {{"10", 0}});
        file->Parse(false);
        EXPECT_EQ(this->SeenLines(), (std::vector<uint32_t>{1, 3}));
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].severity, 1u);
        EXPECT_EQ(log.entries[0].text, "Unknown Record at line: {2}; Data: {\r}");
    }
    // A definition of empty key takes every line: the CR-only line is a record of empty fields.
    this->m_receiver.lines.clear();
    auto file = this->Open("\r\n", {{"", 0}});
    file->Parse(false);
    ASSERT_EQ(this->m_receiver.lines.size(), 1u);
    EXPECT_EQ(this->m_receiver.lines[0].key, "");
    EXPECT_EQ((*(*file)[1]())["Key"].Value(true), "");
    EXPECT_EQ((*(*file)[1]())["Text"].Value(true), "");
}

TYPED_TEST(DatafileTest, NegativeResultConsumesTheRecordAndSetsTheContext)
{
    this->m_receiver.results = {{2, -5}};
    auto file = this->Open(this->L("10", "A") + "\n" + this->L("21", "M") + "\n" + this->L("50", "C") + "\n",
                           {{"10", 0}, {"21", 0}, {"50", 5}});
    file->Parse(false);
    EXPECT_EQ(this->SeenLines(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(this->m_receiver.lines[2].context, 5);
    EXPECT_EQ(file->Context(), 5);
    EXPECT_EQ(file->Discarded(), 1u);
    // A consumed record is no error here: it is counted in the result, while subscripting its line
    // raises one.
    EXPECT_EQ(file->CheckAllLoaded(), 1u);
    ExpectError([&] { (*file)[2]; }, 10, "Internal Error: {Subscript refers to discarded record: 2 (test.dat)}");
    EXPECT_EQ((*(*file)[3]())["Text"].Value(true), "C");
}

TYPED_TEST(DatafileTest, DiscardedRowsAndUnknownLinesLeaveSlotsAsSpecified)
{
    LogCapture log;
    const std::string content =
        this->L("10", "A") + "\n" + this->L("77", "?") + "\n" + this->L("21", "M") + "\n" + this->L("10", "B") + "\n";
    // The consumed record puts context 1 in force, which also recognises "10".
    this->m_receiver.results = {{3, -1}};
    const std::vector<std::pair<std::string, int32_t>> codes = {{"10", 0}, {"21", 0}, {"10", 1}};
    auto kept = this->Open(content, codes);
    kept->Parse(false);
    ExpectError([&] { (*kept)[2]; }, 10, "Internal Error: {Subscript refers to discarded record: 2 (test.dat)}");
    ExpectError([&] { kept->CheckAllLoaded(); }, 10,
                "Internal Error: {Not all records have been loaded and lazyLoad is false}");
    EXPECT_EQ((*(*kept)[4]())["Text"].Value(true), "B");

    // With discardRows only the consumed record leaves a slot.
    for (const bool lazy : {true, false}) {
        this->m_receiver.lines.clear();
        auto dropped = this->Open(content, codes, lazy);
        dropped->Parse(true);
        EXPECT_EQ(this->SeenLines(), (std::vector<uint32_t>{1, 3, 4}));
        EXPECT_EQ(this->m_receiver.lines[2].text, "B");
        ExpectError([&] { (*dropped)[1]; }, 10, "Internal Error: {Subscript refers to discarded record: 1 (test.dat)}");
        ExpectError([&] { (*dropped)[2]; }, 10, "Internal Error: {Subscript out of range: 2 (test.dat)}");
    }
    // One entry for the unknown line in each of the three parses: the one that kept its rows and
    // the two that dropped them.
    EXPECT_EQ(log.entries.size(), 3u);
}

TYPED_TEST(DatafileTest, WarningLimitEndsTheParseWithoutPostParse)
{
    LogCapture log;
    Tolvarin::Common::ResetWarningCount();
    Tolvarin::Common::SetWarningThreshold(0);
    auto file = this->Open(this->L("77", "?") + "\n" + this->L("10", "A") + "\n", {{"10", 0}});
    ExpectError([&] { file->Parse(false); }, 14, "The warning limit of {0} has been exceeded");
    EXPECT_TRUE(this->m_receiver.lines.empty());
    EXPECT_EQ(file->postParses, 0);
    EXPECT_FALSE(file->Parsing());
    Tolvarin::Common::SetWarningThreshold(200);
}

TYPED_TEST(DatafileTest, ContainersParseTheirOwnLineDuringAndAfterTheParse)
{
    for (const bool lazy : {true, false}) {
        this->m_receiver.lines.clear();
        std::string earlier;
        this->m_receiver.during = [&](typename TestFixture::Container& container) {
            if (container.Line() == 3) {
                earlier = (*container.File()[1]())["Text"].Value(true);
            }
        };
        auto file = this->Open(this->L("10", "one") + "\n" + this->L("10", "two") + "\n" + this->L("10", "thr") +
                                   "\n" + this->L("10", "fou"),
                               {{"10", 0}}, lazy);
        this->m_receiver.parse = false;
        file->Parse(false);
        EXPECT_EQ(earlier, "one");
        EXPECT_EQ(this->SeenLines(), (std::vector<uint32_t>{1, 2, 3, 4}));
        // After the parse every line still gives its own values, a file loaded in full included.
        const char* texts[] = {"one", "two", "thr", "fou"};
        // Reading from the last line back to the first shows that no line depends on the one read
        // before it. The unsigned counter stops at 0 and never goes below it.
        for (uint32_t line = 4; line >= 1; --line) {
            EXPECT_EQ((*(*file)[line]())["Text"].Value(true), texts[line - 1]) << "lazy " << lazy;
        }
        // The record is kept: a second call returns the same one.
        EXPECT_EQ((*file)[2](), (*file)[2]());
        EXPECT_EQ((*file)[2].Position(), lazy ? this->L("10", "one").size() + 1 : 0u);
    }
}

TYPED_TEST(DatafileTest, ContainerHandedToTheCallbackEndsWithIt)
{
    typename TestFixture::Container* kept = nullptr;
    // Keeps only the address. A receiver that needs a record after its callback has returned must
    // ask the file for it by line number, as the container it was handed gives an error from then
    // on.
    this->m_receiver.during = [&](typename TestFixture::Container& container) { kept = &container; };
    auto file = this->Open(this->L("10", "A") + "\n", {{"10", 0}});
    file->Parse(false);
    ExpectError([&] { (*kept)(); }, 10, "Internal Error: {Attempt to access uninitialised RecordContainer}");
}

TYPED_TEST(DatafileTest, OnDemandReReadOfAChangedLineRaises)
{
    const std::string content = this->L("10", "A", "1") + "\n" + this->L("10", "B", "22") + "\n" + this->L("10", "C", "3");
    struct Change {
        const char* name;
        std::string content;
        uint32_t line;
    };
    const Change changes[] = {
        {"file shrunk", this->L("10", "A", "1") + "\n", 2},
        {"line longer", this->L("10", "A", "1") + "\n" + this->L("10", "B", "222") + "\n" + this->L("10", "C", "3"), 2},
        {"line feed gone", this->L("10", "A", "1") + "\n" + this->L("10", "B", "22") + " " + this->L("10", "C", "3"), 2},
        {"last line grown", content + "\n" + this->L("10", "D"), 3},
        {"key changed", this->L("10", "A", "1") + "\n" + this->L("11", "B", "22") + "\n" + this->L("10", "C", "3"), 2},
    };
    for (const Change& change : changes) {
        auto file = this->Open(content, {{"10", 0}});
        // If the receiver read the values, the records would be parsed before the file is
        // rewritten, and the subscript below need not go back to the disk.
        this->m_receiver.parse = false;
        file->Parse(false);
        this->Write(change.content);
        ExpectError([&] { (*file)[change.line](); }, 10,
                    "Internal Error: {Line changed on disk since the file was read: " + std::to_string(change.line) +
                        " (test.dat)}");
    }
    // Unchanged lines still read; a file loaded in full never reads the disk again.
    auto lazy = this->Open(content, {{"10", 0}});
    auto full = this->Open(content, {{"10", 0}}, false);
    lazy->Parse(false);
    full->Parse(false);
    this->Write(this->L("10", "A", "1") + "\n");
    EXPECT_EQ((*(*lazy)[1]())["Number"].AsLong(true), 1);
    EXPECT_EQ((*(*full)[3]())["Number"].AsLong(true), 3);
    EXPECT_EQ((*(*full)[2]())["Text"].Value(true), "B");
}

TYPED_TEST(DatafileTest, RecordsParsedDuringTheLoadGainFieldsAddedAfterIt)
{
    for (const bool lazy : {true, false}) {
        const std::vector<FieldShape> shapes = {{"Key", "60", 2}, {"Text", "", 4}, {"Number", "", 6},
                                              {"Extra0", "", 6}, {"Extra1", "", 6}};
        const std::string line = Encoding<TypeParam>::Line(shapes, {"60", "ra", "1", "2", "3"});
        this->Write(line + "\n" + line + "\n");
        typename TestFixture::File file(this->m_path, &this->m_callback, lazy);
        file.AddRecordDefinition(Definition<TypeParam>("RiskArray", Layout("60")), 0);
        // Each line holds five values, but the definition has three fields while the lines are
        // read. Extra0 and Extra1 are added after the last line, and records already parsed by
        // then must still give 3 for Extra1.
        file.growBy = 2;
        // The first line is asked for during the load (as the pending records of a file are).
        this->m_receiver.during = [](typename TestFixture::Container& container) {
            if (container.Line() == 2) {
                container.File()[1]();
            }
        };
        file.Parse(false);
        for (uint32_t n = 1; n <= 2; ++n) {
            const auto* record = file[n]();
            ASSERT_EQ(record->FieldCount(), 5u);
            EXPECT_EQ((*record)["Extra1"].AsLong(true), 3) << "lazy " << lazy;
        }
    }
}

TEST(DatafileFixedWidth, CrlfLinesKeepNoCarriageReturnInValues)
{
    Receiver<Record<FixedField>> receiver;
    Callback<int32_t, Receiver<Record<FixedField>>, RecordTContainer<Record<FixedField>>> callback(
        &Receiver<Record<FixedField>>::OnRecord, &receiver);
    const std::string pattern = TestSupport::TestFile("crlf");
    // Trailing spaces trimmed by the writer: the last value runs into the CR.
    std::ofstream(pattern, std::ios::binary) << "50abcd20240315\r\n50ab  2024\r\n50a\r\n";
    for (const bool lazy : {true, false}) {
        receiver.lines.clear();
        TestFile<Record<FixedField>> file(pattern, &callback, lazy);
        file.AddRecordDefinition(Definition<FixedField>("ContractExpiry", {{"Key", "50", 2}, {"Text", "", 4}, {"Date", "", 8}}), 0);
        file.Parse(false);
        ASSERT_EQ(receiver.lines.size(), 3u);
        EXPECT_EQ((*file[1]())["Date"].Value(true), "20240315");
        EXPECT_EQ((*file[2]())["Date"].Value(true), "2024");
        EXPECT_EQ((*file[3]())["Text"].Value(true), "a");
        EXPECT_EQ((*file[3]())["Date"].Value(true), "");
        // The line itself keeps its carriage return.
        EXPECT_EQ(file.CurrentLine(), "50a\r");
    }
    std::remove(pattern.c_str());
}

TYPED_TEST(DatafileTest, CountLinesCountsLineFeedsPlusOneOnlyWhenOnDemand)
{
    struct Case {
        std::string content;
        uint32_t count;
        size_t records;
    };
    const Case cases[] = {
        {this->L("10", "A") + "\n" + this->L("10", "B") + "\n", 3, 2},
        {this->L("10", "A") + "\n" + this->L("10", "B"), 2, 2},
        {"", 1, 0},
        {"\n\n\n", 4, 0},
    };
    for (const Case& c : cases) {
        this->m_receiver.lines.clear();
        auto file = this->Open(c.content, {{"10", 0}});
        // The count is an upper bound for the records, not their number: it includes empty lines
        // and the empty rest after a final line feed. Three line feeds alone count as 4 lines but
        // hold no record.
        file->CountLines();
        EXPECT_EQ(file->LineCount(), c.count);
        file->Parse(false);
        EXPECT_EQ(this->m_receiver.lines.size(), c.records);
        auto full = this->Open(c.content, {{"10", 0}}, false);
        full->CountLines();
        EXPECT_EQ(full->LineCount(), 0u);
    }
}

TYPED_TEST(DatafileTest, MissingFileAndMissingDefinitions)
{
    const std::string missing = this->m_path + ".missing";
    ExpectError([&] { typename TestFixture::File file(missing, &this->m_callback, true); }, 15,
                "Failed to open file: {" + missing + "}");

    // With mustExist false a missing file is accepted and stays closed. Parse still asks for
    // definitions first; once there is one, CountLines and Parse return without an error, a
    // callback or a call of PostParse.
    typename TestFixture::File optional(missing, &this->m_callback, true, false);
    EXPECT_FALSE(optional.IsOpen());
    ExpectError([&] { optional.Parse(false); }, 10, "Internal Error: {No record definitions}");
    optional.AddRecordDefinition(Definition<TypeParam>("R10", Layout("10")), 0);
    optional.CountLines();
    optional.Parse(false);
    EXPECT_EQ(optional.postParses, 0);
    EXPECT_TRUE(this->m_receiver.lines.empty());
}

TYPED_TEST(DatafileTest, NullReceiverEndsTheParse)
{
    using ReceiverT = Receiver<typename TestFixture::RecordT>;
    Callback<int32_t, ReceiverT, typename TestFixture::Container> callback(&ReceiverT::OnRecord, nullptr);
    this->Write(this->L("10", "A") + "\n");
    typename TestFixture::File file(this->m_path, &callback, true);
    file.AddRecordDefinition(Definition<TypeParam>("R10", Layout("10")), 0);
    // The error comes from the callback at the first recognised line and passes out through Parse,
    // so PostParse is not reached.
    ExpectError([&] { file.Parse(false); }, 10, "Internal Error: {Attempt to callback with null receiver}");
    EXPECT_EQ(file.postParses, 0);
}

// Lines of an unread key reach no callback and leave the context as it is, yet are indexed and
// read like the others; the last recognised line counts them.
TYPED_TEST(DatafileTest, UnreadKeyIsIndexedWithoutCallback)
{
    for (const bool lazy : {true, false}) {
        this->m_receiver.lines.clear();
        this->m_receiver.results = {{1, 7}};
        auto file = this->Open(this->L("10", "A") + "\n" + this->L("60", "B") + "\n" + this->L("60", "BB") + "\n" +
                                   this->L("60", "BBB") + "\n" + this->L("10", "C") + "\n" + this->L("60", "D") + "\n" +
                                   this->L("99", "E") + "\n",
                               {{"10", 7}, {"60", 7}, {"10", 0}, {"60", 0}}, lazy);
        file->SetUnread("60");
        file->Parse(false);
        EXPECT_EQ(this->SeenLines(), (std::vector<uint32_t>{1, 5})) << "lazy " << lazy;
        EXPECT_EQ(this->m_receiver.lines[1].context, 7) << "lazy " << lazy;  // kept across lines 2 to 4
        const char* texts[] = {"B", "BB", "BBB"};
        for (uint32_t line = 2; line <= 4; ++line) {
            EXPECT_EQ((*(*file)[line]())["Text"].Value(true), texts[line - 2]) << "lazy " << lazy;
        }
        EXPECT_EQ((*(*file)[6]())["Text"].Value(true), "D") << "lazy " << lazy;
        EXPECT_EQ(file->LastRecognisedLine(), 6u) << "lazy " << lazy;
    }
}

// Delimited fields only: fixed-width fields have no quotes.
class DelimitedDatafileTest : public DatafileTest<DelimitedField> {};

TEST_F(DelimitedDatafileTest, UnclosedQuoteInAParsedRecordEndsTheParse)
{
    auto file = Open("10,\"open,1\n10,B\n", {{"10", 0}});
    ExpectError([&] { file->Parse(false); }, 12, "Badly formed/empty field: {10,\"open,1}");
    EXPECT_EQ(m_receiver.lines.size(), 0u);
    EXPECT_EQ(file->postParses, 0);
}

// Loaded in full, an unread line is still parsed as it is read: a badly formed one ends the parse.
TEST_F(DelimitedDatafileTest, BadlyFormedUnreadLineEndsAFullParse)
{
    auto file = Open("10,A\n60,\"open,1\n10,B\n", {{"10", 0}, {"60", 0}}, false);
    file->SetUnread("60");
    ExpectError([&] { file->Parse(false); }, 12, "Badly formed/empty field: {60,\"open,1}");
    EXPECT_EQ(m_receiver.lines.size(), 1u);
    auto lazy = Open("10,A\n60,\"open,1\n10,B\n", {{"10", 0}, {"60", 0}});
    lazy->SetUnread("60");
    lazy->Parse(false);
    EXPECT_EQ(m_receiver.lines.size(), 3u);
}

} // namespace
