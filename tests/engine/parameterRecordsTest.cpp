// The records of a risk parameter file as the engine keeps them: reference tables and their
// duplicates, the lookups, intercontract spreads filed at exchange records, position mappings, and
// the risk arrays of a file loaded on demand or in full.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/datafile.h"
#include "common/errorException.h"
#include "common/field.h"
#include "common/logger.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "engine/engine.h"
#include "engineTestSupport.h"
#include "params/riskParameterDatafile.h"

using namespace EngineTest;
using Tolvarin::Calc::Engine;
using Tolvarin::Calc::IntercontractSpread;
using Tolvarin::Common::ErrorException;
using Tolvarin::Common::Single;
using Tolvarin::FileHandling::DelimitedField;
using Tolvarin::FileHandling::FixedField;
using Tolvarin::Params::RiskParameterDatafile;

namespace {

std::string EngineData(const std::string& name)
{
    return TestDataPath("engine/" + name);
}

std::string TestData(const std::string& name)
{
    return TestDataPath(name);
}

const IntercontractSpread& Spread(const std::string& contractGroup, int32_t priority)
{
    return TheEngine().IntercontractSpreads().at(contractGroup).at(priority);
}

// The text of a field of the record on a line of a loaded file, parsed now.
template <typename FieldT>
std::string FieldOfLine(const std::string& file, uint32_t line, const std::string& field)
{
    auto* datafile = dynamic_cast<RiskParameterDatafile<FieldT>*>(TheEngine().FindParameterFile(file));
    EXPECT_NE(datafile, nullptr) << file;
    if (datafile == nullptr) {
        return std::string();
    }
    return (*(*datafile)[line]())[field].Value(true);
}

} // namespace

TEST(ParameterRecords, FirstRecordOfAKeyStaysAndDuplicatesAreNoted)
{
    ZEQ_ResetWarningCount();
    LogRecorder log;
    ASSERT_EQ(ZEQ_LoadParameters(EngineData("referenceTables.csv").c_str(), true), 0u);
    for (const char* note : {"Ignoring duplicate Contract Type Record 11 at line 3",
                             "Ignoring duplicate Currency Record 12 at line 5",
                             "Ignoring duplicate Currency Conversion Record 13 at line 7",
                             "Ignoring duplicate Scenario Record 15 at line 24",
                             "Ignoring duplicate Margin Group 16 at line 26"}) {
        const std::vector<LogEntry> notes = log.With(0, 0);
        bool found = false;
        for (const LogEntry& entry : notes) {
            found = found || entry.text == note;
        }
        EXPECT_TRUE(found) << note;
    }
    Engine& engine = TheEngine();
    EXPECT_EQ(engine.Reference().GenericType("F"), "F");
    EXPECT_EQ(engine.Reference().Currencies.at("USD").Description, "US Dollar");
    EXPECT_EQ(engine.Reference().CurrencyExponent("USD"), -2);
    EXPECT_DOUBLE_EQ(engine.Reference().FxRate("EUR", "USD").FxRate, 1.1);
    EXPECT_EQ(engine.MarginGroups().at("MG1").Description, "Main");
    // The header counts the distinct scenarios: the repeated number does not count twice.
    EXPECT_EQ(Single<Tolvarin::Common::Scenarios>::Instance().Count(false), 16u);
    EXPECT_EQ(Single<Tolvarin::Common::Scenarios>::Instance().Find(3)->Description, "Scenario 3");

    // The tables are shared by every loaded file: a later file cannot replace an entry either.
    ScratchDirectory scratch;
    const std::string later =
        scratch.Write("later.csv", HeaderRecord("R", 5, 16) + "12,\"USD\",\"Other\",-4\n" + ScenarioRecords(16));
    ASSERT_EQ(ZEQ_LoadParameters(later.c_str(), false), 0u);
    EXPECT_TRUE(log.HasText("Ignoring duplicate Currency Record 12 at line 2"));
    EXPECT_EQ(engine.Reference().CurrencyExponent("USD"), -2);
    EXPECT_EQ(Tolvarin::Common::WarningCount(), 0);
}

