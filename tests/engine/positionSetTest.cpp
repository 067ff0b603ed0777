// Position sets filled by the host: ids, errors 28 and 29, the set id on log entries, positions
// added by call, position mapping, account types and the detail document.

#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "engine/positionSet.h"
#include "positionTestSupport.h"

using EngineTest::LogEntry;
using EngineTest::LogRecorder;
using PositionTest::Describe;
using PositionTest::Parameters;
using PositionTest::TheEngine;

namespace {

// Set ids and error codes share one unsigned return value, so ids start at the top of the range:
// 4294967295, printed as -1 where the log shows ids signed. A test that expects this value needs
// an engine in which no set has been opened yet, and the next ids are FirstId - 1 (-2), FirstId -
// 2 (-3) and so on.
constexpr uint32_t FirstId = 4294967295u;

// Opens a set with neither callback. A failed open returns its error code in place of the id, so
// callers compare the result with an expected id where success matters.
uint32_t OpenPlainSet(bool mapPositions = true)
{
    return ZEQ_OpenPositionSetPtr(nullptr, nullptr, false, mapPositions);
}

// Fixes the exchange to "EXA". The default regime and customer type are empty, an incomplete pair,
// so a position added without them leaves the account's types unset.
uint32_t Add(uint32_t setId, const char* account, const char* contract, const char* type, const char* expiry,
             int32_t strike, double lots, const char* regime = "", const char* customerType = "")
{
    return ZEQ_AddPositionToSet(setId, account, "EXA", contract, type, expiry, strike, lots, regime, customerType);
}

// Every XML fragment a detail callback receives, with the set ids that came with them.
class DetailRecorder : public ZEQ_ResultsDetailCallbackBase {
public:
    // Joins the fragments in arrival order, so that tests can compare document text without
    // depending on where it is cut into calls. One id is kept per call, which makes the size of
    // setIds the number of calls made.
    int32_t Invoke(uint32_t setId, const char* xml) override
    {
        text += xml;
        setIds.push_back(setId);
        return 0;
    }
    std::string text;
    std::vector<uint32_t> setIds;
};

// A plain function callback has no object to keep its text in, so the text collects here. It lives
// as long as the process and is not cleared by an open or close: a test that relies on its content
// must clear it first.
std::string g_detailText;

int32_t RecordDetail(uint32_t, const char* xml)
{
    g_detailText += xml;
    return 0;
}

// Ends just before the generation date, which changes from run to run. Tests compare this part
// with the start of the document and DocumentScenarios with its end, and leave the date between
// them unchecked.
const char* const DocumentHeader =
    "<Results><BusinessDate><Raw><![CDATA[20100104]]></Raw><Display><![CDATA[04 Jan 2010]]></Display>"
    "</BusinessDate><Generated><Date><Raw><![CDATA[";
const char* const DocumentScenarios =
    "</Generated><Scenarios total=\"2\"><Scenario id=\"1\"><![CDATA[Up]]></Scenario>"
    "<Scenario id=\"2\"><![CDATA[Down]]></Scenario></Scenarios>";

} // namespace

TEST(PositionSet, IdsCountDownFromTheTopAndAreNeverReused)
{
    EXPECT_EQ(OpenPlainSet(), FirstId);
    EXPECT_EQ(OpenPlainSet(), FirstId - 1);
    EXPECT_EQ(ZEQ_ClosePositionSet(FirstId), 0u);
    // Closing the first set doesn't free its number: the third open gets FirstId - 2, so a stale
    // id can't come to mean another set.
    EXPECT_EQ(OpenPlainSet(), FirstId - 2);
}

