// The rows of the contracts and settlements file: one series each, filed under its contract and
// expiry. With several threads the rows are split into their fields and numbers on the
// generation's threads, a block of rows at a time, while the calling thread reads on; it files
// them in file order, so that every warning and error comes where it would from one thread.
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "generator/decimalText.h"
#include "generator/generator.h"
#include "generator/inputFiles.h"
#include "generator/seriesPool.h"
#include "model/contract.h"
#include "model/expiry.h"
#include "pricing/date.h"

namespace Tolvarin::Calc {

namespace {

using SeriesNode = Generator::SeriesNode;

// The fields a row is read for, in the order of Generator::SettlementPlaces::at.
enum Field : size_t {
    ContractType,
    ContractCode,
    ExpiryDate,
    ActualExpiryDate,
    DiscountFactor,
    FuturesContractCode,
    FuturesExpiry,
    Strike,
    LotSize,
    SettlementPrice,
    Volatility,
};
constexpr std::array<const char*, Generator::SettlementFieldCount> FieldNames = {
    "ContractType",  "ContractCode", "ExpiryDate", "ActualExpiryDate", "DiscountFactor", "FuturesContractCode",
    "FuturesExpiry", "Strike",       "LotSize",    "SettlementPrice",  "Volatility"};

// A price or strike times its denominator as a whole number, half away from zero; error 12 naming
// the field when it does not fit the integer type.
template <typename Integer>
Integer ScaledInteger(double value, double factor, const char* field)
{
    double scaled = value * factor;
    Common::RoundTo(scaled, 0);
    if (!(scaled >= static_cast<double>(std::numeric_limits<Integer>::min()) &&
          scaled <= static_cast<double>(std::numeric_limits<Integer>::max()))) {
        ZEQ_THROW(Common::Message(12).Arg(field));
    }
    return static_cast<Integer>(scaled);
}

// The fields of a parsed row: at their places, or by name (raising the missing name's error where
// it is read) when the layout lacks one.
class RowFields {
public:
    RowFields(const Generator::Row& row, const Generator::SettlementPlaces& places) : m_row(row), m_places(places) {}
    std::string_view Text(Field field) const
    {
        return (m_places.complete ? m_row[m_places.at[field]] : m_row[FieldNames[field]]).Text();
    }
    double Number(Field field) const { return DecimalValue(Text(field)); }
    bool TakeSeries(SeriesNode&) const { return false; }

private:
    const Generator::Row& m_row;
    const Generator::SettlementPlaces& m_places;
};

// A row split on a thread of the pool: the texts of its fields (in the block's own copy of the
// lines), its numbers and, when its contract is known and its figures fit, its series in a node
// of its own.
struct SplitRow {
    bool split = false;
    std::array<std::string_view, Generator::SettlementFieldCount> texts;
    std::array<double, Generator::SettlementFieldCount> numbers{};
    SeriesNode series;
};

class SplitFields {
public:
    explicit SplitFields(SplitRow& row) : m_row(row) {}
    std::string_view Text(Field field) const { return m_row.texts[field]; }
    double Number(Field field) const { return m_row.numbers[field]; }
    bool TakeSeries(SeriesNode& series) const
    {
        if (m_row.series.empty()) {
            return false;
        }
        series = std::move(m_row.series);
        return true;
    }

private:
    SplitRow& m_row;
};

} // namespace

// A block of rows of one layout with every field at a known place: split on a thread of the pool,
// filed on the calling thread in turn. A row that is not plain (quotes, line ends), or that fails
// to split, is parsed and filed on the calling thread as it would be without the pool.
class SettlementRowBlock : public SeriesTask {
public:
    static constexpr size_t Capacity = 1024;

    SettlementRowBlock(Generator& generator, const Generator::Row& row, const Generator::SettlementPlaces& places)
        : m_generator(generator), m_row(row), m_places(places)
    {
        m_lines.reserve(Capacity);
    }

    bool Full() const { return m_lines.size() == Capacity; }

