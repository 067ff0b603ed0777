// The NOLV parameter file's rows as the generator indexes them, and the optional market data:
// interest rate curves, dividends and the price model of each physical commodity.
#include <algorithm>

#include "common/config.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "generator/generator.h"
#include "generator/inputFiles.h"
#include "pricing/date.h"
#include "pricing/priceModelFactory.h"

namespace Tolvarin::Calc {

using Common::LogNote;

// The key's length tells the two sorts of row apart: more than three characters is a file header,
// anything shorter is a record kind such as "REC" or "LOG". Every path except a recognised header
// returns the file's present context unchanged.
int32_t Generator::OnNolvParameterRecord(RowContainer& container)
{
    const std::string& kind = container.Key();
    const Row& row = *container();
    const std::string identifier = row["Identifier"].Value(true);

    if (kind.size() > 3) {
        // A header row: it sets the exchange and the version under which the LOG rows are read.
        if (identifier != "HDR") {
            return container.File().Context();
        }
        static const char* const headers[] = {"NOLV4 Parameters", "NOLV5 Parameters", "NOLV6 Parameters",
                                               "NOLV7 Parameters", "NOLV8 Parameters"};
        for (int32_t i = 0; i < 5; ++i) {
            if (kind == headers[i]) {
                m_exchangeCode = row["ExchangeCode"].Value(true);
                // The first two header texts leave m_exchangeShortName as it was.
                if (i >= 2) {
                    m_exchangeShortName = row["ExchangeShortName"].Value(true);
                }
                // NOLV4 and NOLV5 share context 5; from NOLV6 on it equals the number in the
                // header text, so i = 2 gives 6 and i = 4 gives 8.
                return i < 2 ? 5 : i + 4;
            }
        }
        return container.File().Context();
    }

    if (identifier != "DAT") {
        return container.File().Context();
    }
    if (kind == "REC") {
        m_nolvRows.Switch(row);
    } else {
        // Index drops a row whose kind is not yet switched on, so a "REC" row must precede the
        // data rows it admits.
        m_nolvRows.Index(kind, row, container.Line());
    }
    return container.File().Context();
}

// Keeps each currency's curve sorted by start year whatever the order of the rows, because
// GetInterestRate walks it once from front to back. Rows whose currency code is not one to three
// characters long are skipped.
int32_t Generator::OnInterestRateRecord(RowContainer& container)
{
    const Row& row = *container();
    const std::string currency = row["CurrencyCode"].Value(true);
    if (currency.empty() || currency.size() > 3) {
        return container.File().Context();
    }
    const std::pair<double, double> point(row["StartYear"].AsDouble(true), row["Rate"].AsDouble(true));
    Points& curve = m_interestRateCurves[currency];
    if (curve.empty() || point.first > curve.back().first) {
        curve.push_back(point);
    } else {
        // Before the first point that starts at or after it: an equal start goes first.
        const auto at = std::find_if(curve.begin(), curve.end(), [&](const std::pair<double, double>& existing) {
            return existing.first >= point.first;
        });
        // Of two points with the same start, the one read first ends up last and sets the rate
        // from there on, since the other spans a width of zero.
        curve.insert(at, point);
    }
    return container.File().Context();
}

int32_t Generator::OnDividendRecord(RowContainer& container)
{
    const Row& row = *container();
    const std::string exchange = row["Exchange"].Value(true);
    if (exchange.size() != 1) {
        return container.File().Context();
    }
    const std::string commodity = row["PhysicalCommodity"].Value(true);
    const std::string contractType = row["ContractType"].Value(true);
    const Common::Date date(row["DivDate"].Value(true), false);
    const double amount = row["DivAmount"].AsDouble(true);
    // Dates are compared as text, so both must be in the same form. A dividend on the business
    // date itself passes.
    if (date.ToString(false) < m_businessDate) {
        return container.File().Context();
    }
    const double days = Common::Date::DaysDiff(Common::Date(m_businessDate, false), date);
    const DividendKey key(exchange, {commodity, contractType});
    // The scenarios are valued from the day after the business date: a dividend on that day, or
    // on the business date itself, is already paid for them.
    const double scenarioTime = (days - 1.0) / 365.0;
    // A dividend 10 days ahead is stored at 9/365 here and at 10/365 in m_spoDividends; one that
    // is 1 day ahead gives 0 and goes only into the latter.
    if (scenarioTime > 0.0) {
        m_scenarioDividends[key].emplace_back(scenarioTime, amount);
    }
    m_spoDividends[key].emplace_back(days / 365.0, amount);
    return container.File().Context();
}

int32_t Generator::OnPriceModelRecord(RowContainer& container)
{
    const Row& row = *container();
    const std::string commodity = row["PhysicalCommodity"].Value(true);
    if (!commodity.empty() && commodity.size() <= 3) {
        // The model goes into the shared factory, not into a member of the generator.
        PriceModelFactory::Instance().SetPriceModel(commodity, row["PriceModel"].Value(true));
    }
    return container.File().Context();
}

// A configured default rate takes precedence over the curves and is read only once, after which
// m_lastRate is returned for any currency and date. Without a default, the first call that finds
// curves loaded switches to them for good, so the curve file has to be read before rates are asked
// for.
double Generator::GetInterestRate(const std::string& currency, const std::string& date)
{
    if (!m_useRateCurves) {
        if (!m_defaultRateText.empty()) {
            return m_lastRate;
        }
        m_defaultRateText = Common::Config::Instance().Get("defaultInterestRate");
        if (!m_defaultRateText.empty()) {
            m_lastRate = Common::FromString<double>(m_defaultRateText);
            return m_lastRate;
        }
        m_useRateCurves = !m_interestRateCurves.empty();
        if (!m_useRateCurves) {
            return m_lastRate;
        }
    }

    int32_t days = Common::Date::DaysDiff(Common::Date(m_businessDate, false), Common::Date(date, true));
    // An expiry on or before the business date counts as one day ahead, which also keeps the
    // division by days below from dividing by zero.
    if (days < 1) {
        days = 1;
    }
    const double t = days / 365.0;
    const auto found = m_interestRateCurves.find(currency);
    if (found == m_interestRateCurves.end() || found->second.empty()) {
        ZEQ_THROW(Common::Message(411).Arg(currency));
    }
    // The integral of the step curve up to t, divided by t.
    const Points& curve = found->second;
    double area = 0.0;
    // If no later point starts after t, the last rate runs on to t. The check for an empty curve
    // above keeps this subtraction from wrapping.
    size_t taken = curve.size() - 1;
    for (size_t k = 1; k < curve.size(); ++k) {
        if (curve[k].first > t) {
            taken = k - 1;
            break;
        }
        area += (curve[k].first - curve[k - 1].first) * curve[k - 1].second;
    }
    // With points (0, 2.0) and (1, 3.0) and 730 days, t is 2, area is 2.0 and the last step adds
    // 3.0; 5.0 * 365 / 730 gives 2.5.
    m_lastRate = ((t - curve[taken].first) * curve[taken].second + area) * 365.0 / days;
    return m_lastRate;
}

} // namespace Tolvarin::Calc