TEST(PositionSet, UnknownAndClosedIdsAnswer28And29WithTheSignedId)
{
    LogRecorder log;
    // Before any set is opened every id is unknown.
    EXPECT_EQ(ZEQ_ClosePositionSet(FirstId), 28u);
    ASSERT_EQ(OpenPlainSet(), FirstId);
    ASSERT_EQ(OpenPlainSet(), FirstId - 1);
    ASSERT_EQ(OpenPlainSet(), FirstId - 2);
    ASSERT_EQ(ZEQ_ClosePositionSet(FirstId), 0u);

    struct Case {
        uint32_t setId;
        uint32_t result;
        std::string text;
    };
    // Three sets have been opened, so FirstId - 2 is the lowest id given out and FirstId - 3,
    // shown as -4, is the nearest unknown one. The small values matter because a failed open
    // returns such a number: a host that passes it on as an id gets 28.
    const Case cases[] = {
        {FirstId, 29, "Invalid Position Set Id: {-1}; the position set to which it refers has been closed"},
        {FirstId - 3, 28, "Unknown Position Set Id: {-4}; no position set with that Id has been opened"},
        {0, 28, "Unknown Position Set Id: {0}; no position set with that Id has been opened"},
        {22, 28, "Unknown Position Set Id: {22}; no position set with that Id has been opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setId);
        // Drops the entries of the case before, and the 28 logged before the first open, so that
        // exactly three errors remain: one for each of the three calls below.
        log.entries.clear();
        EXPECT_EQ(ZEQ_ClosePositionSet(c.setId), c.result);
        EXPECT_EQ(ZEQ_AddPositionToSet(c.setId, "A", "EXA", "FUT", "F", "20100301", 0, 1, "", ""), c.result);
        EXPECT_EQ(ZEQ_CalculateMarginsForSet(c.setId, false, false), c.result);
        const std::vector<LogEntry> errors = log.With(2, c.result);
        ASSERT_EQ(errors.size(), 3u);
        for (const LogEntry& error : errors) {
            EXPECT_EQ(error.text, c.text);
        }
    }
}

TEST(PositionSet, LogEntriesOfASetOperationCarryItsIdAndOthersNone)
{
    LogRecorder log;
    const uint32_t setId = OpenPlainSet();
    ASSERT_EQ(setId, FirstId);
    ASSERT_EQ(Add(setId, "ACC1", "FUT", "F", "20100301", 0, 1), 0u);
    ASSERT_EQ(ZEQ_ClosePositionSet(setId), 0u);
    // Calls on the closed set: the note and the error entry both carry the id.
    EXPECT_EQ(Add(setId, "ACC1", "FUT", "F", "20100301", 0, 1), 29u);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(setId, false, false), 29u);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);

    // The successful close adds no entry, so the second "Adding" note comes from the call on the
    // closed set. The final count belongs to no set and has id 0, although a failed set call came
    // just before it: the id must be dropped after a failure too.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Opening Position Set: -1", FirstId},
        {"Adding Position to Set: -1", FirstId},
        {"Adding Position to Set: -1", FirstId},
        {"Invalid Position Set Id: {-1}; the position set to which it refers has been closed", FirstId},
        {"Calculating Margin for Position Set: -1", FirstId},
        {"Invalid Position Set Id: {-1}; the position set to which it refers has been closed", FirstId},
        {"Current position count: 0", 0},
    };
    ASSERT_EQ(log.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.entries[i].text, expected[i].first) << i;
        EXPECT_EQ(log.entries[i].setId, expected[i].second) << i;
    }
}

TEST(PositionSet, MarginRunOfASetCarriesTheSetIdAndAnswers20Then21)
{
    LogRecorder log;
    const uint32_t setId = OpenPlainSet();
    // The same empty set answers 20 while no parameters are loaded and 21 once they are, so it
    // stays usable across the failed run and the parameter load.
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(setId, false, false), 20u);
    ASSERT_EQ(log.With(2, 20).size(), 1u);
    EXPECT_EQ(log.With(2, 20)[0].setId, setId);

    ASSERT_EQ(ZEQ_LoadParameters(Parameters().c_str(), true), 0u);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(setId, false, false), 21u);
    ASSERT_EQ(log.With(2, 21).size(), 1u);
    EXPECT_EQ(log.With(2, 21)[0].setId, setId);
}