    void Add(std::string_view line)
    {
        m_lines.emplace_back(m_text.size(), line.size());
        m_text.append(line.data(), line.size());
    }

    void Value(PriceModelSet&) override { Split(); }

    // Splits the rows: what Value does on a thread of the pool.
    void Split()
    {
        m_rows.resize(m_lines.size());
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const std::string_view line = Line(i);
            if (!Generator::Row::IsPlainLine(line)) {
                continue;
            }
            SplitRow& split = m_rows[i];
            try {
                // A plain line is read in place: the texts stay in this block's copy of it.
                m_row.ParseInPlace(line, true);
                for (size_t field = 0; field < split.texts.size(); ++field) {
                    split.texts[field] = m_row[m_places.at[field]].Text();
                }
                for (const Field field : {Strike, LotSize, SettlementPrice, Volatility}) {
                    split.numbers[field] = DecimalValue(split.texts[field]);
                }
                split.split = true;
                split.series = m_generator.MakeSeriesNode(SplitFields(split), m_series);
            } catch (...) {
                // The calling thread reads the row again, and meets its error in turn.
                split.split = false;
                split.series = SeriesNode();
            }
        }
    }

    void Finish() override
    {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_rows[i].split) {
                m_generator.AddSettlementRow(SplitFields(m_rows[i]));
            } else {
                m_row.Parse(Line(i));
                m_generator.AddSettlementRow(RowFields(m_row, m_places));
            }
        }
    }

private:
    std::string_view Line(size_t i) const
    {
        return std::string_view(m_text).substr(m_lines[i].first, m_lines[i].second);
    }

    Generator& m_generator;
    Generator::Row m_row;
    const Generator::SettlementPlaces m_places;
    std::string m_text;
    std::vector<std::pair<size_t, size_t>> m_lines;
    std::vector<SplitRow> m_rows;
    // Where the series of the rows are made, one at a time, and taken out in nodes.
    std::map<SeriesKey, Series> m_series;
};

// The blocks of the file being read and the pool that splits them, started at the first full
// block: the rows of a smaller file are split and filed on the calling thread at the end.
class SettlementRowPipeline {
public:
    SettlementRowPipeline(Generator& generator, uint32_t threads) : m_generator(generator), m_threads(threads) {}

    // Takes the layout of the rows: a row of it and the places of its fields.
    void Start(const Generator::Row& row, const Generator::SettlementPlaces& places)
    {
        m_row = std::make_unique<Generator::Row>(row);
        m_places = places;
    }
    bool Started() const { return m_row != nullptr; }

    void Add(std::string_view line)
    {
        if (!m_open) {
            m_open = std::make_unique<SettlementRowBlock>(m_generator, *m_row, m_places);
        }
        m_open->Add(line);
        if (m_open->Full()) {
            if (!m_pool) {
                m_pool = std::make_unique<SeriesPool>(m_threads, nullptr, WindowPerThread);
            }
            m_pool->Submit(std::move(m_open));
        }
    }

    // Files every row added, in order; raises the error of the first row that fails.
    void Drain()
    {
        if (m_pool) {
            if (m_open) {
                m_pool->Submit(std::move(m_open));
            }
            m_pool->Drain();
        } else if (m_open) {
            std::unique_ptr<SettlementRowBlock> block = std::move(m_open);
            block->Split();
            block->Finish();
        }
    }

private:
    // A few blocks ahead of the calling thread per thread.
    static constexpr uint32_t WindowPerThread = 2;

    Generator& m_generator;
    uint32_t m_threads;
    std::unique_ptr<Generator::Row> m_row;
    Generator::SettlementPlaces m_places;
    std::unique_ptr<SettlementRowBlock> m_open;
    std::unique_ptr<SeriesPool> m_pool;
};

