// Every price model against a recorded table of valuations: the inputs of each valuation and the
// exact bits of what it gave (value, delta, the inputs left behind, and the trinomial gamma). A
// change that is meant to leave the arithmetic alone must reproduce every bit.
//
// With the environment variable ZEQ_WRITE_VALUATION_TABLE set to a path, the test writes a new
// table there from a fresh spread of inputs instead of comparing.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/config.h"
#include "pricing/priceModelFactory.h"
#include "pricing/rateSource.h"
#include "pricing/trinomialBase.h"
#include "pricingTestSupport.h"

using namespace Tolvarin::Calc;
using namespace PricingTest;

namespace {

const char* const TablePath = ZEQ_TEST_DATA_DIR "/pricing/valuationTable.txt";

const char* const ModelCodes[] = {"B76",  "B76ZR",  "B76AA",  "BP",     "BPU",   "CRR",
                                  "BAW",  "TRINDA", "TRINDE", "TRINYA", "TRINYE"};

bool IsTrinomial(const std::string& code)
{
    return code.compare(0, 4, "TRIN") == 0;
}

// The market data of the trinomial rows: a flat, a stepped, a negative and a late-starting curve
// (one currency has none), cash dividends and yield curves for two underlyings, timed differently
// for the settlement price valuations.
FakeRateSource MarketData()
{
    FakeRateSource source;
    source.curves["EUR"] = {{0.0, 0.05}};
    source.curves["USD"] = {{0.0, 0.02}, {0.5, 0.035}, {1.3, 0.05}, {3.0, 0.045}};
    source.curves["GBP"] = {{0.0, -0.005}};
    source.curves["JPY"] = {{0.25, 0.01}};
    source.dividends[std::make_tuple(false, "X", "AAA", "F")] = {{0.1, 1.5}, {0.6, 2.0}, {1.2, 1.0}, {5.0, 3.0}};
    source.dividends[std::make_tuple(true, "X", "AAA", "F")] = {{0.11, 1.5}, {0.61, 2.0}, {1.21, 1.0}};
    source.dividends[std::make_tuple(false, "X", "BBB", "F")] = {{0.25, 0.01}, {1.0, 0.02}, {2.0, 0.03}};
    source.dividends[std::make_tuple(true, "X", "BBB", "F")] = {{0.5, 0.015}};
    return source;
}

const char* const Currencies[] = {"EUR", "USD", "GBP", "JPY", "CHF"};
const char* const Underlyings[] = {"AAA", "BBB", "CCC"};

uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double FromBits(const std::string& text)
{
    const uint64_t bits = std::strtoull(text.c_str(), nullptr, 16);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string Hex(double value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, Bits(value));
    return text;
}

// One valuation: the model, the inputs and, for the trinomials, the steps and the market data.
struct Row {
    std::string code;
    std::string type;
    double futures = 0.0, strike = 0.0, rate = 0.0, volatility = 0.0, time = 0.0;
    int steps = 0;
    std::string currency = "-";
    std::string underlying = "-";
    bool spo = false;
};

// What the generator does with a series' scenario: the value, then the delta on the same record.
// The trinomial rows set the setting "ts" to their steps unless told it is set already.
std::string Valuation(const Row& row, bool setSteps = true)
{
    PriceModel& model = PriceModelFactory::Instance().GetPriceModel(row.code);
    UnderlyingInfo underlying;
    underlying.m_currency = row.currency;
    underlying.m_exchange = "X";
    underlying.m_underlyingContract = row.underlying;
    underlying.m_underlyingType = "F";
    underlying.m_spoValuation = row.spo;
    if (IsTrinomial(row.code) && setSteps) {
        Tolvarin::Common::Config::Instance().Parse("ts;" + std::to_string(row.steps) + ";");
    }
    OptionInputs inputs =
        Inputs(row.type.c_str(), row.futures, row.strike, row.rate, row.volatility, row.time, &underlying);
    std::ostringstream out;
    try {
        const double value = model.OptionValue(inputs);
        const double delta = model.DeltaValue(inputs);
        out << Hex(value) << ' ' << Hex(delta) << ' ' << Hex(inputs.m_underlyingPrice) << ' '
            << Hex(inputs.m_interestRate);
        if (IsTrinomial(row.code)) {
            out << ' ' << Hex(static_cast<TrinomialBase&>(model).LastFigures().gamma);
        }
    } catch (const Tolvarin::Common::ErrorException& error) {
        out << "error " << error.Code();
    }
    return out.str();
}

std::string InputText(const Row& row)
{
    std::ostringstream out;
    out << row.code << ' ' << row.type << ' ' << Hex(row.futures) << ' ' << Hex(row.strike) << ' ' << Hex(row.rate)
        << ' ' << Hex(row.volatility) << ' ' << Hex(row.time) << ' ' << row.steps << ' ' << row.currency << ' '
        << row.underlying << ' ' << (row.spo ? 1 : 0);
    return out.str();
}

Row ParseInputs(std::istringstream& in)
{
    Row row;
    std::string futures, strike, rate, volatility, time;
    int spo = 0;
    in >> row.code >> row.type >> futures >> strike >> rate >> volatility >> time >> row.steps >> row.currency >>
        row.underlying >> spo;
    row.futures = FromBits(futures);
    row.strike = FromBits(strike);
    row.rate = FromBits(rate);
    row.volatility = FromBits(volatility);
    row.time = FromBits(time);
    row.spo = spo != 0;
    return row;
}

// A spread of inputs for every model: random ones around the money, and the edges each model
// treats apart (no volatility or time, at the money, prices at or below 0, tiny and large
// figures, rates below the floor of the approximation).
std::vector<Row> FreshRows()
{
    std::mt19937_64 random(20240917);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    std::vector<Row> rows;
    for (const char* code : ModelCodes) {
        const bool trinomial = IsTrinomial(code);
        const bool normal = std::strcmp(code, "BP") == 0 || std::strcmp(code, "BPU") == 0;
        const auto add = [&](const char* type, double f, double k, double r, double v, double t) {
            Row row{code, type, f, k, r, v, t};
            if (trinomial) {
                const int steps[] = {1, 2, 3, 7, 20, 20, 20, 50, 98, 120};
                row.steps = steps[random() % 10];
                row.currency = Currencies[random() % 4 == 0 ? random() % 5 : random() % 2];
                row.underlying = Underlyings[random() % 3];
                row.spo = random() % 4 == 0;
            }
            rows.push_back(row);
        };
        for (int i = 0; i < 160; ++i) {
            const char* type = i % 8 == 7 ? "X" : i % 2 == 0 ? "C" : "P";
            const double strike = uniform(1.0, 5000.0);
            const double futures = strike * std::exp(uniform(-0.6, 0.6));
            const double volatility = normal ? strike * uniform(0.01, 0.6) : uniform(0.02, 1.2);
            const double time = (1 + static_cast<int>(random() % 1100)) / 365.0;
            add(type, futures, strike, uniform(-0.01, 0.12), volatility, time);
        }
        for (const char* type : {"C", "P", "X"}) {
            const double sigma = normal ? 20.0 : 0.25;
            add(type, 100.0, 100.0, 0.05, sigma, 0.5);       // at the money
            add(type, 100.0, 100.0, 0.05, 0.0, 0.5);         // no volatility
            add(type, 120.0, 100.0, 0.05, 0.0, 0.5);
            add(type, 80.0, 100.0, 0.05, 0.0, 0.5);
            add(type, 100.0, 100.0, 0.05, sigma, 0.0);       // no time
            add(type, 110.0, 100.0, 0.05, sigma, 0.0);
            add(type, 90.0, 100.0, 0.05, sigma, 0.0);
            add(type, 0.0, 100.0, 0.05, sigma, 0.5);         // price 0 and below
            add(type, -15.0, 10.0, 0.05, sigma, 0.5);
            add(type, 1e-4, 1e-4, 0.03, sigma, 1.0 / 365.0);  // tiny figures
            add(type, 250000.0, 180000.0, 0.02, normal ? 40000.0 : 3.5, 9.0);
            add(type, 100.0, 100.0, 0.0, sigma, 1.0);        // rates at, below and near the floor
            add(type, 100.0, 95.0, -0.02, sigma, 1.0);
            add(type, 100.0, 105.0, 0.00005, sigma, 1.0);
            add(type, 100.0, 300.0, 0.08, sigma, 2.0);       // far from the money
            add(type, 300.0, 100.0, 0.08, sigma, 2.0);
            add(type, 1000.0, 10.0, 0.08, sigma, 2.0);
            add(type, 10.0, 1000.0, 0.08, sigma, 2.0);
        }
    }
    return rows;
}

// A recorded valuation: its inputs and what it gave.
struct RecordedRow {
    Row row;
    std::string inputs;
    std::string outcome;
};

std::vector<RecordedRow> RecordedRows()
{
    std::vector<RecordedRow> rows;
    std::ifstream in(TablePath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t bar = line.find(" | ");
        if (bar == std::string::npos) {
            ADD_FAILURE() << "no outcome: " << line;
            continue;
        }
        std::istringstream inputs(line.substr(0, bar));
        rows.push_back({ParseInputs(inputs), line.substr(0, bar), line.substr(bar + 3)});
    }
    return rows;
}

class ValuationTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_source = MarketData();
        RegisterRateSource(&m_source);
        PriceModelFactory::Instance().ClearMarketData();
    }
    void TearDown() override
    {
        RegisterRateSource(nullptr);
        PriceModelFactory::Instance().ClearMarketData();
    }

    FakeRateSource m_source;
};

} // namespace

