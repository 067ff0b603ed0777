/*
 * Drives a margin run over hand-made positions and reads back the model it builds. A test loads
 * its parameter files first and then works through a TestSet, whose run is made from the engine's
 * loaded parameters when first asked for. Positions go in through Place, or through PlaceError
 * where an error is expected, and both hand them to the run's PlacePositions. The finders walk
 * down the resulting model and pass null along, so their calls can be nested, while DescribeModel
 * turns the model into text for comparing two of them.
 */
#ifndef TOLVARIN_TESTS_ENGINE_PLACEMENTTESTSUPPORT_H
#define TOLVARIN_TESTS_ENGINE_PLACEMENTTESTSUPPORT_H

#include <cstdint>
#include <iomanip>
#include <ios>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/errorException.h"
#include "common/logger.h"
#include "engine/engine.h"
#include "engine/marginRun.h"
#include "engine/position.h"
#include "engine/positionSet.h"
#include "engineTestSupport.h"

namespace PlacementTest {

using Tolvarin::Calc::CombinedContract;
using Tolvarin::Calc::Contract;
using Tolvarin::Calc::Engine;
using Tolvarin::Calc::Expiry;
using Tolvarin::Calc::MarginRun;
using Tolvarin::Calc::Series;
using Tolvarin::Calc::SeriesKey;
using Tolvarin::Positions::Position;
using Tolvarin::Positions::PositionSet;
using EngineTest::LogRecorder;
using Tolvarin::Common::WarningCount;

// The severities a log callback receives.
constexpr uint32_t Note = 0;
constexpr uint32_t Warning = 1;

// The path of a fixture of the placement tests.
inline std::string Fixture(const std::string& name)
{
    return EngineTest::TestDataPath("placement/" + name);
}

using EngineTest::TheEngine;

// Loads a placement fixture through the export; it loads without warnings.
inline void Load(const std::string& name, bool lazyLoad)
{
    // ASSERT_EQ compiles only in a function returning void, and its failure leaves this helper
    // alone: the calling test goes on. The streamed name tells which fixture failed.
    ASSERT_EQ(ZEQ_LoadParameters(Fixture(name).c_str(), lazyLoad), 0u) << name;
}

// A set without callbacks and the margin run that places its positions, made by the engine on
// the loaded parameters at its first use (after the test has loaded its files); its accounts share
// the run's series look-ups, as the accounts of one run do.
class TestSet {
public:
    // Does not touch the engine, so a TestSet may be declared before the files are loaded. The
    // nearest-strike flag is kept in a member because the run that takes it is made later.
    explicit TestSet(bool quietMissing = false, bool allowNearestStrike = false)
        : m_set(4294967295u, Tolvarin::Positions::SetCallbacks(), PositionSet::DocumentFactory()),
          m_allowNearestStrike(allowNearestStrike)
    {
        // Set before a run can exist, since Run() hands this set to the engine.
        m_set.quietMissing = quietMissing;
    }
    PositionSet& operator*() { return m_set; }
    PositionSet* operator->() { return &m_set; }
    MarginRun& Run()
    {
        // Made once and then reused, so files loaded after the first call do not lead to a new
        // run. MarginGroups() comes through here too, so merely looking at the model also creates
        // the run.
        if (!m_run) {
            m_run = TheEngine().NewRun(m_set, MarginRun::Options{m_allowNearestStrike, false});
        }
        return *m_run;
    }
    // The account model of the run.
    std::map<std::string, Tolvarin::Calc::MarginGroup>& MarginGroups() { return Run().MarginGroups(); }

private:
    PositionSet m_set;
    bool m_allowNearestStrike;
    // Null until the first Run(). Declared after m_set so that it is destroyed before the set it
    // was made from.
    std::unique_ptr<MarginRun> m_run;
};

// A position at a line of its file.
inline Position MakePosition(const std::string& account, const std::string& exchange, const std::string& contract,
                             const std::string& contractType, const std::string& expiry, int32_t strike, double lots,
                             uint32_t line = 1, const std::string& regime = "", const std::string& customerType = "")
{
    Position position;
    position.AccountCode = account;
    position.ExchangeCode = exchange;
    position.ContractCode = contract;
    position.ContractType = contractType;
    position.ExpiryDate = expiry;
    position.StrikePrice = strike;
    // Signed: long lots are positive and short ones negative, so 5 and -2 in one series net to 3.
    position.NetOpenLots = lots;
    // Regime and customer type belong together: both empty or both filled is placed, while "REG"
    // with an empty customer type is left out with a warning.
    position.Regime = regime;
    position.CustomerType = customerType;
    // Appears in the log messages, so distinct lines let a test tell which position a message is
    // about.
    position.Line = line;
    return position;
}

// Places the positions as one account's group, without progress.
inline void Place(TestSet& set, const std::vector<Position>& positions)
{
    // The count is dropped afterwards. Each call builds the account's model anew, so lots do not
    // net across calls: 5 in one call and -1 in the next leave -1. Pointers from the finders must
    // be fetched again after it.
    uint64_t placed = 0;
    set.Run().PlacePositions(*set, positions, placed, 0);
}

// Places the positions as one account's group and returns the error that ends the run, as its id
// and text, or "none".
inline std::string PlaceError(TestSet& set, const std::vector<Position>& positions, uint64_t total = 0)
{
    uint64_t placed = 0;
    try {
        // A total of 0 reports no progress, so a test of the progress function has to pass one.
        // With 10 positions and a total of 10, the first position already makes 10 percent.
        set.Run().PlacePositions(*set, positions, placed, total);
    } catch (const Tolvarin::Common::ErrorException& error) {
        // Gives for example "22 Processing aborted by user". Exceptions of other types pass
        // through to the test.
        return std::to_string(error.Code()) + " " + error.Message();
    }
    return "none";
}

// The model objects of the set's account, or null where the model has none.
inline CombinedContract* FindCombinedContract(TestSet& set, const std::string& marginGroup,
                                             const std::string& exchange, const std::string& code)
{
    // Taken by reference, as the returned pointer leads into the run's own model; a copy would
    // leave it dangling.
    auto& groups = set.MarginGroups();
    const auto group = groups.find(marginGroup);
    if (group == groups.end()) {
        return nullptr;
    }
    const auto found = group->second.Exchanges.find(exchange);
    if (found == group->second.Exchanges.end()) {
        return nullptr;
    }
    const auto combined = found->second.CombinedContracts.find(code);
    // The pointer is not const, so a test can change the model through it, for instance to check
    // that the next account's model does not keep the change.
    return combined == found->second.CombinedContracts.end() ? nullptr : &combined->second;
}

inline Expiry* FindExpiry(CombinedContract* combined, const std::string& contract, const std::string& genericType,
                          const std::string& date)
{
    // Lets the result of FindCombinedContract be passed straight in, even when it found nothing.
    if (combined == nullptr) {
        return nullptr;
    }
    // The key holds the generic type, not the position's contract type: calls "C" and puts "P" on
    // OPT are both found under {"OPT", "O"}.
    const auto found = combined->Contracts.find({contract, genericType});
    if (found == combined->Contracts.end()) {
        return nullptr;
    }
    const auto expiry = found->second.Expiries.find(date);
    return expiry == found->second.Expiries.end() ? nullptr : &expiry->second;
}

inline Series* FindSeries(Expiry* expiry, int32_t strike, const std::string& contractType)
{
    if (expiry == nullptr) {
        return nullptr;
    }
    // Here the contract type itself is part of the key, so the call and the put at strike 105 of
    // one expiry are two series.
    const auto found = expiry->SeriesMap.find(SeriesKey{strike, contractType});
    return found == expiry->SeriesMap.end() ? nullptr : &found->second;
}

// The entries of a severity and code, as texts.
inline std::vector<std::string> Texts(const EngineTest::LogRecorder& log, uint32_t severity, uint32_t code)
{
    // Returning all matching texts lets a test compare the whole list at once, which also catches
    // a missing or an additional message.
    std::vector<std::string> texts;
    for (const EngineTest::LogEntry& entry : log.With(severity, code)) {
        texts.push_back(entry.text);
    }
    return texts;
}

// Every value of the model that placement builds, one line per object, numbers exactly: two models
// are the same when their texts are.
inline std::string DescribeModel(TestSet& set)
{
    std::ostringstream out;
    // Keeps a global locale from adding digit grouping or a decimal comma to the numbers.
    out.imbue(std::locale::classic());
    // 17 significant digits tell any two different doubles apart, where the default of 6 would
    // print 10000.01 and 10000.02 alike.
    out << std::setprecision(17);
    // Puts a space before each value, so an empty list adds nothing to its line.
    const auto list = [&out](const auto& values) {
        for (const auto& value : values) {
            out << ' ' << value;
        }
    };
    for (const auto& [groupCode, group] : set.MarginGroups()) {
        // Both the map key and the object's own code are written, here and on the levels below, so
        // an object filed under a wrong key shows. The results enter as their number of records.
        out << "MG " << groupCode << '|' << group.Code << '|' << group.Description << '|' << group.HasExpiryGroups
            << '|' << group.Results.Records.size() << '\n';
        for (const auto& [exchangeCode, exchange] : group.Exchanges) {
            out << " EX " << exchangeCode << '|' << exchange.Code << '|' << exchange.Description << '|'
                << exchange.FileIdentifier << '\n';
            for (const auto& [code, cc] : exchange.CombinedContracts) {
                out << "  CC " << code << '|' << cc.CombinedCode << '|' << cc.Description << '|' << cc.ContractGroup
                    << '|' << cc.InitialMarginGroup << '|' << cc.MarginCurrency << '|' << cc.ExtremePriceShift << '|'
                    << cc.LossCovered << '|' << cc.ShortOptionMinimum << '|' << cc.StrategySpreadMethod << '|'
                    << cc.IntermonthSpreadMethod << '|' << cc.PromptDateMethod << '|' << cc.EndOfRiskPeriod << '|'
                    << cc.CurrencyExponent << '|' << cc.ClearingHouseRatioDescription << '|'
                    << cc.ClearingHouseRatio << '|' << cc.HasClearingHouseRatio << '\n';
                // Lines carry no parent key: a line belongs to the nearest less indented line
                // above it, so the order of these loops is part of the format.
                for (const auto& [number, tier] : cc.IntermonthTiers) {
                    out << "   MT " << number << '|' << tier.Tier << '|' << tier.StartExpiry << '|' << tier.EndExpiry
                        << '|' << tier.IntercontractTier << '|' << tier.VolShiftUp << '|' << tier.VolShiftDown
                        << '\n';
                }
                for (const auto& [number, tier] : cc.IntercontractTiers) {
                    out << "   IC " << number << '|' << tier.Tier << '|' << tier.StartMonthTier << '|'
                        << tier.EndMonthTier << '|' << tier.StartExpiry << '|' << tier.EndExpiry << '\n';
                }
                for (const auto& [priority, spread] : cc.IntermonthSpreads) {
                    out << "   TS " << priority << '|' << spread.ChargeRate;
                    // Legs stay on their spread's line in stored order, so the same legs in
                    // another order make a different text.
                    for (const auto& leg : spread.Legs) {
                        out << " (" << leg.Tier << ',' << leg.DeltaRatio << ',' << leg.MarketSide << ')';
                    }
                    out << '\n';
                }
                for (const auto& [priority, spread] : cc.StrategySpreads) {
                    out << "   SS " << priority << '|' << spread.ChargeRate;
                    for (const auto& leg : spread.Legs) {
                        out << " (" << leg.ExpiryGroup << ',' << leg.DeltaRatio << ',' << leg.MarketSide << ')';
                    }
                    out << '\n';
                }
                for (const auto& [group, prompt] : cc.PromptDates) {
                    out << "   PD " << group << '|' << prompt.SpreadRate << '|' << prompt.OutrightRate << '|'
                        << prompt.DeltaSign << '\n';
                }
                for (const auto& [regime, ratios] : cc.CustomerRatios) {
                    out << "   CR " << regime << '|' << ratios.MemberMarginRatio << '|' << ratios.HedgerMarginRatio
                        << '|' << ratios.SpeculatorMarginRatio << '|' << ratios.OtherMarginRatio << '\n';
                }
                for (const auto& [key, contract] : cc.Contracts) {
                    // The expiry dates enter as a count; the expiries that placement has built
                    // follow as lines of their own.
                    out << "   CO " << key.first << '/' << key.second << '|' << contract.ContractCode << '|'
                        << contract.GenericType << '|' << contract.Description << '|' << contract.ContractCurrency
                        << '|' << contract.TickDenominator << '|' << contract.TickNumerator << '|'
                        << contract.TickValue << '|' << contract.DeltaDivisor << '|' << contract.DecimalLocator << '|'
                        << contract.StrikeDenominator << '|' << contract.InitialMarginRate << '|'
                        << contract.SettlementStyle << '|' << contract.PositionAllocation << '|'
                        << contract.ExpiryDates.size() << '\n';
                    for (const auto& [date, expiry] : contract.Expiries) {
                        out << "    EY " << date << '|' << expiry.ExpiryDate << '|' << expiry.DiscountFactor << '|'
                            << expiry.VolShiftUp << '|' << expiry.VolShiftDown << '|' << expiry.NumberOfGroups << '|';
                        list(expiry.GroupNames);
                        out << '\n';
                        for (const auto& [seriesKey, series] : expiry.SeriesMap) {
                            out << "     SE " << seriesKey.StrikePrice << '/' << seriesKey.ContractType << '|'
                                << series.StrikePrice << '|' << series.ContractType << '|' << series.LotSize << '|'
                                << series.SettlementPrice << '|' << series.CompositeDelta << '|'
                                << series.NetPosition << '|' << series.NetDelta << '|';
                            // Losses come last because their number may vary; the fixed fields
                            // before them keep their places.
                            list(series.Losses);
                            out << '\n';
                        }
                    }
                }
            }
        }
    }
    return out.str();
}

} // namespace PlacementTest

#endif