TEST(ParameterRecords, LookupsOfMissingEntriesWarnEveryTime)
{
    ASSERT_EQ(ZEQ_LoadParameters(TestData("riskParameters.csv").c_str(), true), 0u);
    ZEQ_ResetWarningCount();
    LogRecorder log;
    Engine& engine = TheEngine();

    EXPECT_EQ(engine.Reference().GenericType("ZZ"), "");
    EXPECT_TRUE(log.entries.empty());

    EXPECT_EQ(engine.Reference().CurrencyExponent("XXX"), 0);
    EXPECT_EQ(engine.Reference().CurrencyExponent("XXX"), 0);
    const auto exponent = log.With(1, 3);
    ASSERT_EQ(exponent.size(), 2u);
    EXPECT_EQ(exponent[0].text,
              "Potential Data Problem at line: {0}; Reason: {Can't find currency exponent for XXX assuming zero}");

    const Tolvarin::Calc::FxRateEntry rate = engine.Reference().FxRate("USD", "EUR");
    EXPECT_EQ(rate.ContractCurrency, "USD");
    EXPECT_EQ(rate.MarginCurrency, "EUR");
    EXPECT_DOUBLE_EQ(rate.FxRate, 1.0);
    EXPECT_DOUBLE_EQ(rate.ShiftUp, 0.0);
    EXPECT_DOUBLE_EQ(rate.ShiftDown, 0.0);
    const auto missingRate = log.With(1, 3);
    ASSERT_EQ(missingRate.size(), 3u);
    EXPECT_EQ(missingRate[2].text, "Potential Data Problem at line: {0}; Reason: {Can't find fx rate for USD/EUR assuming 1}");
    EXPECT_EQ(Tolvarin::Common::WarningCount(), 3);
}

TEST(ParameterRecords, HeaderOfVersionZeroReadsOnlyTheCommonRecords)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Write(
        "zero.csv", HeaderRecord("R", 0, 16) + ScenarioRecords(16) +
                        "20,\"XEX\",\"Exchange\",\"F\"\n30,\"AAA\",\"Combined\",\"CG1\",\"MG1\",\"USD\",2,0.35,100,10,10,10,"
                        "\"20241231\"\n");
    ZEQ_ResetWarningCount();
    LogRecorder log;
    EXPECT_EQ(ZEQ_LoadParameters(path.c_str(), true), 1u);
    ASSERT_EQ(log.With(1, 2).size(), 1u);
    EXPECT_EQ(log.With(1, 2)[0].text.rfind("Unknown Record at line: {19}", 0), 0u);
    EXPECT_EQ(TheEngine().Exchanges().count("XEX"), 1u);
}

TEST(ParameterRecords, SpreadsWaitForTheNextExchangeRecord)
{
    ZEQ_ResetWarningCount();
    LogRecorder log;
    // Two legs with a missing ratio: two warnings, so the load returns 1.
    ASSERT_EQ(ZEQ_LoadParameters(EngineData("spreads.csv").c_str(), true), 1u);

    // An empty contract group of a spread loaded at exchange "Q" files under "ZEQ".
    const IntercontractSpread& unnamed = Spread("ZEQ", 1);
    EXPECT_EQ(unnamed.Method, 10);
    EXPECT_DOUBLE_EQ(unnamed.CreditRate, 0.5);
    EXPECT_DOUBLE_EQ(unnamed.OffsetRate, 0.25);
    ASSERT_EQ(unnamed.Legs.size(), 2u);
    EXPECT_EQ(unnamed.Legs[1].ExchangeCode, "R");
    EXPECT_EQ(unnamed.Legs[1].TierNumber, 2u);
    EXPECT_EQ(unnamed.Legs[1].DeltaSpreadRatio, 2);
    EXPECT_DOUBLE_EQ(unnamed.Spreads, 0.0);
    EXPECT_DOUBLE_EQ(unnamed.Legs[1].Credit, 0.0);

    // More than four legs give four.
    ASSERT_EQ(Spread("CGX", 1).Legs.size(), 4u);
    EXPECT_EQ(Spread("CGX", 1).Legs[3].CombinedContract, "DDD");
    // The repeated priority 1 of "CGX" (line 22) is noted and the first spread stays.
    EXPECT_EQ(Spread("CGX", 1).Method, 10);
    EXPECT_TRUE(log.HasText("Ignoring duplicate Intercontract Credit Record 14 at line 22"));
    // No legs.
    EXPECT_TRUE(Spread("CGX", 2).Legs.empty());
    EXPECT_EQ(Spread("CGX", 2).Method, 11);
    // A ratio of 0 or none is 1, each with warning 6.
    ASSERT_EQ(Spread("CGX", 3).Legs.size(), 2u);
    EXPECT_EQ(Spread("CGX", 3).Legs[0].DeltaSpreadRatio, 1);
    EXPECT_EQ(Spread("CGX", 3).Legs[1].DeltaSpreadRatio, 1);
    const auto missingRatio = log.With(1, 6);
    ASSERT_EQ(missingRatio.size(), 2u);
    EXPECT_EQ(missingRatio[0].text, "Missing Delta Spread Ratio on Record: {14} (assuming 1)");
    // Method 1 of a version 5 file stays 1; its tiers are read.
    EXPECT_EQ(Spread("CGY", 1).Method, 1);
    EXPECT_EQ(Spread("CGY", 1).Legs[0].TierNumber, 3u);
    EXPECT_EQ(Spread("CGY", 1).Legs[1].TierNumber, 4u);

    // The spread after exchange "Q" is loaded at exchange "R": an empty group stays empty there.
    EXPECT_EQ(Spread("", 5).Legs.at(0).CombinedContract, "BBB");
    EXPECT_EQ(TheEngine().IntercontractSpreads().size(), 4u);
    EXPECT_TRUE(TheEngine().RecordIndex().m_pendingICSpreads.empty());
}

