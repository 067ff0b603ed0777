// Result files of a margin run: names per output key, opening and closing, the XML frame, and
// which XML reaches which target (a result file's header and closing tag never reach a host's
// detail callback; codes from outside input never break a document).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "common/errorException.h"
#include "common/single.h"
#include "common/xmlOutput.h"
#include "engine/engine.h"
#include "engine/marginRun.h"
#include "engine/positionSet.h"
#include "engine/resultFiles.h"
#include "tests/engine/engineTestSupport.h"
#include "tests/engine/marginRunTestSupport.h"
#include "tests/model/modelTestSupport.h"

namespace {

using EngineTest::ScratchDirectory;
using MarginRunTest::DetailRecorder;
using MarginRunTest::ReadFile;
using MarginRunTest::SamplePath;
using Tolvarin::Calc::ResultFiles;

TEST(ResultFilesTest, NamesPerOutputKey)
{
    struct Case {
        const char* base;
        const char* key;
        const char* csv;
        const char* xml;
    };
    const Case cases[] = {
        {"/out/res", "", "/out/res.csv", "/out/res.xml"},
        {"/out/res", "a", "/out/res_a.csv", "/out/res_a.xml"},
        {"res", "pos", "res_pos.csv", "res_pos.xml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultFiles::CsvName(c.base, c.key), c.csv);
        EXPECT_EQ(ResultFiles::XmlName(c.base, c.key), c.xml);
    }
}

// Each key's files are opened once: the CSV file with its header, the XML file with the header
// that the document factory writes through it; closing ends each document with its root's tag.
TEST(ResultFilesTest, OpenOncePerKeyAndCloseEveryDocument)
{
    ScratchDirectory scratch;
    const std::string base = scratch.Path() + "/res";
    int documents = 0;
    const auto document = [&] {
        ++documents;
        Tolvarin::Common::XmlElement root = Tolvarin::Common::XmlOpen("Results", "", true);
        return root.Name();
    };
    {
        // The header and closing tag go to the file alone; the target found is current again after each.
        std::ofstream outer;
        const Tolvarin::Common::XmlTargetScope target(Tolvarin::Common::XmlTarget{&outer, nullptr, 9});
        ResultFiles files;
        files.Open(base, "a", true, document);
        files.Open(base, "a", true, document);
        files.Open(base, "b", false, document);
        EXPECT_EQ(documents, 1);
        EXPECT_EQ(Tolvarin::Common::g_xmlStream, &outer);
        EXPECT_NE(files.Xml("a"), nullptr);
        EXPECT_NE(files.Csv("b"), nullptr);
        EXPECT_EQ(files.Xml("b"), nullptr);
        files.Close();
        EXPECT_EQ(Tolvarin::Common::g_xmlStream, &outer);
        EXPECT_EQ(Tolvarin::Common::g_xmlSetId, 9u);
        EXPECT_EQ(files.Csv("a"), nullptr);
    }
    const std::string header =
        "Account,CombinedContract,Currency,Scenario,ScanningRisk,StrategySpreadCharge,IntermonthSpreadCharge,"
        "PromptDateCharge,IntercontractCredit,ShortOptionCharge,BaseInitialMargin,ClearingHouseRatio,"
        "ClearingHouseMargin,CustomerRatio,InitialMargin,ExchangeId\n";
    EXPECT_EQ(ReadFile(base + "_a.csv"), header);
    EXPECT_EQ(ReadFile(base + "_b.csv"), header);
    EXPECT_EQ(ReadFile(base + "_a.xml"), "<Results></Results>");
    for (const char* name : {"_a.csv", "_b.csv", "_a.xml"}) {
        std::remove((base + name).c_str());
    }
}

// A CSV file that cannot be created stops the opening with error 15 before any XML file is
// tried; an XML file that cannot be created fails alone and is not kept.
TEST(ResultFilesTest, FilesThatCannotBeCreated)
{
    ScratchDirectory scratch;
    const std::string missing = scratch.Path() + "/missing/res";
    ResultFiles files;
    int documents = 0;
    const auto document = [&] {
        ++documents;
        return std::string("Results");
    };
    Tolvarin::Calc::Testing::ExpectError([&] { files.Open(missing, "", true, document); }, 15,
                                         "Failed to open file: {" + missing + ".csv}");
    EXPECT_EQ(documents, 0);

    files.Close();

    // A directory of the XML file's name: the CSV file opens, the XML file cannot.
    const std::string base = scratch.Path() + "/res";
    scratch.Directory("res.xml");
    ResultFiles other;
    Tolvarin::Calc::Testing::ExpectError([&] { other.Open(base, "", true, document); }, 15,
                                         "Failed to open file: {" + base + ".xml}");
    EXPECT_NE(other.Csv(""), nullptr);
    EXPECT_EQ(other.Xml(""), nullptr);
    EXPECT_EQ(Tolvarin::Common::g_xmlStream, nullptr);
    EXPECT_EQ(documents, 0);
    other.Close();
    EXPECT_EQ(MarginRunTest::Lines(ReadFile(base + ".csv")).size(), 1u);
    std::remove((base + ".csv").c_str());
}

TEST(ResultFilesTest, StreamLookupOfAnUnknownKey)
{
    Tolvarin::Calc::Engine& engine = Tolvarin::Common::Single<Tolvarin::Calc::Engine>::Instance();
    Tolvarin::Positions::PositionSet set(1, Tolvarin::Positions::SetCallbacks(),
                                         Tolvarin::Positions::PositionSet::DocumentFactory());
    const std::unique_ptr<Tolvarin::Calc::MarginRun> run = engine.NewRun(set, Tolvarin::Calc::MarginRun::Options());
    Tolvarin::Calc::Testing::ExpectError([&] { run->GetXmlStream("pos"); }, 10,
                                         "Internal Error: {Unknown Positions File: pos}");
    Tolvarin::Calc::Testing::ExpectError([&] { run->GetCsvStream("pos"); }, 10,
                                         "Internal Error: {Unknown Positions File: pos}");
}

// A host set's detail document stays its own while a run of the internal set writes result files,
// whether that run succeeds or fails before its first account.
TEST(ResultFilesTest, ResultFileFramesNeverReachAHostDetailCallback)
{
    ScratchDirectory scratch;
    ASSERT_EQ(ZEQ_LoadParameters(SamplePath("riskParameters.csv").c_str(), true), 0u);
    ASSERT_EQ(ZEQ_LoadPositions(SamplePath("positions.csv").c_str(), false, true, false), 0u);
    DetailRecorder detail;
    const uint32_t set = ZEQ_OpenPositionSet(nullptr, &detail, false, false);
    const std::string opened = detail.text;
    ASSERT_EQ(opened.rfind("<Results>", 0), 0u);

    const std::string base = scratch.Path() + "/res";
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, false, "", true), 1u);
    const std::string missingDump = scratch.Path() + "/missing/dump.csv";
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, false, missingDump.c_str(), true), 15u);
    EXPECT_EQ(detail.text, opened);

    // The host's document goes on with its own run and ends at the closing of its set.
    EXPECT_EQ(ZEQ_AddPositionToSet(set, "H1", "XEU", "DAX", "F", "20240621", 0, 1, "", ""), 0u);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, false, true), 1u);
    EXPECT_EQ(ZEQ_ClosePositionSet(set), 0u);
    EXPECT_TRUE(MarginRunTest::WellFormed(detail.text));
    EXPECT_EQ(detail.text.find("<Results>", 1), std::string::npos);
    EXPECT_NE(detail.text.find("<Name><![CDATA[H1]]></Name>"), std::string::npos);
    EXPECT_EQ(detail.text.find("ACC1"), std::string::npos);
    std::remove((base + ".csv").c_str());
    std::remove((base + ".xml").c_str());
}