TEST(PositionSet, PositionsAddedByCallAreTrimmedNumberedAndNeverWarnedAbout)
{
    const uint32_t setId = OpenPlainSet();
    // Counted warnings (an unknown record) do not turn an added position into result 1.
    ASSERT_EQ(ZEQ_LoadPositions(PositionTest::Fixture("positions.csv").c_str(), false, false, false), 1u);
    // Spaces around each text field are removed, while strike and lots arrive as numbers and keep
    // their values: -2.5 stays fractional.
    EXPECT_EQ(ZEQ_AddPositionToSet(setId, " ACC1 ", " EXA", "FUT ", " F ", " 20100301 ", 7, -2.5, " REG ", " H "),
              0u);
    EXPECT_EQ(ZEQ_AddPositionToSet(setId, "ACC1", "", "", "", "", 0, 0.0, "", ""), 0u);
    EXPECT_EQ(Describe(TheEngine().OpenSet(setId)),
              (std::vector<std::string>{"|ACC1|1|-|ACC1,EXA,FUT,F,20100301,7,-2.5,REG,H", "|ACC1|2|-|ACC1,,,,,0,0,,"}));
}

TEST(PositionSet, MappedSeriesAreSplitWithLotsRoundedToFourDecimals)
{
    ASSERT_EQ(ZEQ_LoadParameters(Parameters().c_str(), true), 0u);
    const uint32_t mapped = OpenPlainSet(true);
    const uint32_t unmapped = OpenPlainSet(false);
    for (const uint32_t setId : {mapped, unmapped}) {
        ASSERT_EQ(Add(setId, "ACC1", "FUT", "F", "20100301", 0, 3, "REG", "H"), 0u);
        ASSERT_EQ(Add(setId, "ACC2", "OPT", "C", "20100301", 100, 1), 0u);
        ASSERT_EQ(Add(setId, "ACC2", "OPT", "C", "20100301", 110, 1), 0u);
        ASSERT_EQ(Add(setId, "ACC2", "OPT", "C", "20100301", 105, 1), 0u);
    }
    EXPECT_EQ(Describe(TheEngine().OpenSet(mapped)), (std::vector<std::string>{
                                                          "|ACC1|1|S|ACC1,EXA,FUT,F,20100601,0,1.5,REG,H",
                                                          "|ACC1|1|S|ACC1,EXA,FUT,F,20100901,0,0.75,REG,H",
                                                          "|ACC2|2|S|ACC2,EXA,FUT,F,20100301,0,1.2346,,",
                                                          // -0.00004 rounds to zero, never "-0".
                                                          "|ACC2|3|S|ACC2,EXA,FUT,F,20100301,0,0,,",
                                                          "|ACC2|4|-|ACC2,EXA,OPT,C,20100301,105,1,,",
                                                      }));
    EXPECT_EQ(Describe(TheEngine().OpenSet(unmapped)), (std::vector<std::string>{
                                                            "|ACC1|1|-|ACC1,EXA,FUT,F,20100301,0,3,REG,H",
                                                            "|ACC2|2|-|ACC2,EXA,OPT,C,20100301,100,1,,",
                                                            "|ACC2|3|-|ACC2,EXA,OPT,C,20100301,110,1,,",
                                                            "|ACC2|4|-|ACC2,EXA,OPT,C,20100301,105,1,,",
                                                        }));
}

