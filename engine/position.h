#ifndef TOLVARIN_ENGINE_POSITION_H
#define TOLVARIN_ENGINE_POSITION_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "engine/positionCodes.h"

namespace Tolvarin::Positions {

// One position: net open lots of an account on a series, as read from a position file or added
// by the host, or a split position made from one by position mapping. A plain value of a few
// words: its codes refer to texts kept by a code pool (a set's own for the positions it holds),
// which must outlive it.
struct Position {
    Code AccountCode;
    Code ExchangeCode;
    Code ContractCode;
    Code ContractType;
    Code ExpiryDate;            // as given
    int32_t StrikePrice = 0;    // as the integer strikes of the risk arrays
    double NetOpenLots = 0.0;   // negative for a short position
    Code Regime;
    Code CustomerType;
    uint32_t Line = 0;          // line of its record in its file, or the set's running count
    bool Split = false;         // made by position mapping

    // Fills the position from a parsed position ("P", "S", "20") record of either encoding and its
    // line number. The account, exchange, contract and contract type codes and the lots must not be
    // empty (error 12 naming the field); an empty strike reads 0. Lots of "P" and "20" records are
    // cut toward zero to whole lots, those of "S" records are kept as written. Only "P" records
    // carry a regime and customer type. The codes are kept by the pool.
    template <typename RecordT>
    void LoadFromRecord(const RecordT& record, uint32_t line, CodePool& codes);

    // The places of the fields that LoadFromRecord reads in one record layout, found once for the
    // layout, so that each record's fields are read by place; a layout that lacks one of them is
    // read by name (and fails where LoadFromRecord fails).
    struct FieldPlaces {
        template <typename RecordT>
        explicit FieldPlaces(const RecordT& record);

        const void* layout = nullptr;
        bool complete = false;
        bool positionRecord = false;  // a "P" record, which carries a regime and customer type
        bool splitRecord = false;     // an "S" record, whose lots are not cut
        size_t account = 0, exchange = 0, contract = 0, type = 0, expiry = 0, strike = 0, lots = 0, regime = 0,
               customerType = 0;
        size_t last = 0;  // the greatest of them, below MaxPlaces in a complete layout
        static constexpr size_t MaxPlaces = 16;
    };
    // LoadFromRecord through the places of the record's layout.
    template <typename RecordT>
    void LoadFromRecord(const RecordT& record, uint32_t line, const FieldPlaces& places, CodePool& codes);
    // The same from the record's values up to places.last, read already, in a complete layout;
    // recordOf() gives the parsed record, for the values that only its fields read (their
    // errors included), and is called only for them.
    // The codes met last in each code field of the records read (of every layout), all of one pool.
    struct RecentCodes {
        CodePool::Recent account, exchange, contract, type, expiry, regime, customerType;
    };
    // recent is the RecentCodes of the records read so far into the pool, and is brought up to date.
    template <typename RecordOfT>
    void LoadFromValues(const std::string_view* values, RecordOfT&& recordOf, uint32_t line, const FieldPlaces& places,
                        CodePool& codes, RecentCodes& recent);

