#ifndef TOLVARIN_MODEL_LOSSVALUES_H
#define TOLVARIN_MODEL_LOSSVALUES_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/nodePool.h"

namespace Tolvarin::Calc {

class ReferenceData;

// The scenario losses of one model object (a combined contract, an intercontract tier or a
// contract). Losses are kept twice: per (contract code, currency) as they were added, and
// consolidated into one row in the margin currency, from which the largest loss and its scenario
// are taken. A loss is positive, a gain negative; every row has one entry per scenario.
class LossValues {
public:
    // (contract code, currency code), ordered by the code first, byte-wise.
    using Key = std::pair<std::string, std::string>;
    using Row = std::vector<double>;
    using RowMap = ModelMap<Key, Row>;

    // One zero loss per scenario of the scenario set; error 10 when no scenarios are loaded.
    LossValues();

    // Copies hold the other's losses and figures. Assignment keeps the memory this object holds:
    // its rows as added, when the other has none (the kept objects that the margin engine copies
    // onto an account's spare objects), are kept aside for the next keys that GetBeforeShift
    // creates, so that each account does not free and allocate them again.
    LossValues(const LossValues& other);
    LossValues(LossValues&&) noexcept = default;
    LossValues& operator=(const LossValues& other);
    LossValues& operator=(LossValues&&) noexcept = default;
    ~LossValues() = default;

    // The loss of the scenario at 0-based position i; error 10 when i is not a scenario position.
    double Get(uint64_t i) const;

    // Adds a loss of scenario i to the key's row as added; a new key gets a zero row. i must be a
    // scenario position.
    void Add(const Key& key, uint64_t i, double loss);

    // Adds a whole row of losses (one per scenario, as Add for every i in turn), so that a series
    // costs one key lookup rather than one per scenario, and returns the key's row. A caller that
    // adds more rows under the same key passes that row back as known, which saves the look-up.
    Row& Add(const Key& key, const Row& losses, Row* known = nullptr);

    // Converts the losses as added into the margin currency and adds them into m_lossValues, then
    // takes the largest loss. A foreign currency is converted at its rate in the reference data,
    // shifted up and down, and the larger loss is kept, rounded to the margin currency's decimals. An empty currency converts
    // nothing and only searches the largest loss. Each call adds the kept losses again. A caller
    // that has found the currency in the reference data passes its exponent (knownExponent), which
    // then serves every row; without it the exponent is looked up for every row, as an unknown
    // currency warns at each look-up.
    void Consolidate(const ReferenceData& reference, const std::string& currency,
                     const int32_t* knownExponent = nullptr);

    // The key's row as added, created as zeros when it is missing.
    Row& GetBeforeShift(const Key& key);

    // The key's losses converted at the up-shifted rate, at the down-shifted rate, and the loss
    // that entered m_lossValues. A key in the margin currency, or not yet consolidated, has its
    // losses as added in all three; a key never collected has none (null).
    const Row* ShiftedUp(const Key& key) const { return Shifted(key, &ShiftedRows::m_up); }
    const Row* ShiftedDown(const Key& key) const { return Shifted(key, &ShiftedRows::m_down); }
    const Row* Chosen(const Key& key) const { return Shifted(key, &ShiftedRows::m_chosen); }

    // A key's losses after the currency shifts, kept only for a key converted from another currency.
    struct ShiftedRows {
        Row m_up;
        Row m_down;
        Row m_chosen;
    };

    // One loss per scenario, in the margin currency after Consolidate.
    Row m_lossValues;
    // Per key: the losses as added (contract currency).
    RowMap m_beforeShift;
    // Per key converted by the last Consolidate: its shifted rows. The common case, every key in
    // the margin currency, so allocates one row per key and nothing more.
    ModelMap<Key, ShiftedRows> m_shifted;
    // Largest entry of m_lossValues above 0 (else 0) and its 0-based scenario (else -1).
    double m_largestLoss = 0.0;
    int32_t m_largestLossIndex = -1;
    // Whether the last Consolidate converted any of the kept rows from a foreign currency.
    bool m_converted = false;

private:
    const Row* Shifted(const Key& key, Row ShiftedRows::*row) const;

    // Rows that held losses as added before the last assignment, their memory kept for new keys.
    std::vector<Row> m_spareRows;
};

} // namespace Tolvarin::Calc

#endif