TEST_F(ValuationTable, EveryModelReproducesTheRecordedBits)
{
    if (const char* path = std::getenv("ZEQ_WRITE_VALUATION_TABLE")) {
        std::ofstream out(path);
        out << "# model type F K r sigma T steps currency underlying spo | value delta F-after r-after [gamma]\n";
        for (const Row& row : FreshRows()) {
            out << InputText(row) << " | " << Valuation(row) << '\n';
        }
        GTEST_SKIP() << "table written to " << path;
    }

    const std::vector<RecordedRow> rows = RecordedRows();
    size_t models = 0;
    std::string lastCode;
    for (const RecordedRow& recorded : rows) {
        EXPECT_EQ(Valuation(recorded.row), recorded.outcome) << recorded.inputs;
        if (recorded.row.code != lastCode) {
            ++models;
            lastCode = recorded.row.code;
        }
    }
    EXPECT_EQ(models, 11u);
    EXPECT_GT(rows.size(), 11u * 150u);
}

// The shared model instances on several threads at once, each thread taking the valuations in an
// order of its own (so what a model keeps between valuations is met in other orders): every
// valuation still gives the recorded bits, the trinomial deltas the ones of the thread's own last
// value. The trinomial rows are those of one tree size, set once for all.
TEST_F(ValuationTable, ThreadsValuingAtOnceReproduceTheRecordedBits)
{
    const int steps = 20;
    Tolvarin::Common::Config::Instance().Parse("ts;" + std::to_string(steps) + ";");
    std::vector<RecordedRow> rows;
    for (const RecordedRow& recorded : RecordedRows()) {
        if (!IsTrinomial(recorded.row.code) || recorded.row.steps == steps) {
            rows.push_back(recorded);
        }
    }
    ASSERT_GT(rows.size(), 1500u);

    constexpr size_t Threads = 6;
    std::vector<std::vector<std::string>> mismatches(Threads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < Threads; ++t) {
        threads.emplace_back([&rows, &mismatches, t] {
            std::vector<size_t> order(rows.size());
            for (size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), std::mt19937_64(t));
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t i : order) {
                    if (Valuation(rows[i].row, false) != rows[i].outcome) {
                        mismatches[t].push_back(rows[i].inputs);
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t t = 0; t < Threads; ++t) {
        EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << ": " << mismatches[t].size()
                                           << " mismatches, the first " << mismatches[t].front();
    }
}