void Generator::ReadContractsAndSettlements(const std::string& path)
{
    m_settlementPlaces = SettlementPlaces();
    m_lastSettlement = LastSettlement();
    // The calling thread files the rows; up to three threads split them ahead of it.
    std::unique_ptr<SettlementRowPipeline> pipeline;
    const uint32_t threads = SeriesThreads();
    if (threads > 1) {
        pipeline = std::make_unique<SettlementRowPipeline>(*this, std::min<uint32_t>(threads - 1, 3));
    }
    struct Current {
        SettlementRowPipeline*& current;
        ~Current() { current = nullptr; }
    } current{m_settlementRows};
    m_settlementRows = pipeline.get();
    try {
        ReadInputFile<Params::GENContractsAndSettlementsFile>(
            *this, path, &Generator::OnContractAndSettlementRecord, "GENContractsAndSettlementsFile");
        if (pipeline) {
            pipeline->Drain();
        }
    } catch (...) {
        // An error of the reading comes after the rows read before it, whose own errors come first.
        if (pipeline) {
            pipeline->Drain();
        }
        throw;
    }
}

void Generator::FindSettlementPlaces(const Row& row)
{
    SettlementPlaces& places = m_settlementPlaces;
    places = SettlementPlaces();
    places.layout = row.LayoutId();
    try {
        for (size_t field = 0; field < FieldNames.size(); ++field) {
            places.at[field] = row.FieldIndex(FieldNames[field]);
        }
        places.complete = true;
    } catch (const std::exception&) {
        places.complete = false;
    }
}

int32_t Generator::OnContractAndSettlementRecord(RowContainer& container)
{
    // The file has a single row definition: the places found at its first row serve every row,
    // which the threads then split from a copy of its line.
    if (m_settlementRows != nullptr && m_settlementRows->Started()) {
        m_settlementRows->Add(container.File().CurrentLineView());
        return container.File().Context();
    }
    const Row& row = *container();
    if (row.LayoutId() != m_settlementPlaces.layout) {
        FindSettlementPlaces(row);
    }
    if (m_settlementRows != nullptr && m_settlementPlaces.complete) {
        m_settlementRows->Start(row, m_settlementPlaces);
        m_settlementRows->Add(container.File().CurrentLineView());
    } else {
        if (m_settlementRows != nullptr) {
            m_settlementRows->Drain();
        }
        AddSettlementRow(RowFields(row, m_settlementPlaces));
    }
    return container.File().Context();
}

template <typename Fields>
void Generator::AddSettlementRow(const Fields& fields)
{
    const std::string_view contractType = fields.Text(ContractType);
    if (contractType.empty() || contractType.size() > 2) {
        return;
    }
    const std::string& genericType = SelectRowType(contractType);
    Contract* const contract = SelectRowContract(fields.Text(ContractCode), genericType);
    if (contract == nullptr) {
        return;
    }
    Expiry& expiry = SelectRowExpiry(*contract, fields);

    // Rows mostly come in ascending series order: the end is tried first.
    SeriesNode made;
    if (fields.TakeSeries(made)) {
        expiry.SeriesMap.insert(expiry.SeriesMap.end(), std::move(made));
        return;
    }
    LastSettlement& last = m_lastSettlement;
    Series series = MakeSeries(*contract, last.types[last.current], fields);
    expiry.SeriesMap.emplace_hint(expiry.SeriesMap.end(), SeriesKey{series.StrikePrice, series.ContractType},
                                  std::move(series));
}

const std::string& Generator::SelectRowType(std::string_view contractType)
{
    LastSettlement& last = m_lastSettlement;
    if (last.typeData[last.current] == nullptr || contractType != last.types[last.current]) {
        const size_t other = 1 - last.current;
        if (last.typeData[other] == nullptr || contractType != last.types[other]) {
            const auto type = m_contractTypes.find(std::string(contractType));
            if (type == m_contractTypes.end()) {
                ZEQ_THROW(Common::Message(403).Arg(std::string(contractType)));
            }
            last.types[other].assign(contractType.data(), contractType.size());
            last.typeData[other] = &type->second;
        }
        last.current = other;
    }
    return last.typeData[last.current]->GenericType;
}