TEST(PositionSet, FirstCompleteRegimeAndCustomerTypeFixTheAccountsPair)
{
    const uint32_t setId = OpenPlainSet();
    // The two halves arrive on separate positions and aren't joined: after both, the account still
    // has no types. Only a position that carries both values sets the pair.
    ASSERT_EQ(Add(setId, "ACC1", "FUT", "F", "20100601", 0, 1, "REG", ""), 0u);
    ASSERT_EQ(Add(setId, "ACC1", "FUT", "F", "20100601", 0, 1, "", "H"), 0u);
    ASSERT_EQ(Add(setId, "ACC2", "FUT", "F", "20100601", 0, 1), 0u);
    EXPECT_TRUE(TheEngine().OpenSet(setId)->AccountTypes().empty());
    ASSERT_EQ(Add(setId, "ACC1", "FUT", "F", "20100601", 0, 1, "REG", "H"), 0u);
    // A later complete pair is accepted with its position but doesn't replace REG and H.
    ASSERT_EQ(Add(setId, "ACC1", "FUT", "F", "20100601", 0, 1, "OTH", "S"), 0u);
    const auto& types = TheEngine().OpenSet(setId)->AccountTypes();
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types.at("ACC1"), std::make_pair(std::string("REG"), std::string("H")));
}

TEST(PositionSet, DetailSetSendsTheDocumentHeaderOnOpenAndItsClosingTagOnClose)
{
    ASSERT_EQ(ZEQ_LoadParameters(Parameters().c_str(), true), 0u);
    DetailRecorder detail;
    const uint32_t setId = ZEQ_OpenPositionSet(nullptr, &detail, false, true);
    ASSERT_EQ(setId, FirstId);
    // rfind with position 0 can match only at the start, so this tests that the text begins with
    // the header.
    EXPECT_EQ(detail.text.rfind(DocumentHeader, 0), 0u) << detail.text;
    const size_t scenarios = detail.text.find(DocumentScenarios);
    ASSERT_NE(scenarios, std::string::npos) << detail.text;
    // The scenarios end what the open sends. The root element stays open until the close sends its
    // tag.
    EXPECT_EQ(scenarios + std::string(DocumentScenarios).size(), detail.text.size());

    ASSERT_EQ(ZEQ_ClosePositionSet(setId), 0u);
    // "</Results>" is 10 characters long. The checks above have already shown the text to be
    // longer, so the subtraction can't wrap.
    EXPECT_EQ(detail.text.substr(detail.text.size() - 10), "</Results>");
    // The id also holds for the fragments sent during the open, before the host has received it as
    // the return value.
    for (const uint32_t id : detail.setIds) {
        EXPECT_EQ(id, setId);
    }
    // Once closed, no detail callback is current.
    const size_t sent = detail.setIds.size();
    EXPECT_EQ(ZEQ_ClosePositionSet(setId), 29u);
    EXPECT_EQ(detail.setIds.size(), sent);
}

TEST(PositionSet, DetailSetOpenedBeforeAnyScenariosFailsWith10AndTakesNoSlot)
{
    LogRecorder log;
    DetailRecorder detail;
    EXPECT_EQ(ZEQ_OpenPositionSet(nullptr, &detail, false, true), 10u);
    // The header went out up to "Generated", and nothing after it.
    EXPECT_EQ(detail.text.substr(detail.text.size() - 12), "</Generated>");
    ASSERT_EQ(log.With(2, 10).size(), 1u);
    EXPECT_EQ(log.With(2, 10)[0].text, "Internal Error: {Uninitialised number of scenarios}");
    // The entry carries the id the set would have had. The plain open further down still receives
    // that id, because the failed opens didn't use it up.
    EXPECT_EQ(log.With(2, 10)[0].setId, FirstId);

    // The wrappers of a failed open are freed (the sanitizer run checks it), and no slot is taken.
    EXPECT_EQ(ZEQ_OpenPositionSetPtr(nullptr, RecordDetail, false, true), 10u);
    // Taken after the failed opens. The plain set has no detail callback, so an unchanged length
    // shows that the recorder of the failed open isn't called for it.
    const size_t sent = detail.text.size();
    EXPECT_EQ(OpenPlainSet(), FirstId);
    EXPECT_EQ(detail.text.size(), sent);
}