TEST(ParameterRecords, SpreadsOfVersionThreeAreReadWithTheirOwnLayout)
{
    ZEQ_ResetWarningCount();
    ASSERT_EQ(ZEQ_LoadParameters(EngineData("spreadsTwoVersions.csv").c_str(), false), 0u);
    // Version 3: method 1 is method 10, and every leg is tier 1.
    EXPECT_EQ(Spread("CGV", 1).Method, 10);
    EXPECT_EQ(Spread("CGV", 1).Legs[0].TierNumber, 1u);
    EXPECT_EQ(Spread("CGV", 1).Legs[1].TierNumber, 1u);
    EXPECT_EQ(Spread("CGV", 1).Legs[1].DeltaSpreadRatio, 2);
    EXPECT_EQ(Spread("CGV", 2).Method, 2);
    // A version 3 record still waiting when a version 5 header comes is read as version 3.
    EXPECT_EQ(Spread("CGV", 3).Method, 10);
    EXPECT_EQ(Spread("CGV", 3).Legs[0].TierNumber, 1u);
    EXPECT_EQ(Spread("CGV", 3).Legs[0].DeltaSpreadRatio, 3);
    // After the version 5 header, method 1 stays and tiers are read.
    EXPECT_EQ(Spread("CGW", 1).Method, 1);
    EXPECT_EQ(Spread("CGW", 1).Legs[0].TierNumber, 2u);
}

TEST(ParameterRecords, SpreadLeftWaitingIsReadFromItsOwnFile)
{
    ScratchDirectory scratch;
    // Line 20 of the first file is a spread after its only exchange record; the second file has
    // no line 20 at all.
    const std::string first = scratch.Write(
        "first.csv", MinimalFile("XEX") + "14,\"CGO\",7,10,0.5,0,1,\"XEX\",\"AAA\",1,\"A\",1\n");
    const std::string second = scratch.Write("second.csv", MinimalFile("YEX"));
    // A fixed-width file whose spread follows its last exchange record.
    std::string fixed = WithoutRecords(ReadTestData("riskParameters.dat"), "14");
    fixed += "14MG1     1100.5000 0.2500 2XEXAAA 1A 1YEXBBB 1B 2\n";
    const std::string fixedPath = scratch.Write("fixed.dat", fixed);
    const std::string third = scratch.Write("third.csv", MinimalFile("ZEX"));

    ZEQ_ResetWarningCount();
    ASSERT_EQ(ZEQ_LoadParameters(first.c_str(), true), 0u);
    EXPECT_TRUE(TheEngine().IntercontractSpreads().empty());
    ASSERT_EQ(ZEQ_LoadParameters(second.c_str(), true), 0u);
    ASSERT_EQ(Spread("CGO", 7).Legs.size(), 1u);
    EXPECT_EQ(Spread("CGO", 7).Legs[0].CombinedContract, "AAA");
    ASSERT_EQ(ZEQ_UnloadParameters(), 0u);

    for (const bool lazyLoad : {true, false}) {
        SCOPED_TRACE(lazyLoad ? "on demand" : "in full");
        ASSERT_EQ(ZEQ_LoadParameters(fixedPath.c_str(), lazyLoad), 0u);
        EXPECT_TRUE(TheEngine().IntercontractSpreads().empty());
        ASSERT_EQ(ZEQ_LoadParameters(third.c_str(), lazyLoad), 0u);
        ASSERT_EQ(Spread("MG1", 1).Legs.size(), 2u);
        EXPECT_EQ(Spread("MG1", 1).Legs[1].ExchangeCode, "YEX");
        EXPECT_EQ(Spread("MG1", 1).Legs[1].DeltaSpreadRatio, 2);
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    }
}