// Loads the sample parameters and a position file of one DAX position of the account, and runs
// it with CSV and XML result files; returns their base name.
std::string RunWithAccount(ScratchDirectory& scratch, const std::string& account)
{
    EXPECT_EQ(ZEQ_LoadParameters(SamplePath("riskParameters.csv").c_str(), true), 0u);
    const std::string positions = scratch.Write("odd.csv", "H,20240315\nP," + account + ",XEU,DAX,F,20240621,0,1,,\n");
    EXPECT_EQ(ZEQ_LoadPositions(positions.c_str(), false, true, false), 0u);
    const std::string base = scratch.Path() + "/res";
    EXPECT_EQ(ZEQ_CalculateMargins(base.c_str(), 1, false, "", true), 0u);
    return base;
}

// An account code with "]]>", "<" and "&" from a position file or from a host keeps the result
// file and the detail document well formed.
TEST(ResultFilesTest, CodesFromOutsideKeepTheXmlWellFormed)
{
    ScratchDirectory scratch;
    const std::string account = "A]]><&B";
    const std::string base = RunWithAccount(scratch, account);
    const std::string xml = ReadFile(base + ".xml");
    EXPECT_TRUE(MarginRunTest::WellFormed(xml));
    EXPECT_NE(xml.find("<Name><![CDATA[A]]]]><![CDATA[><&B]]></Name>"), std::string::npos);
    // The CSV row shows the code as it is.
    EXPECT_NE(ReadFile(base + ".csv").find("\n" + account + ",DAX,EUR,"), std::string::npos);

    DetailRecorder detail;
    const uint32_t set = ZEQ_OpenPositionSet(nullptr, &detail, false, false);
    EXPECT_EQ(ZEQ_AddPositionToSet(set, account.c_str(), "XEU", "DAX", "F", "20240621", 0, 1, "R<\"", "H&"), 0u);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, false, true), 1u);
    EXPECT_EQ(ZEQ_ClosePositionSet(set), 0u);
    EXPECT_TRUE(MarginRunTest::WellFormed(detail.text));
    std::remove((base + ".csv").c_str());
    std::remove((base + ".xml").c_str());
}

