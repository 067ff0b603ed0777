// One pass of the generator over its combined contracts: the month tiers, the records "30" to "40"
// and the scaling factors of every futures expiry, then the risk arrays of every expiry.
#include <system_error>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "generator/backgroundWriter.h"
#include "generator/generator.h"
#include "generator/inputFiles.h"
#include "generator/monthDates.h"
#include "generator/outputRecords.h"
#include "generator/seriesPool.h"

namespace Tolvarin::Calc {

using Common::LogNote;

namespace {

// Marks a series without a settlement: FirstLiveSettlement passes it over, and SetExpiryScaling
// treats its expiry as in delivery.
constexpr int64_t NoSettlementPrice = 99999999;

// A writer thread for the stream, or null when the system gives no thread.
std::unique_ptr<BackgroundWriter> WriterFor(std::ostream& stream)
{
    // The writer starts its thread before it takes the stream's buffer, so after this exception
    // the stream is untouched and the caller can go on writing to it directly.
    try {
        return std::make_unique<BackgroundWriter>(stream);
    } catch (const std::system_error&) {
        return nullptr;
    }
}

} // namespace

void Generator::GenerateCombinedContracts(bool preprocess)
{
    // The option series of the pass are valued on the pool's threads, which end with the pass.
    std::unique_ptr<SeriesPool> pool = MakeSeriesPool();
    // Resets m_seriesPool on every way out, exceptions included. It is declared after the pool and
    // so destroyed before it, which means the member never points at a destroyed pool.
    struct PassPool {
        SeriesPool*& current;
        ~PassPool() { current = nullptr; }
    } passPool{m_seriesPool};
    m_seriesPool = pool.get();
    m_pendingMappingCopies = 0;
    // With a pool, the calling thread finishes the series in turn and the files are written by
    // threads of their own.
    std::unique_ptr<BackgroundWriter> outputWriter;
    std::unique_ptr<BackgroundWriter> spoWriter;
    if (pool) {
        outputWriter = WriterFor(m_outputStream);
        if (m_spoStream.is_open()) {
            spoWriter = WriterFor(m_spoStream);
        }
    }
    try {
        WalkCombinedContracts(preprocess);
        // The pool is drained before the writers finish, because series completed during the drain
        // can still write to the streams.
        if (pool) {
            pool->Drain();
        }
        for (BackgroundWriter* writer : {outputWriter.get(), spoWriter.get()}) {
            if (writer != nullptr) {
                writer->Finish();
            }
        }
    } catch (...) {
        // An error raised here comes after every series handed on: their own errors come first.
        if (pool) {
            pool->Drain();
        }
        // The writers are destroyed as the exception leaves, and their destructors finish them, so
        // the streams get their own buffers back in this case as well.
        throw;
    }
}

void Generator::WalkCombinedContracts(bool preprocess)
{
    const int32_t version = NolvVersion();
    for (auto& entry : m_combinedContracts) {
        CombinedContract& combinedContract = entry.second;
        // From version 6 on, a combined contract without a single expiry is left out altogether;
        // in earlier versions it is still written.
        if (version >= 6) {
            bool anyExpiry = false;
            for (const auto& contract : combinedContract.Contracts) {
                anyExpiry = anyExpiry || !contract.second.Expiries.empty();
            }
            if (!anyExpiry) {
                continue;
            }
        }
        WriteCombinedContractInTurn(combinedContract, preprocess);
        for (auto& contractEntry : combinedContract.Contracts) {
            Contract& contract = contractEntry.second;
            // The flag matters because the contracts keep their state between passes: a second
            // conversion would multiply an amount by the settlement value again. The conversion
            // comes before the contract's record and risk arrays, so both see the converted rate.
            if (combinedContract.ChargeRepresentation == "P" && !contract.ScanRangeConverted) {
                ConvertPercentageScanRange(combinedContract, contract);
            }
            if (version >= 6 && contract.Expiries.empty()) {
                continue;
            }
            if (!preprocess) {
                InOrder([this, &contract, version] {
                    contract.WriteRecord(m_outputStream, static_cast<uint64_t>(version));
                });
            }
            for (auto& expiry : contract.Expiries) {
                GenerateExpiryRiskArrays(expiry.second, contract, combinedContract, preprocess);
            }
        }
    }
}

// Replaces the rate by tick value times price times rate: a tick value of 10, a price of 5000 and
// a rate of 0.05 give 2500. Without a live settlement the price stays 0, and so does the result.
void Generator::ConvertPercentageScanRange(CombinedContract& combinedContract, Contract& contract)
{
    // The scanning range is a fraction of the settlement value of the first live futures expiry.
    double price = 0.0;
    double tickValue = contract.TickValue;
    if (!Contract::IsOptionType(contract.GenericType)) {
        price = FirstLiveSettlement(contract);
    } else {
        // An option has no futures price of its own, so both price and tick value come from its
        // underlying futures contract, looked up in the same combined contract.
        const std::string underlyingType =
            combinedContract.FindGenericType(contract.FuturesContractCode, contract.FuturesExpiry);
        const auto underlying = combinedContract.Contracts.find({contract.FuturesContractCode, underlyingType});
        if (underlying != combinedContract.Contracts.end()) {
            price = FirstLiveSettlement(underlying->second);
            tickValue = underlying->second.TickValue;
        }
    }
    contract.InitialMarginRate = tickValue * price * contract.InitialMarginRate;
    contract.ScanRangeConverted = true;
}

// Eight-character YYYYMMDD dates sort as text in calendar order, so a plain string comparison is
// enough. An expiry on the business date itself is still live; one with an empty or shorter date
// never is.
bool Generator::IsLive(const Expiry& expiry) const
{
    return expiry.ActualExpiryDate.size() == 8 && expiry.ActualExpiryDate >= m_businessDate;
}

double Generator::FirstLiveSettlement(const Contract& contract) const
{
    for (const auto& entry : contract.Expiries) {
        const Expiry& expiry = entry.second;
        // Only the first series of an expiry is looked at. A live expiry without series or without
        // a price is passed over in favour of the next one.
        if (IsLive(expiry) && !expiry.SeriesMap.empty() &&
            expiry.SeriesMap.begin()->second.SettlementPrice != NoSettlementPrice) {
            return static_cast<double>(expiry.SeriesMap.begin()->second.SettlementPrice);
        }
    }
    return 0.0;
}

// Position of the first live expiry in ExpiryDates, or the size of the list when none is live, so
// callers must check it before using it as an index. Options always give 0.
uint64_t Generator::LiveIndex(const Contract& reference) const
{
    if (Contract::IsOptionType(reference.GenericType)) {
        return 0;
    }
    uint64_t index = 0;
    for (const std::string& date : reference.ExpiryDates) {
        if (IsLive(reference.GetExpiry(date))) {
            return index;
        }
        ++index;
    }
    return index;
}

void Generator::WriteCombinedContract(CombinedContract& combinedContract, bool preprocess)
{
    const ContractKey referenceKey(combinedContract.IntermonthPhysicalCommodity,
                                   combinedContract.IntermonthContractType);
    const auto found = combinedContract.Contracts.find(referenceKey);
    // The reference contract supplies the expiry dates for tiers, strategies and scaling, so
    // nothing can be written without it and the run stops with an error.
    if (found == combinedContract.Contracts.end()) {
        LogNote("Unable to find " + referenceKey.first + "/" + referenceKey.second + " in Nolv Parameter data");
        ZEQ_THROW(Common::Message(404).Arg(combinedContract.CombinedCode));
    }
    const Contract& reference = found->second;
    const uint64_t liveIndex = LiveIndex(reference);

    // The tiers are built on the first pass and kept on the combined contract, so a later pass
    // writes the same ones.
    if (combinedContract.MonthTiersRecords.empty()) {
        BuildMonthTiers(combinedContract, reference, liveIndex);
    }

    if (!preprocess) {
        LogNote("Writing Combined Contract Records for - " + combinedContract.CombinedCode);
        combinedContract.WriteRecord(m_outputStream);
        for (const MonthTiersRecordData& tiers : combinedContract.MonthTiersRecords) {
            WriteMonthTiersRecord(tiers, m_outputStream);
        }
        WriteTierSpreadRecords(combinedContract, reference);
        WritePromptDateRecords(combinedContract, reference);
        WriteICTierRecords(combinedContract);
        WriteStrategyRecords(combinedContract, reference, liveIndex);
        WriteRatioRecords(combinedContract);
    }

    if (!combinedContract.ScalingApplied) {
        // Set once per combined contract, so a later pass keeps the factors already on the
        // expiries.
        combinedContract.ScalingApplied = true;
        SetScalingFactors(combinedContract, reference, liveIndex);
    }
}

void Generator::BuildMonthTiers(CombinedContract& combinedContract, const Contract& reference, uint64_t liveIndex)
{
    const auto rows = m_nolvRows.imt.find(combinedContract.CombinedCode);
    if (rows == m_nolvRows.imt.end() || rows->second.empty()) {
        // Without IMT rows a single tier 1 spans all dates and carries the contract's default
        // volatility shifts.
        combinedContract.SetMonthTiers(MakeMonthTiersRecordData({MonthTierEntry{
            1, "00000000", "99999999", combinedContract.DefaultVolatilityShiftUp,
            combinedContract.DefaultVolatilityShiftDown}}));
        return;
    }
    const bool absolute = combinedContract.MonthTierPeriodType == "A";
    std::vector<MonthTierEntry> tiers;
    std::string previousEnd;
    for (const uint32_t rowNumber : rows->second) {
        const Row& row = NolvRow(rowNumber);
        MonthTierEntry tier;
        // The file gives the shifts in percent, so 25 becomes 0.25.
        tier.VolShiftUp = row["VolatilityShiftUp"].AsDouble(true) / 100.0;
        tier.VolShiftDown = row["VolatilityShiftDown"].AsDouble(true) / 100.0;
        tier.Tier = row["TierNo"].AsUInt64(true);
        const std::string start = row["Start"].Value(true);
        const std::string end = row["End"].Value(true);
        if (absolute) {
            tier.StartExpiry = start == "0" ? std::string("00000000") : start;
            tier.EndExpiry = end;
        } else {
            // Relative tiers are chained: a start beyond the known expiries must fall after the
            // previous tier's end, and an end after its own start. This keeps extrapolated tiers
            // from overlapping. For the first row previousEnd is empty and sets no bound.
            tier.StartExpiry =
                start == "0" ? std::string("00000000") : ResolveRelativeTierDate(start, reference, liveIndex, previousEnd);
            tier.EndExpiry = end == "99999999" ? end
                                               : ResolveRelativeTierDate(end, reference, liveIndex, tier.StartExpiry);
            previousEnd = tier.EndExpiry;
        }
        tiers.push_back(tier);
        // A month tier record takes up to eight tiers, so ten rows give one record of eight and
        // one of two.
        if (tiers.size() == 8) {
            combinedContract.SetMonthTiers(MakeMonthTiersRecordData(tiers));
            tiers.clear();
        }
    }
    if (!tiers.empty()) {
        combinedContract.SetMonthTiers(MakeMonthTiersRecordData(tiers));
    }
}

std::string Generator::ResolveRelativeTierDate(const std::string& text, const Contract& reference,
                                               uint64_t liveIndex, const std::string& notAfter)
{
    // Positions count from 1 at the live expiry; one before the first expiry is taken as the first.
    const int64_t position = Common::FromString<int64_t>(text) - 1 + static_cast<int64_t>(liveIndex);
    uint64_t index = position < 0 ? 0 : static_cast<uint64_t>(position);
    const uint64_t count = reference.ExpiryDates.size();
    // Extrapolation needs the spacing between two expiries. With none, the index is applied to the
    // month after the business date, and with one, to that expiry.
    if (count == 0) {
        return ShiftMonths(m_monthAfterBusinessDate, index);
    }
    if (count == 1) {
        return ShiftMonths(reference.ExpiryDates.front(), index);
    }
    if (index < count) {
        return reference.ExpiryDates[index];
    }
    // Beyond the known expiries: extrapolated at the spacing of the first two, later than the
    // date it must follow.
    ExpiryExtrapolation extrapolation(reference.GenericType, reference.ExpiryDates[0], reference.ExpiryDates[1]);
    std::string date = extrapolation.At(index);
    uint32_t steps = 0;
    // The extrapolated date can still fall on or before notAfter, so it is moved on one interval
    // at a time. The step limit ends the loop when the date no longer advances; the last date
    // reached is then returned with a warning.
    while (!notAfter.empty() && date <= notAfter) {
        if (++steps > MaxExtrapolationSteps) {
            // No later date comes (an interval of no months, or a date that nothing follows).
            Common::LogWarning(Common::Message(205).Arg(text).Arg(date));
            break;
        }
        date = extrapolation.Next();
    }
    return date;
}

// Gives each futures expiry the factor of the SCT tier that holds its ordinal, counted from 1 at
// the first live expiry. All contracts are counted on the reference contract's scale, so the same
// tier means the same stretch of time for each. Options are passed over.
void Generator::SetScalingFactors(CombinedContract& combinedContract, const Contract& reference, uint64_t liveIndex)
{
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, double>> tiers;
    const bool dated = NolvVersion() == 8 && combinedContract.MonthTierPeriodType == "A";
    const auto rows = m_nolvRows.sct.find(combinedContract.CombinedCode);
    if (rows != m_nolvRows.sct.end()) {
        for (const uint32_t rowNumber : rows->second) {
            const Row& row = NolvRow(rowNumber);
            uint64_t startMonth = row["StartMonth"].AsUInt64(true);
            uint64_t endMonth = row["EndMonth"].AsUInt64(true);
            if (dated) {
                // Dates YYYYMMDD: the tier covers the live expiries from the one at the start date.
                if (startMonth != 0) {
                    // A start of 0 and an end of 99999999 are open bounds, not dates, and keep
                    // their values; anything else becomes an ordinal on the reference contract.
                    startMonth = LiveExpiryOrdinal(startMonth, reference);
                }
                if (endMonth != 99999999) {
                    endMonth = LiveExpiryOrdinal(endMonth, reference);
                }
            }
            tiers.push_back({{startMonth, endMonth}, row["ScalingFactor"].AsDouble(true)});
        }
    }
    if (tiers.empty()) {
        Common::LogNote(Common::Message(202).Arg(combinedContract.CombinedCode));
    }

    const std::string firstLive =
        liveIndex < reference.ExpiryDates.size() ? reference.ExpiryDates[liveIndex] : std::string();
    for (auto& entry : combinedContract.Contracts) {
        Contract& contract = entry.second;
        if (Contract::IsOptionType(contract.GenericType)) {
            continue;
        }
        // Each futures contract counts its expiries from the one that meets the reference
        // contract's first live expiry.
        uint64_t ordinal = 1;
        // The reference contract defines the scale, so it simply counts from 1. SetExpiryScaling
        // takes one off for an expired series, which lets the first live expiry come out as 1.
        bool aligned = &contract == &reference;
        for (auto& expiryEntry : contract.Expiries) {
            Expiry& expiry = expiryEntry.second;
            if (!aligned) {
                if (!firstLive.empty() && expiry.ExpiryDate < firstLive) {
                    ordinal = 1;
                } else {
                    ordinal = 1;
                    // Starts one above the number of reference expiries from the first live one
                    // that fall before this expiry. With live reference expiries in March, June
                    // and September, a contract whose first live expiry is in July starts at 3.
                    // After that it is aligned and counts its own expiries.
                    for (const std::string& date : reference.ExpiryDates) {
                        if (!firstLive.empty() && date < firstLive) {
                            continue;
                        }
                        if (!(date < expiry.ExpiryDate)) {
                            break;
                        }
                        ++ordinal;
                    }
                    aligned = true;
                }
            }
            SetExpiryScaling(expiry, contract.ContractCode, ordinal, tiers);
            ++ordinal;
        }
    }
}

void Generator::SetExpiryScaling(Expiry& expiry, const std::string& contractCode, uint64_t& ordinal,
                                 const std::vector<std::pair<std::pair<uint64_t, uint64_t>, double>>& tiers) const
{
    for (const auto& entry : expiry.SeriesMap) {
        const Series& series = entry.second;
        const bool inDelivery = series.SettlementPrice == NoSettlementPrice || !IsLive(expiry);
        if (inDelivery) {
            // The caller adds one after every expiry, so taking one off here means an expiry in
            // delivery uses up no number. The lowered ordinal is also the one matched: a first
            // expiry in delivery has 0 and fits only a tier that starts at 0.
            --ordinal;
        }
        double factor = 1.0;
        bool matched = false;
        for (const auto& tier : tiers) {
            // Both bounds are included and the first fitting tier wins, so the order of the SCT
            // rows decides where tiers overlap. With no fit the factor stays 1.0.
            if (tier.first.first <= ordinal && ordinal <= tier.first.second) {
                factor = tier.second;
                matched = true;
                break;
            }
        }
        if (inDelivery) {
            Common::LogNote(Common::Message(200).Arg(contractCode + "/" + expiry.ExpiryDate));
        } else if (!matched && !tiers.empty()) {
            Common::LogWarning(Common::Message(203).Arg(ordinal).Arg(contractCode + "/" + expiry.ExpiryDate));
        }
        // The factor belongs to the expiry, so with several series the last one decides, and an
        // expiry without series keeps the factor it had.
        expiry.ScalingFactor = factor;
    }
}

// Number of the live expiry at the date, counted from 1, or of the last one before it. With live
// expiries in March, June and September, the June date gives 2, a date in July also gives 2, and
// one before March gives 0. Expired dates are not counted.
uint64_t Generator::LiveExpiryOrdinal(uint64_t date, const Contract& contract) const
{
    uint64_t number = 0;
    for (const std::string& expiryDate : contract.ExpiryDates) {
        if (!IsLive(contract.GetExpiry(expiryDate))) {
            continue;
        }
        ++number;
        const uint64_t value = Common::FromString<uint64_t>(expiryDate);
        if (date == value) {
            return number;
        }
        if (date < value) {
            return number - 1;
        }
    }
    // A date after the last live expiry ends up here and gives 0, as does a contract without live
    // expiries.
    return 0;
}

} // namespace Tolvarin::Calc