Contract* Generator::SelectRowContract(std::string_view contractCode, const std::string& genericType)
{
    LastSettlement& last = m_lastSettlement;
    if (last.contract == nullptr || contractCode != last.contractCode || genericType != last.genericType) {
        const ContractKey key(std::string(contractCode), genericType);
        const auto found = m_contracts.find(key);
        if (found == m_contracts.end()) {
            const std::string text = key.first + "/" + key.second;
            if (m_reportedContractKeys.count(text) == 0) {
                Common::LogWarning(Common::Message(402).Arg(text));
                m_reportedContractKeys.insert(text);
            }
            return nullptr;
        }
        last.contractCode = key.first;
        last.genericType = key.second;
        last.contract = found->second;
        last.expiry = nullptr;
    }
    return last.contract;
}

template <typename Fields>
Expiry& Generator::SelectRowExpiry(Contract& contract, const Fields& fields)
{
    LastSettlement& last = m_lastSettlement;
    const std::string_view expiryText = fields.Text(ExpiryDate);
    if (last.expiry == nullptr || expiryText != last.expiryDate) {
        const std::string expiryDate(expiryText);
        if (!contract.HasExpiry(expiryDate)) {
            const std::string actualExpiryDate(fields.Text(ActualExpiryDate));
            const std::string_view discountText = fields.Text(DiscountFactor);
            const double discountFactor =
                discountText.empty() ? 1.0 : Common::FromString<double>(std::string(discountText));
            const std::string futuresContractCode(fields.Text(FuturesContractCode));
            const std::string futuresExpiry(fields.Text(FuturesExpiry));
            contract.AddExpiry(expiryDate,
                               Expiry(expiryDate, discountFactor, futuresContractCode, futuresExpiry, actualExpiryDate),
                               true);
            contract.FuturesContractCode = futuresContractCode;
            contract.FuturesExpiry = futuresExpiry;
            if (actualExpiryDate.size() == 8) {
                // Checked as a date (the day 00 naming a month); the calendar runs to the latest.
                Common::Date(actualExpiryDate, true);
                if (actualExpiryDate > m_lastActualExpiryDate) {
                    m_lastActualExpiryDate = actualExpiryDate;
                }
            }
        }
        last.expiry = &contract.GetExpiry(expiryDate);
        last.expiryDate = expiryDate;
    }
    return *last.expiry;
}

template <typename Fields>
Series Generator::MakeSeries(const Contract& contract, const std::string& contractType, const Fields& fields)
{
    Series series;
    series.StrikePrice = ScaledInteger<int32_t>(fields.Number(Strike), contract.StrikeDenominator, "Strike");
    series.ContractType = contractType;
    series.LotSize = fields.Number(LotSize);
    series.SettlementPrice =
        ScaledInteger<int64_t>(fields.Number(SettlementPrice), contract.TickDenominator, "SettlementPrice");
    series.CompositeDelta = 0.0;
    series.Volatility = fields.Number(Volatility);
    return series;
}

template <typename Fields>
Generator::SeriesNode Generator::MakeSeriesNode(const Fields& fields, std::map<SeriesKey, Series>& scratch) const
{
    // The contract as the calling thread finds it; the tables are not changed while the file is read.
    const std::string_view contractType = fields.Text(ContractType);
    if (contractType.empty() || contractType.size() > 2) {
        return SeriesNode();
    }
    const auto type = m_contractTypes.find(std::string(contractType));
    if (type == m_contractTypes.end()) {
        return SeriesNode();
    }
    const auto contract = m_contracts.find(ContractKey(std::string(fields.Text(ContractCode)), type->second.GenericType));
    if (contract == m_contracts.end()) {
        return SeriesNode();
    }
    Series series = MakeSeries(*contract->second, std::string(contractType), fields);
    const auto made = scratch.emplace(SeriesKey{series.StrikePrice, series.ContractType}, std::move(series)).first;
    return scratch.extract(made);
}

} // namespace Tolvarin::Calc