    // The nine values from the account to the customer type joined by "," (no quoting): the strike
    // as a signed integer, the lots in the general format of six significant digits. The data of the
    // messages about a position and a line of the position dump.
    std::string ToString() const;
};

// The largest number of lots a position may hold, either way. Whole lots stay exact in a double
// up to 2^53; within this bound the products and sums of the margin arithmetic stay finite for
// any risk array a parameter file holds in its field widths.
constexpr double MaxNetOpenLots = 1e15;

// Whether lots are a finite number within MaxNetOpenLots either way.
inline bool LotsInRange(double lots)
{
    return std::isfinite(lots) && std::fabs(lots) <= MaxNetOpenLots;
}

// Lots as the number readers read them, except that a number above the double range reads as an
// infinity of its sign (which LotsInRange refuses) instead of 0; one below it still reads 0.
double ReadLots(const std::string& text);

// A text of one to maxDigits digits (at most 18), after a minus sign or none, as the number readers
// read it: the whole number, exactly. False for every other text, which is left to the readers.
inline bool ReadPlainInteger(std::string_view text, size_t maxDigits, int64_t& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    if (p == end || static_cast<size_t>(end - p) > maxDigits) {
        return false;
    }
    int64_t magnitude = 0;
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned>(*p) - static_cast<unsigned>('0');
        if (digit > 9) {
            return false;
        }
        magnitude = magnitude * 10 + static_cast<int64_t>(digit);
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// Lots cut toward zero to whole lots; never a negative zero (-0.5 gives 0).
inline double WholeLots(double lots)
{
    return std::trunc(lots) + 0.0;
}

template <typename RecordT>
void Position::LoadFromRecord(const RecordT& record, uint32_t line, CodePool& codes)
{
    Line = line;
    AccountCode = codes.Make(record["AccountCode"].Value(false));
    ExchangeCode = codes.Make(record["ExchangeCode"].Value(false));
    ContractCode = codes.Make(record["ContractCode"].Value(false));
    ContractType = codes.Make(record["ContractType"].Value(false));
    ExpiryDate = codes.Make(record["ExpiryDate"].Value(true));
    StrikePrice = record["StrikePrice"].AsLong(true);
    const std::string key = record.Key();
    const double lots = ReadLots(record["NetOpenLots"].Value(false));
    NetOpenLots = key == "S" ? lots : WholeLots(lots);
    if (key == "P") {
        Regime = codes.Make(record["Regime"].Value(true));
        CustomerType = codes.Make(record["CustomerType"].Value(true));
    } else {
        Regime = Code();
        CustomerType = Code();
    }
    Split = false;
}

template <typename RecordT>
Position::FieldPlaces::FieldPlaces(const RecordT& record) : layout(record.LayoutId())
{
    const std::string key = record.Key();
    positionRecord = key == "P";
    splitRecord = key == "S";
    try {
        account = record.FieldIndex("AccountCode");
        exchange = record.FieldIndex("ExchangeCode");
        contract = record.FieldIndex("ContractCode");
        type = record.FieldIndex("ContractType");
        expiry = record.FieldIndex("ExpiryDate");
        strike = record.FieldIndex("StrikePrice");
        lots = record.FieldIndex("NetOpenLots");
        if (positionRecord) {
            regime = record.FieldIndex("Regime");
            customerType = record.FieldIndex("CustomerType");
        }
        last = std::max({account, exchange, contract, type, expiry, strike, lots, regime, customerType});
        complete = last < MaxPlaces;
    } catch (const std::exception&) {
        complete = false;
    }
}

template <typename RecordT>
void Position::LoadFromRecord(const RecordT& record, uint32_t line, const FieldPlaces& places, CodePool& codes)
{
    if (!places.complete) {
        LoadFromRecord(record, line, codes);
        return;
    }
    // The values up to the last field read, the line split once for all of them, in place.
    // Room for the views, made by Values (a zeroed array would cost more than the views).
    alignas(std::string_view) unsigned char room[sizeof(std::string_view) * FieldPlaces::MaxPlaces];
    std::string_view* const values = reinterpret_cast<std::string_view*>(room);
    record.Values(values, places.last + 1);
    RecentCodes none;
    LoadFromValues(values, [&]() -> const RecordT& { return record; }, line, places, codes, none);
}

template <typename RecordOfT>
void Position::LoadFromValues(const std::string_view* values, RecordOfT&& recordOf, uint32_t line,
                              const FieldPlaces& places, CodePool& codes, RecentCodes& recent)
{
    // Only an empty value that may not be is read again as a string, for its error. The codes'
    // look-ups are prepared together, so that they overlap; codes met last in their field need none.
    const auto text = [&](size_t place, bool allowEmpty, const CodePool::Recent& known) ZEQ_ALWAYS_INLINE_LAMBDA {
        if (values[place].empty() && !allowEmpty) {
            recordOf()[place].Value(false);
        }
        return codes.PrepareRecent(values[place], known);
    };
    const CodePool::RecentProbe account = text(places.account, false, recent.account);
    const CodePool::RecentProbe exchange = text(places.exchange, false, recent.exchange);
    const CodePool::RecentProbe contract = text(places.contract, false, recent.contract);
    const CodePool::RecentProbe type = text(places.type, false, recent.type);
    const CodePool::RecentProbe expiry = text(places.expiry, true, recent.expiry);
    const CodePool::RecentProbe regime =
        places.positionRecord ? text(places.regime, true, recent.regime) : CodePool::RecentProbe();
    const CodePool::RecentProbe customerType =
        places.positionRecord ? text(places.customerType, true, recent.customerType) : CodePool::RecentProbe();
    // The strike is read while the slots of the look-ups come in.
    int64_t whole = 0;
    StrikePrice = ReadPlainInteger(values[places.strike], 9, whole) ? static_cast<int32_t>(whole)
                                                                  : recordOf()[places.strike].AsLong(true);
    Line = line;
    AccountCode = codes.MakeRecent(account, recent.account);
    ExchangeCode = codes.MakeRecent(exchange, recent.exchange);
    ContractCode = codes.MakeRecent(contract, recent.contract);
    ContractType = codes.MakeRecent(type, recent.type);
    ExpiryDate = codes.MakeRecent(expiry, recent.expiry);
    if (ReadPlainInteger(values[places.lots], 15, whole) && whole != 0) {
        // Whole lots already, never a negative zero.
        NetOpenLots = static_cast<double>(whole);
    } else {
        // Out-of-range text reads 0 here; only then is it read again to tell an overflow from a zero.
        const auto lotsField = recordOf()[places.lots];
        double lots = lotsField.AsDouble(false);
        if (lots == 0.0) {
            lots = ReadLots(lotsField.Value(false));
        }
        NetOpenLots = places.splitRecord ? lots : WholeLots(lots);
    }
    // Only "P" records carry them; the empty probes of other records give empty codes.
    Regime = codes.MakeRecent(regime, recent.regime);
    CustomerType = codes.MakeRecent(customerType, recent.customerType);
    Split = false;
}

} // namespace Tolvarin::Positions

#endif