// A control byte in an account code is written as "?" in the result file and in a host's detail
// document, which stay well formed; the CSV row and the results callback keep the code as it is.
TEST(ResultFilesTest, ControlBytesInCodesAreReplacedInTheXmlOnly)
{
    ScratchDirectory scratch;
    const std::string account = "A\x01" "B\x1b";
    const std::string base = RunWithAccount(scratch, account);
    const std::string xml = ReadFile(base + ".xml");
    EXPECT_TRUE(MarginRunTest::WellFormed(xml));
    EXPECT_NE(xml.find("<Name><![CDATA[A?B?]]></Name>"), std::string::npos);
    EXPECT_NE(ReadFile(base + ".csv").find("\n" + account + ",DAX,EUR,"), std::string::npos);

    DetailRecorder detail;
    MarginRunTest::ResultsRecorder results;
    const uint32_t set = ZEQ_OpenPositionSet(&results, &detail, false, false);
    EXPECT_EQ(ZEQ_AddPositionToSet(set, account.c_str(), "XEU", "DAX", "F", "20240621", 0, 1, "R\x02", "H\x03"), 0u);
    EXPECT_EQ(ZEQ_CalculateMarginsForSet(set, false, true), 1u);
    EXPECT_EQ(ZEQ_ClosePositionSet(set), 0u);
    EXPECT_TRUE(MarginRunTest::WellFormed(detail.text));
    EXPECT_NE(detail.text.find("<RegulatoryRegime><![CDATA[R?]]></RegulatoryRegime>"), std::string::npos);
    ASSERT_EQ(results.rows.size(), 1u);
    EXPECT_EQ(results.rows[0].compare(0, account.size() + 1, account + ","), 0);
}

} // namespace