TEST(ParameterRecords, PositionMappingsAreKeptAndDroppedFromTheFile)
{
    for (const char* name : {"riskParameters.csv", "riskParameters.dat"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ZEQ_LoadParameters(TestData(name).c_str(), true), 0u);
        const auto& mappings = TheEngine().PositionMappings();
        ASSERT_EQ(mappings.size(), 2u);
        const Tolvarin::Params::SeriesId option{"XEX", "AAA", "C", "20240315", 100, false};
        ASSERT_EQ(mappings.count(option), 1u);
        const auto& entries = mappings.at(option);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].MappedContractType, "F");
        EXPECT_EQ(entries[0].MappedStrikePrice, 0);
        EXPECT_DOUBLE_EQ(entries[0].CompositeDelta, 0.5);
        EXPECT_EQ(entries[1].MappedContractType, "C");
        EXPECT_EQ(entries[1].MappedStrikePrice, 105);
        EXPECT_DOUBLE_EQ(entries[1].CompositeDelta, 0.25);
        EXPECT_EQ(entries[1].MappedExchangeCode, "XEX");
        // The last mapping follows the second exchange record.
        const Tolvarin::Params::SeriesId future{"YEX", "BBB", "F", "20240315", 0, false};
        ASSERT_EQ(mappings.count(future), 1u);
        EXPECT_EQ(mappings.at(future)[0].MappedExpiryDate, "20240615");

        // The records themselves are not kept by the file.
        Tolvarin::FileHandling::DatafileBase* file = TheEngine().FindParameterFile(name);
        ASSERT_NE(file, nullptr);
        try {
            if (file->Type() == "CSV") {
                (*dynamic_cast<RiskParameterDatafile<DelimitedField>*>(file))[28];
            } else {
                (*dynamic_cast<RiskParameterDatafile<FixedField>*>(file))[28];
            }
            ADD_FAILURE() << "the mapping record is still in the file";
        } catch (const ErrorException& error) {
            EXPECT_EQ(error.Code(), 10);
            EXPECT_EQ(error.Message(),
                      "Internal Error: {Subscript refers to discarded record: 28 (" + std::string(name) + ")}");
        }
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
        EXPECT_TRUE(TheEngine().PositionMappings().empty());
    }
}

TEST(ParameterRecords, RiskArraysCarryEveryScenarioLoadedEitherWay)
{
    for (const bool lazyLoad : {true, false}) {
        SCOPED_TRACE(lazyLoad ? "on demand" : "in full");
        ASSERT_EQ(ZEQ_LoadParameters(TestData("riskParameters20Scenarios.csv").c_str(), lazyLoad), 0u);
        EXPECT_EQ(FieldOfLine<DelimitedField>("riskParameters20Scenarios.csv", 31, "LossValue16"), "210");
        EXPECT_EQ(FieldOfLine<DelimitedField>("riskParameters20Scenarios.csv", 31, "LossValue20"), "450");
        EXPECT_EQ(FieldOfLine<DelimitedField>("riskParameters20Scenarios.csv", 34, "LossValue17"), "-170");
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);

        ASSERT_EQ(ZEQ_LoadParameters(TestData("riskParameters20Scenarios.dat").c_str(), lazyLoad), 0u);
        EXPECT_EQ(FieldOfLine<FixedField>("riskParameters20Scenarios.dat", 31, "LossValue19"), "-450");
        EXPECT_EQ(FieldOfLine<FixedField>("riskParameters20Scenarios.dat", 35, "LossValue20"), "291");
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    }
}

TEST(ParameterRecords, FileLoadedInFullParsesEveryRecordWhileItIsRead)
{
    ScratchDirectory scratch;
    // A risk array whose quote is never closed: found at once in full, only when needed on demand.
    const std::string path =
        scratch.Write("quote.csv", MinimalFile("XEX") + "60,0,\"F,1,100,1.0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n");
    ZEQ_ResetWarningCount();
    EXPECT_EQ(ZEQ_LoadParameters(path.c_str(), true), 0u);
    ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    LogRecorder log;
    EXPECT_EQ(ZEQ_LoadParameters(path.c_str(), false), 12u);
    EXPECT_EQ(log.With(2, 12).size(), 1u);
    EXPECT_EQ(TheEngine().FindParameterFile("quote.csv"), nullptr);
}
