/*
 * Collects scenario losses in rows per contract code and currency, then folds them into one row in
 * a single currency and finds the worst scenario. Adding touches only m_beforeShift; Consolidate
 * reads those rows, sums them into m_lossValues and leaves the converted ones in m_shifted for the
 * accessors. Row lengths follow the scenario count taken at construction, which the index checks
 * and loops rely on. Assignment hands emptied rows to m_spareRows, from which GetBeforeShift takes
 * memory for new keys.
 */
#include "model/lossValues.h"

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "model/currencyScale.h"
#include "model/referenceData.h"

namespace Tolvarin::Calc {

using Common::Message;
using Common::Single;
using Common::ToString;

namespace {

// A scenario position outside a row is a fault of the caller; refuse it rather than read or write
// past the row.
[[noreturn]] void ThrowOutOfBounds(const char* row, uint64_t i, size_t count)
{
    ZEQ_THROW(Message(10).Arg(std::string("Index Out of Bounds: ") + row + "[" + ToString(i) + " / " +
                              ToString(count) + "]"));
}

} // namespace

LossValues::LossValues()
    : m_lossValues(Single<Common::Scenarios>::Instance().Count(true), 0.0)
{
}

// The spare rows are not copied, as they are only reusable memory and carry no losses of the other
// object.
LossValues::LossValues(const LossValues& other)
    : m_lossValues(other.m_lossValues),
      m_beforeShift(other.m_beforeShift),
      m_shifted(other.m_shifted),
      m_largestLoss(other.m_largestLoss),
      m_largestLossIndex(other.m_largestLossIndex),
      m_converted(other.m_converted)
{
}

LossValues& LossValues::operator=(const LossValues& other)
{
    if (this == &other) {
        return *this;
    }
    m_lossValues = other.m_lossValues;
    if (other.m_beforeShift.empty()) {
        // The rows are moved out before the map is cleared, since clearing would free their memory
        // along with the keys.
        for (auto& [key, row] : m_beforeShift) {
            m_spareRows.push_back(std::move(row));
        }
        m_beforeShift.clear();
    } else {
        m_beforeShift = other.m_beforeShift;
    }
    m_shifted = other.m_shifted;
    m_largestLoss = other.m_largestLoss;
    m_largestLossIndex = other.m_largestLossIndex;
    m_converted = other.m_converted;
    return *this;
}

double LossValues::Get(uint64_t i) const
{
    if (i >= m_lossValues.size()) {
        ThrowOutOfBounds("m_lossValues", i, m_lossValues.size());
    }
    return m_lossValues[i];
}

void LossValues::Add(const Key& key, uint64_t i, double loss)
{
    // Checked before the row is fetched, so that a bad position does not leave a new zero row
    // behind for the key.
    if (i >= m_lossValues.size()) {
        ThrowOutOfBounds("m_beforeShift", i, m_lossValues.size());
    }
    GetBeforeShift(key)[i] += loss;
}

LossValues::Row& LossValues::Add(const Key& key, const Row& losses, Row* known)
{
    if (losses.size() != m_lossValues.size()) {
        // A row of another length would leave scenarios out or run past the kept row.
        ThrowOutOfBounds("m_beforeShift", losses.size(), m_lossValues.size());
    }
    // A known row is used without comparing it to the key, so it must be the one returned earlier
    // for the same key. It stays usable while other keys are added, but not after an assignment to
    // this object.
    Row& row = known != nullptr ? *known : GetBeforeShift(key);
    for (size_t i = 0; i < losses.size(); ++i) {
        row[i] += losses[i];
    }
    return row;
}

LossValues::Row& LossValues::GetBeforeShift(const Key& key)
{
    const auto place = m_beforeShift.lower_bound(key);
    // lower_bound gives the first key not below the wanted one; if the wanted key is not below it
    // either, the two are equal. Otherwise the place serves as the insertion hint, which saves a
    // second search.
    if (place != m_beforeShift.end() && !m_beforeShift.key_comp()(key, place->first)) {
        return place->second;
    }
    if (m_spareRows.empty()) {
        return m_beforeShift.emplace_hint(place, key, Row(m_lossValues.size(), 0.0))->second;
    }
    Row& row = m_beforeShift.emplace_hint(place, key, std::move(m_spareRows.back()))->second;
    m_spareRows.pop_back();
    // A spare row still has its former length or contents, so it is set to zeros before any loss
    // is added to it.
    row.assign(m_lossValues.size(), 0.0);
    return row;
}

const LossValues::Row* LossValues::Shifted(const Key& key, Row ShiftedRows::*row) const
{
    const auto shifted = m_shifted.find(key);
    if (shifted != m_shifted.end()) {
        // The member pointer picks which of the three rows to return, so one search serves all
        // three accessors.
        return &(shifted->second.*row);
    }
    const auto added = m_beforeShift.find(key);
    return added == m_beforeShift.end() ? nullptr : &added->second;
}

namespace {

// A kept row sized to the scenario count, its entries about to be overwritten.
void Size(LossValues::Row& row, size_t count)
{
    if (row.size() != count) {
        row.resize(count, 0.0);
    }
}

} // namespace

void LossValues::Consolidate(const ReferenceData& reference, const std::string& currency,
                             const int32_t* knownExponent)
{
    const size_t count = m_lossValues.size();
    if (!currency.empty() && !m_beforeShift.empty()) {
        bool anyConverted = false;
        for (const auto& [key, losses] : m_beforeShift) {
            const bool converted = key.second != currency;
            double up = 1.0;
            double down = 1.0;
            if (converted) {
                const FxRateEntry rate = reference.FxRate(key.second, currency);
                up = (rate.ShiftUp + 1.0) * rate.FxRate;
                down = (1.0 - rate.ShiftDown) * rate.FxRate;
                anyConverted = true;
            }
            // Unless known, looked up for every row, as the currency table may warn on each lookup.
            const double scale =
                CurrencyScale(knownExponent != nullptr ? *knownExponent : reference.CurrencyExponent(currency));
            if (!converted) {
                // Losses already in the margin currency enter unrounded and get no entry in
                // m_shifted, which is why Shifted falls back to the row as added.
                for (size_t i = 0; i < count && i < losses.size(); ++i) {
                    m_lossValues[i] += losses[i];
                }
                continue;
            }
            ShiftedRows& rows = m_shifted[key];
            Size(rows.m_up, count);
            Size(rows.m_down, count);
            Size(rows.m_chosen, count);
            for (size_t i = 0; i < count && i < losses.size(); ++i) {
                double u = up * losses[i];
                double w = down * losses[i];
                // The choice is made per scenario and before rounding. At rate 1.2 with both
                // shifts 0.05 the factors are 1.26 and 1.14: a loss of 100 gives 126 and 114 and
                // keeps 126, while a gain of -100 gives -126 and -114 and keeps -114, the smaller
                // gain.
                double c = u > w ? u : w;
                Common::RoundToScale(u, scale);
                Common::RoundToScale(w, scale);
                Common::RoundToScale(c, scale);
                m_lossValues[i] += c;
                rows.m_up[i] = u;
                rows.m_down[i] = w;
                rows.m_chosen[i] = c;
            }
        }
        m_converted = anyConverted;
    }
    for (size_t i = 0; i < count; ++i) {
        // The strict comparison keeps the first of equal losses: 0, 50, 80, 80 gives 80 at index
        // 2. On a fresh object, a row without a positive loss leaves 0 and -1.
        if (m_lossValues[i] > m_largestLoss) {
            m_largestLoss = m_lossValues[i];
            m_largestLossIndex = static_cast<int32_t>(i);
        }
    }
}

} // namespace Tolvarin::Calc
