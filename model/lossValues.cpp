#include "model/lossValues.h"

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "engine/engine.h"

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

double LossValues::Get(uint64_t i) const
{
    if (i >= m_lossValues.size()) {
        ThrowOutOfBounds("m_lossValues", i, m_lossValues.size());
    }
    return m_lossValues[i];
}

LossValues::Row& LossValues::KeptRow(const Key& key)
{
    auto found = m_beforeShift.find(key);
    if (found != m_beforeShift.end()) {
        return found->second;
    }
    const size_t count = m_lossValues.size();
    // A zero row under the key in each map, replacing a row the key may already have there.
    for (RowMap* rows : {&m_shiftedUp, &m_shiftedDown, &m_chosen}) {
        const auto [row, added] = rows->try_emplace(key, count, 0.0);
        if (!added) {
            row->second.assign(count, 0.0);
        }
    }
    return m_beforeShift.try_emplace(key, count, 0.0).first->second;
}

void LossValues::Add(const Key& key, uint64_t i, double loss)
{
    if (i >= m_lossValues.size()) {
        ThrowOutOfBounds("m_beforeShift", i, m_lossValues.size());
    }
    KeptRow(key)[i] += loss;
}

void LossValues::Add(const Key& key, const Row& losses)
{
    if (losses.size() != m_lossValues.size()) {
        // A row of another length would leave scenarios out or run past the kept row.
        ThrowOutOfBounds("m_beforeShift", losses.size(), m_lossValues.size());
    }
    Row& row = KeptRow(key);
    for (size_t i = 0; i < losses.size(); ++i) {
        row[i] += losses[i];
    }
}

LossValues::Row& LossValues::GetBeforeShift(const Key& key)
{
    return m_beforeShift.try_emplace(key, m_lossValues.size(), 0.0).first->second;
}

namespace {

// The key's row of a kept map, sized to the scenario count. A key made by GetBeforeShift alone has
// no row there yet.
LossValues::Row& SizedRow(LossValues::RowMap& rows, const LossValues::Key& key, size_t count)
{
    LossValues::Row& row = rows[key];
    if (row.size() != count) {
        row.resize(count, 0.0);
    }
    return row;
}

} // namespace

void LossValues::Consolidate(const std::string& currency)
{
    const size_t count = m_lossValues.size();
    if (!currency.empty() && !m_beforeShift.empty()) {
        const Engine& engine = Single<Engine>::Instance();
        bool anyConverted = false;
        for (const auto& [key, losses] : m_beforeShift) {
            const bool converted = key.second != currency;
            double up = 1.0;
            double down = 1.0;
            if (converted) {
                const FxRateEntry rate = engine.GetFxRate(key.second, currency);
                up = (rate.ShiftUp + 1.0) * rate.FxRate;
                down = (1.0 - rate.ShiftDown) * rate.FxRate;
                anyConverted = true;
            }
            // Looked up for every row, as the currency table may warn on each lookup.
            const double scale = Common::RoundingScale(-static_cast<double>(engine.GetCurrencyExponent(currency)));
            Row& shiftedUp = SizedRow(m_shiftedUp, key, count);
            Row& shiftedDown = SizedRow(m_shiftedDown, key, count);
            Row& chosen = SizedRow(m_chosen, key, count);
            for (size_t i = 0; i < count && i < losses.size(); ++i) {
                if (!converted) {
                    m_lossValues[i] += losses[i];
                    shiftedUp[i] = losses[i];
                    shiftedDown[i] = losses[i];
                    chosen[i] = losses[i];
                    continue;
                }
                double u = up * losses[i];
                double w = down * losses[i];
                double c = u > w ? u : w;
                Common::RoundToScale(u, scale);
                Common::RoundToScale(w, scale);
                Common::RoundToScale(c, scale);
                m_lossValues[i] += c;
                shiftedUp[i] = u;
                shiftedDown[i] = w;
                chosen[i] = c;
            }
        }
        m_converted = anyConverted;
    }
    for (size_t i = 0; i < count; ++i) {
        if (m_lossValues[i] > m_largestLoss) {
            m_largestLoss = m_lossValues[i];
            m_largestLossIndex = static_cast<int32_t>(i);
        }
    }
}

} // namespace Tolvarin::Calc