TEST(PositionSet, SetsLeftOpenAreFreedAtUnloadWithoutCallingTheHost)
{
    ASSERT_EQ(ZEQ_LoadParameters(Parameters().c_str(), true), 0u);
    DetailRecorder detail;
    // Two kinds of detail callback are left open: an object the host owns and, below, a plain
    // function the library wraps. The file load adds the internal set as a third one.
    ASSERT_EQ(ZEQ_OpenPositionSet(nullptr, &detail, false, true), FirstId);
    g_detailText.clear();
    ASSERT_EQ(ZEQ_OpenPositionSetPtr(nullptr, RecordDetail, false, true), FirstId - 1);
    ASSERT_EQ(Add(FirstId - 1, "ACC1", "FUT", "F", "20100601", 0, 1), 0u);
    ASSERT_EQ(ZEQ_LoadPositions(PositionTest::Fixture("positions.csv").c_str(), false, true, false), 1u);
    const std::string hostText = detail.text;
    const std::string wrappedText = g_detailText;

    // What the library does when it is unloaded.
    Tolvarin::Common::StopHostCallbacks();
    // Callbacks are stopped before the engine and its sets are destroyed. A normal close would
    // append "</Results>", so unchanged texts show that neither host callback was reached.
    Tolvarin::Common::Single<Tolvarin::Calc::Engine>::Destroy();
    EXPECT_EQ(detail.text, hostText);
    EXPECT_EQ(g_detailText, wrappedText);
}

// Lots that are not a finite number within 1e15 either way are refused with error 30 naming the
// position's line and values, and nothing is filed; the bound itself is accepted.
TEST(PositionSet, LotsThatAreNotFiniteOrOutOfRangeAreRefusedWith30)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN compares false with both bounds, so a plain range comparison wouldn't catch it. The last
    // value is the double 1e15 + 0.25, just past the bound, yet it prints as 1e+15 like the bound
    // itself.
    const struct {
        double lots;
        const char* data;
    } refused[] = {
        {std::numeric_limits<double>::quiet_NaN(), "nan"}, {infinity, "inf"},   {-infinity, "-inf"},
        {1e308, "1e+308"},                                 {-1e16, "-1e+16"},   {1.0000000000000002e15, "1e+15"},
    };
    const uint32_t setId = OpenPlainSet();
    uint32_t line = 0;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.data);
        LogRecorder log;
        EXPECT_EQ(Add(setId, "ACC1", "FUT", "F", "20100601", 0, c.lots), 30u);
        ASSERT_EQ(log.With(2, 30).size(), 1u);
        EXPECT_EQ(log.With(2, 30)[0].text, "Invalid Net Open Lots at line: {" + std::to_string(++line) +
                                               "}; Data: {ACC1,EXA,FUT,F,20100601,0," + c.data + ",,}");
        EXPECT_TRUE(Describe(TheEngine().OpenSet(setId)).empty());
    }
    EXPECT_EQ(Add(setId, "ACC1", "FUT", "F", "20100601", 0, 1e15), 0u);
    EXPECT_EQ(Add(setId, "ACC1", "FUT", "F", "20100601", 0, -1e15), 0u);
    EXPECT_EQ(Describe(TheEngine().OpenSet(setId)).size(), 2u);
}

// A split made by position mapping is checked as well: a composite delta that takes the lots out
// of range refuses the position.
TEST(PositionSet, SplitLotsOutOfRangeAreRefusedWith30)
{
    ASSERT_EQ(ZEQ_LoadParameters(Parameters().c_str(), true), 0u);
    const uint32_t setId = OpenPlainSet(true);
    LogRecorder log;
    // Mapped by 1.23456: 1e15 lots become more than 1e15.
    EXPECT_EQ(Add(setId, "ACC2", "OPT", "C", "20100301", 100, 1e15), 30u);
    ASSERT_EQ(log.With(2, 30).size(), 1u);
    EXPECT_EQ(log.With(2, 30)[0].text, "Invalid Net Open Lots at line: {1}; Data: {ACC2,EXA,FUT,F,20100301,0,1.23456e+15,,}");
    EXPECT_TRUE(Describe(TheEngine().OpenSet(setId)).empty());
}

