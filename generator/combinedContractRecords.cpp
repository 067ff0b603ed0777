// The charge records of a combined contract, from the NOLV rows of its logical commodity and the
// ratio files: tier spreads "32", prompt dates "33", intercontract tiers "34", strategies "35",
// customer ratios "36" and the clearing-house ratio "37".
#include <cstdlib>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "generator/generator.h"
#include "generator/inputFiles.h"
#include "generator/outputRecords.h"
#include "pricing/calendar.h"
#include "pricing/date.h"

namespace Tolvarin::Calc {

namespace {

// The most legs, prompt dates and intercontract tiers that one record holds.
constexpr size_t MaxTierSpreadLegs = 4;
constexpr size_t MaxPromptDates = 4;
constexpr size_t MaxICTiers = 8;

// A code without rows gives a shared empty list, so callers can loop over the result or test it
// for empty without handling a missing key.
const std::vector<uint32_t>& RowsOf(const std::map<std::string, std::vector<uint32_t>>& index,
                                    const std::string& code)
{
    static const std::vector<uint32_t> none;
    const auto found = index.find(code);
    return found == index.end() ? none : found->second;
}

// The delta ratios of a strategy's steps, by the first letter of its type; 0 is a step without a
// leg. Empty for an unknown type.
std::vector<int32_t> StrategyPattern(const std::string& strategyType)
{
    switch (strategyType.empty() ? '\0' : strategyType[0]) {
    case 'A':
    case 'D':
        return {1, -3, 3, -1};
    case 'B':
        return {1, -2, 1};
    case 'C':
        return {1, -1, -1, 1};
    case 'E':
        return {1, -2, 0, 2, -1};
    case 'I':
        return {1, -1};
    default:
        return {};
    }
}

// Passes a date through the same conversion that AddCalendarStrategy uses for its months, so the
// legs of both kinds of strategy are written in one form.
std::string MonthForm(const std::string& date)
{
    return Common::Date(date, true).ToString(true);
}

// The months of a strategy period letter; 0 for an unknown letter.
uint32_t PeriodMonths(const std::string& period)
{
    if (period == "T") {
        return 2;
    }
    if (period == "Q") {
        return 3;
    }
    if (period == "S") {
        return 6;
    }
    if (period == "N") {
        return 9;
    }
    if (period == "Y") {
        return 12;
    }
    return 0;
}

} // namespace

void Generator::WriteTierSpreadRecords(const CombinedContract& combinedContract, const Contract& reference)
{
    double priceFactor = 0.0;
    // Only the "P" representation needs a price. The factor is the first live settlement times the
    // tick value, and it is 0 when the reference contract has no live settlement.
    if (combinedContract.ChargeRepresentation == "P") {
        priceFactor = FirstLiveSettlement(reference) * reference.TickValue;
    }
    for (const uint32_t rowNumber : RowsOf(m_nolvRows.ims, combinedContract.CombinedCode)) {
        const Row& spread = NolvRow(rowNumber);
        const int32_t spreadNo = spread["SpreadNo"].AsLong(true);
        // Legs are found by logical commodity and spread number together, since the number alone
        // is not the key. A spread without legs is reported and passed over, and the remaining
        // spreads are still written.
        const auto legRows = m_nolvRows.isl.find({spread["LogicalCommodity"].Value(true), spreadNo});
        if (legRows == m_nolvRows.isl.end() || legRows->second.empty()) {
            Common::LogWarning(Common::Message(206).Arg(spreadNo));
            continue;
        }
        if (legRows->second.size() > MaxTierSpreadLegs) {
            // Record "32" holds four legs; a longer spread would be read back truncated.
            Common::LogWarning(Common::Message(3)
                                   .Arg(rowNumber)
                                   .Arg("IMS spread number " + Common::ToString(spreadNo) +
                                        " has more than 4 ISL legs - not writing record 32"));
            continue;
        }
        std::vector<TierSpreadLegEntry> legs;
        for (const uint32_t legRow : legRows->second) {
            const Row& leg = NolvRow(legRow);
            legs.push_back(TierSpreadLegEntry{leg["Tier"].AsUInt64(true), leg["DeltaRatio"].AsLong(true),
                                              leg["MarketSide"].Value(true)});
        }
        WriteTierSpreadsRecord(MakeTierSpreadsRecordData(spreadNo, spread["ChargeRate"].AsDouble(true), legs,
                                                         combinedContract.ChargeRepresentation, priceFactor),
                               m_outputStream);
    }
}

// Writes the SMC rows first, packed four to a record, then at most one single-entry record per
// expiry from the SMT templates.
void Generator::WritePromptDateRecords(const CombinedContract& combinedContract, const Contract& reference)
{
    std::vector<PromptDateEntry> entries;
    for (const uint32_t rowNumber : RowsOf(m_nolvRows.smc, combinedContract.CombinedCode)) {
        const Row& row = NolvRow(rowNumber);
        entries.push_back(PromptDateEntry{row["SpotMonth"].Value(true), row["SpreadCharge"].AsLong(true),
                                          row["OutrightCharge"].AsLong(true), row["DeltaSign"].Value(true)});
        // A full record is written at once and the list starts again, so six rows give a record of
        // four and, after the loop, one of two.
        if (entries.size() == MaxPromptDates) {
            WritePromptDatesRecord(MakePromptDatesRecordData(entries), m_outputStream);
            entries.clear();
        }
    }
    if (!entries.empty()) {
        WritePromptDatesRecord(MakePromptDatesRecordData(entries), m_outputStream);
    }

    // Templates by business days to the actual expiry: the first whose offsets cover it.
    const std::vector<uint32_t>& templates = RowsOf(m_nolvRows.smt, combinedContract.CombinedCode);
    if (templates.empty()) {
        return;
    }
    for (const std::string& date : reference.ExpiryDates) {
        const Expiry& expiry = reference.GetExpiry(date);
        if (expiry.ActualExpiryDate.empty()) {
            continue;
        }
        // An expiry already past keeps the offset -1, so a template whose EndOffset is 0 or more
        // cannot match it.
        int32_t offset = -1;
        if (!(expiry.ActualExpiryDate < m_businessDate)) {
            offset = m_calendar->BusinessDaysDiff(m_businessDate, expiry.ActualExpiryDate);
        }
        for (const uint32_t rowNumber : templates) {
            const Row& row = NolvRow(rowNumber);
            // Offsets count down towards the expiry, so StartOffset is the larger bound and both
            // ends are included. With StartOffset 5 and EndOffset 0, an expiry three business days
            // away matches. The break below keeps a later, overlapping template from writing a
            // second record for the same expiry.
            if (row["EndOffset"].AsLong(true) <= offset && offset <= row["StartOffset"].AsLong(true)) {
                WritePromptDatesRecord(
                    MakePromptDatesRecordData({PromptDateEntry{expiry.ExpiryDate, row["SpreadCharge"].AsLong(true),
                                                               row["OutrightCharge"].AsLong(true),
                                                               row["DeltaSign"].Value(true)}}),
                    m_outputStream);
                break;
            }
        }
    }
}

void Generator::WriteICTierRecords(const CombinedContract& combinedContract)
{
    const std::vector<uint32_t>& rows = RowsOf(m_nolvRows.ict, combinedContract.CombinedCode);
    // Without ICT rows one default tier is still written: number 1, from intermonth tier 1 to
    // intermonth tier 1.
    if (rows.empty()) {
        WriteICTiersRecord(MakeICTiersRecordData({ICTierEntry{1, 1, 1}}), m_outputStream);
        return;
    }
    std::vector<ICTierEntry> tiers;
    for (const uint32_t rowNumber : rows) {
        const Row& row = NolvRow(rowNumber);
        tiers.push_back(ICTierEntry{row["TierNo"].AsUInt64(true), row["StartingIntermonthTier"].AsUInt64(true),
                                    row["EndIntermonthTier"].AsUInt64(true)});
        if (tiers.size() == MaxICTiers) {
            WriteICTiersRecord(MakeICTiersRecordData(tiers), m_outputStream);
            tiers.clear();
        }
    }
    if (!tiers.empty()) {
        WriteICTiersRecord(MakeICTiersRecordData(tiers), m_outputStream);
    }
}

// Turns each SSP row into at most one strategy record. A row gives the pattern, the step length in
// months and the first month; the first expiry is settled here, and the legs are then laid out
// either by calendar month or by position in the expiry list. The priority is shared with the two
// Add methods by reference, so that they can give a number back.
void Generator::WriteStrategyRecords(const CombinedContract& combinedContract, const Contract& reference,
                                     uint64_t liveIndex)
{
    const int32_t version = NolvVersion();
    const std::vector<std::string>& dates = reference.ExpiryDates;
    uint64_t priority = 1;
    // Writes the strategy of one row, or passes it over; a dropped strategy gives its priority back.
    const auto writeStrategy = [&](const Row& row) {
        const std::string strategyType = Common::ToUpper(row["StrategyType"].Value(true));
        const std::string periodType = Common::ToUpper(row["PeriodType"].Value(true));
        const uint64_t firstMonth = row["FirstMonth"].AsUInt64(true);
        const double chargeRate = row["ChargeRate"].AsDouble(true);
        // A first month beyond the number of listed expiries cannot be met, so the row is passed
        // over without a message.
        if (firstMonth > dates.size()) {
            return;
        }
        const uint32_t months = periodType == "M" ? 1 : PeriodMonths(periodType);
        if (months == 0) {
            Common::LogWarning(Common::Message(208).Arg(periodType).Arg(combinedContract.CombinedCode));
            return;
        }

        std::string firstExpiry;
        uint64_t position = 0;
        if (version == 6 || combinedContract.StrategyFrontMonthType == "Q") {
            // From the first quarterly expiry (any first expiry for monthly strategies).
            for (uint64_t k = 0; k < dates.size(); ++k) {
                if (months == 1 || Common::Date(dates[k], true).Month() % 3 == 0) {
                    position = k;
                    if (firstMonth > 0) {
                        Common::Date anchor(dates[k], true);
                        // The first month counts from 1 at the anchor, in steps of one month for
                        // monthly strategies and three for all others. With a March anchor and
                        // first month 3, a quarterly strategy starts six months on, in September.
                        // A first month of 0 leaves firstExpiry empty, and the row is passed over
                        // below.
                        anchor.AddMonths(static_cast<uint32_t>((months == 1 ? 1 : 3) * (firstMonth - 1)));
                        firstExpiry = anchor.ToString(true);
                    }
                    break;
                }
            }
        } else {
            // First month 1 means the live expiry itself: live index 2 and first month 1 give
            // index 2. The sum is signed because live index 0 with first month 0 gives -1, which
            // an unsigned value would turn into a huge index. When no expiry is live, liveIndex
            // equals the list size, so a first month of 1 or more falls outside too.
            const int64_t k = static_cast<int64_t>(liveIndex) + static_cast<int64_t>(firstMonth) - 1;
            if (k >= 0 && static_cast<uint64_t>(k) < dates.size()) {
                position = static_cast<uint64_t>(k);
                firstExpiry = dates[position];
            } else {
                Common::LogNote(Common::Message(410).Arg(k).Arg(reference.ContractCode));
            }
        }
        if (firstExpiry.empty()) {
            return;
        }

        const std::vector<int32_t> pattern = StrategyPattern(strategyType);
        if (pattern.empty()) {
            Common::LogWarning(Common::Message(207).Arg(strategyType).Arg(combinedContract.CombinedCode));
            return;
        }
        // Only version 8 with interval type "R" counts the interval in listed expiries; all other
        // cases step by calendar months and look each month up.
        if (version == 8 && combinedContract.StrategyIntervalType == "R") {
            AddPositionalStrategy(pattern, reference, months, position, chargeRate, priority);
        } else {
            AddCalendarStrategy(pattern, reference, months, firstExpiry, chargeRate, priority);
        }
    };
    for (const uint32_t rowNumber : RowsOf(m_nolvRows.ssp, combinedContract.CombinedCode)) {
        writeStrategy(NolvRow(rowNumber));
        // Every row uses up a priority number.
        ++priority;
    }
}

// Lays the pattern out from firstExpiry, one step every given number of months. The sign of a step
// gives side "A" or "B" and its size the ratio. Type E at one month from March gives March 1 A,
// April 2 B, nothing in May, June 2 A and July 1 B.
void Generator::AddCalendarStrategy(const std::vector<int32_t>& pattern, const Contract& reference, uint32_t months,
                                    const std::string& firstExpiry, double chargeRate, uint64_t& priority)
{
    StrategyEntry strategy;
    strategy.ChargeRate = chargeRate;
    Common::Date date(firstExpiry, true);
    for (const int32_t step : pattern) {
        const std::string month = date.ToString(true);
        if (step != 0) {
            // One missing month drops the whole strategy. The record is written only after the
            // loop, so no partial strategy reaches the output.
            if (!reference.HasExpiry(month)) {
                --priority;
                return;
            }
            strategy.Legs.emplace_back(month, std::abs(step), step > 0 ? "A" : "B");
        }
        // The date moves on for a 0 step too, which is what leaves the gap in the pattern; such a
        // step needs no expiry of its own.
        date.AddMonths(months);
    }
    strategy.Priority = priority;
    WriteStrategyDetailsRecord(MakeStrategyDetailsRecordData(strategy), m_outputStream);
}

// Here the months value is a distance in the expiry list, not in the calendar: pattern 1, -2, 1
// with 3 months from position 2 takes the expiries at positions 2, 5 and 8, whatever their dates.
// The caller must pass a position inside the list, as at() throws otherwise.
void Generator::AddPositionalStrategy(const std::vector<int32_t>& pattern, const Contract& reference,
                                      uint32_t months, uint64_t firstPosition, double chargeRate, uint64_t& priority)
{
    const std::vector<std::string>& dates = reference.ExpiryDates;
    StrategyEntry strategy;
    strategy.ChargeRate = chargeRate;
    uint64_t position = firstPosition;
    std::string date = dates.at(position);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != 0) {
            strategy.Legs.emplace_back(MonthForm(date), std::abs(pattern[i]), pattern[i] > 0 ? "A" : "B");
        }
        position += months;
        // The position after the last step is never used, so it may lie past the end of the list.
        // Every earlier step must exist, including a 0 step, unlike in AddCalendarStrategy.
        if (i + 1 < pattern.size()) {
            if (position >= dates.size()) {
                --priority;
                return;
            }
            date = dates[position];
        }
    }
    strategy.Priority = priority;
    WriteStrategyDetailsRecord(MakeStrategyDetailsRecordData(strategy), m_outputStream);
}

// The customer ratios are the same for every combined contract and are repeated in full for each
// one. Of the clearing-house ratios at most one record is written.
void Generator::WriteRatioRecords(const CombinedContract& combinedContract)
{
    for (const CustMarginRatiosRecordData& ratios : m_custMarginRatios) {
        WriteCustMarginRatiosRecord(ratios, m_outputStream);
    }
    if (m_chMarginRatios.empty()) {
        return;
    }
    // The keys are tried in order and the first hit ends the search, so an entry for the
    // contract's own code wins over the "*" entry. If no key is found, no record "37" is written.
    for (const char* code : {combinedContract.CombinedCode.c_str(), "*", ""}) {
        const auto found = m_chMarginRatios.find(code);
        if (found != m_chMarginRatios.end()) {
            WriteClearingHouseMarginRatiosRecord(found->second, m_outputStream);
            return;
        }
    }
}

} // namespace Tolvarin::Calc