// The positions of many accounts staged from large files, filed while they are staged: within the
// room reserved for them, past it (the staging then grows and the filing is left to the end), and
// files after a first, under the same output key and another: each account's group holds
// its positions in the order staged, after its earlier ones, and the first regime and customer
// type staged for it.
TEST(PositionSet, PositionsStagedInLargeNumbersAreFiledByAccountInOrder)
{
    using Tolvarin::Positions::Position;
    using Tolvarin::Positions::PositionSet;
    const struct {
        size_t reserved;
        size_t staged;
    } files[] = {{150000, 100000}, {150000, 90000}, {70000, 150000}, {100000, 90000}};
    PositionSet set(1, Tolvarin::Positions::SetCallbacks(), [] { return std::string(); });
    // Lines in staging order for each output key and account. It is carried over from file to
    // file, so every check also covers the positions filed earlier.
    std::map<std::pair<std::string, std::string>, std::vector<uint32_t>> expected;
    uint32_t line = 0;
    for (size_t file = 0; file < std::size(files); ++file) {
        SCOPED_TRACE(file);
        const std::string outputKey = file == 3 ? "other" : "";
        set.ExpectStaged(files[file].reserved);
        for (size_t at = 0; at < files[file].staged; ++at) {
            Position position;
            // 1013 is prime and doesn't divide 7919, so any 1013 consecutive positions name each
            // account once, in scattered order: ACC0, ACC828, ACC643 and so on. Neighbouring
            // positions thus belong to different groups.
            const std::string account = "ACC" + std::to_string((at * 7919) % 1013);
            position.AccountCode = set.Codes().Make(account);
            position.ExchangeCode = set.Codes().Make("EXA");
            // With the customer type always "C", the pair is complete only where a regime is
            // given. The index in its text makes each regime of a file distinct, so the check at
            // the end can tell which position set the types.
            position.Regime = set.Codes().Make(at % 5 == 3 ? "R" + std::to_string(at) : "");
            position.CustomerType = set.Codes().Make("C");
            position.Line = ++line;
            expected[{outputKey, account}].push_back(line);
            set.Stage(std::move(position));
        }
        set.FileStaged(outputKey);
        ASSERT_EQ(set.Positions().size(), expected.size());
        for (const auto& [key, group] : set.Positions()) {
            const std::vector<uint32_t>& lines = expected[key];
            ASSERT_EQ(group.size(), lines.size()) << key.second;
            for (size_t at = 0; at < group.size(); ++at) {
                ASSERT_EQ(group[at].Line, lines[at]) << key.second << " " << at;
                ASSERT_EQ(group[at].AccountCode.Text(), key.second);
            }
        }
    }
    // Each account's first position with a regime (the fourth of every five staged) fixed its types.
    for (const auto& [account, types] : set.AccountTypes()) {
        EXPECT_EQ(types.second, "C");
        size_t first = 0;
        // Finds the first index that names this account and has a regime. For ACC0 index 0 has
        // none and 1013 does (1013 % 5 is 3), giving R1013. As 5 and 1013 share no factor, a match
        // exists below 5065, inside the first file.
        while ("ACC" + std::to_string((first * 7919) % 1013) != account || first % 5 != 3) {
            ++first;
        }
        EXPECT_EQ(types.first, "R" + std::to_string(first)) << account;
    }
    // Types are kept per account and not per output key: the fourth file adds a second group for
    // each account but no further types.
    EXPECT_EQ(set.AccountTypes().size(), 1013u);
}
