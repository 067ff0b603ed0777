// A generation that values its option series on several threads writes, byte for byte, what one
// thread writes: the risk parameter file, the settlement price file, the option dump and the log,
// also when the generation stops at an error in the middle of the series.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/helpers.h"
#include "common/logger.h"
#include "generatorTestSupport.h"

namespace GeneratorTest {
namespace {

// One commodity of the input set: its code, price model, currency, strikes a side, the position
// allocation of its options, whether it has an option expiry on a futures expiry that is not
// listed, and whether one of its calls has a lot size too large for a risk array.
struct Commodity {
    std::string code;
    std::string model;
    std::string currency = "USD";
    int strikes = 6;
    std::string allocation;
    bool missingUnderlying = false;
    bool hugeLot = false;
    // Futures and trinomial options "K0H" in euros (which have no rate curve) after its own.
    bool euroOptions = false;
};

Commodity Make(const char* code, const char* model, const char* currency = "USD", int strikes = 6,
               const char* allocation = "")
{
    Commodity commodity;
    commodity.code = code;
    commodity.model = model;
    commodity.currency = currency;
    commodity.strikes = strikes;
    commodity.allocation = allocation;
    return commodity;
}

// Every price model, in file order.
const std::vector<Commodity> Commodities = {
    Make("K0A", "B76", "USD", 6, "F"), Make("K0C", "B76ZR"),  Make("K0E", "B76AA"), Make("K0G", "TRINDA"),
    Make("K0I", "BP"),                 Make("K0K", "BAW"),    Make("K0M", "CRR", "USD", 2),
    Make("K0O", "TRINDE"),             Make("K0Q", "BPU"),    Make("K0S", "TRINYA"), Make("K0U", "TRINYE"),
};

// The commodities with one changed.
std::vector<Commodity> With(size_t index, void (*change)(Commodity&))
{
    std::vector<Commodity> commodities = Commodities;
    change(commodities[index]);
    return commodities;
}

// The outputs of one generation, the creation date and time of record "10" and of the dump left out.
struct Outputs {
    uint32_t result = 0;
    std::string riskParameters;
    std::string settlementPrices;
    std::string optionDump;
    std::vector<std::string> log;
    int warnings = 0;
};

std::string WithoutCreationTime(const std::string& riskParameters)
{
    const size_t lineEnd = riskParameters.find('\n');
    std::vector<std::string> header = Fields(riskParameters.substr(0, lineEnd));
    if (header.size() < 7) {
        return riskParameters;
    }
    header[5] = header[6] = "";
    std::string text;
    for (const std::string& field : header) {
        text += field + ",";
    }
    return text + riskParameters.substr(lineEnd == std::string::npos ? riskParameters.size() : lineEnd);
}

std::string WithoutGenerationTime(const std::string& dump)
{
    const size_t start = dump.find("<Generated>");
    const size_t end = dump.find("</Generated>");
    return start == std::string::npos || end == std::string::npos ? dump : dump.substr(0, start) + dump.substr(end);
}

class ThreadedGeneration : public GeneratorFixture {
protected:
    // The input set: per commodity a combined contract with a futures contract of two expiries and
    // an option contract of three expiries (one already expired), calls and puts; the B76
    // commodity's options allocate their positions onto a second futures contract, the Asian
    // options' futures are partly allocated onto themselves. Every other combined contract has a
    // scaling tier for its first futures expiry only, which gives a warning for the second; so
    // does a contract row of an unknown product.
    void WriteInputs(const std::vector<Commodity>& commodities)
    {
        std::string nolv =
            "HDR,NOLV5 Parameters,1,Q,20240115,180000\nDAT,REC,LOG,L,Y\nDAT,REC,CON,C,Y\nDAT,REC,SCT,S,Y\n";
        std::string products = ReadFile(Minimal("products.csv"));
        products = products.substr(0, products.find('\n') + 1);
        std::string contracts = ReadFile(Minimal("contractsAndSettlements.csv"));
        contracts = contracts.substr(0, contracts.find('\n') + 1);
        std::string models = "PhysicalCommodity,PriceModel\n";
        std::string dividends;
        std::string allocations =
            "ContractCode,ContractType,ExpiryDate,StrikePrice,MappedContractCode,MappedContractType,"
            "MappedExpiryDate,MappedStrikePrice,CompositeDelta\n";
        int n = 0;
        for (const Commodity& c : commodities) {
            const std::string& code = c.code;
            nolv += "DAT,LOG,Q," + code + "," + c.currency + ",10,10,50,10,10,M,10,Q," + code + ",F,2,35," + code +
                    " Combined,A\n";
            nolv += "DAT,CON,Q," + code + ",F,2500," + code + ",,\n";
            if (n % 2 == 0) {
                // A scaling tier for the first futures expiry only: warning 203 for the second.
                nolv += "DAT,SCT,Q," + code + ",1,1,1.5\n";
            }
            nolv += "DAT,CON,Q," + code + ",O,2500," + code + ",," + c.allocation + "\n";
            products += "F," + code + "," + code + " Futures," + c.currency + ",100,1,10,1,2,100,0\n";
            products += "O," + code + "," + code + " Options," + c.currency + ",100,1,10,1,2,100,0\n";
            models += code + "," + c.model + "\n";
            dividends += "20240115,Q," + code + ",F,20240410,0.3,N\n20240115,Q," + code + ",F,20240610,0.02,Y\n";
            const int base = 4000 + 300 * n++;
            contracts += "F," + code + ",20240300,0,1,,,20240315," + std::to_string(base / 100) + ".00,0,\n";
            contracts += "F," + code + ",20240600,0,1,,,20240614," + std::to_string(base / 100 + 1) + ".00,0,\n";
            const char* expiries[][3] = {{"20240200", "20240300", "20240214"},
                                         {"20240500", "20240600", "20240516"},
                                         {"20240100", "20240300", "20240110"}};
            for (const auto& expiry : expiries) {
                for (int k = -c.strikes; k < c.strikes; ++k) {
                    const int strike = base + 50 * k;
                    for (const char* type : {"C", "P"}) {
                        const double intrinsic = (type[0] == 'C' ? base - strike : strike - base) / 100.0;
                        const bool huge = c.hugeLot && k == 0 && type[0] == 'C' && expiry[0][5] == '2';
                        contracts += std::string(type) + "," + code + "," + expiry[0] + "," + std::to_string(strike) +
                                     "," + (huge ? "1e30" : "1") + "," + code + "," + expiry[1] + "," + expiry[2] + "," +
                                     Tolvarin::Common::FormatDouble((intrinsic > 0 ? intrinsic : 0) + 0.8, 2) + "," +
                                     (k % 2 == 0 ? "0.30" : "0.25") + ",\n";
                    }
                }
            }
            if (c.missingUnderlying) {
                contracts += "C," + code + ",20240800,4000,1," + code + ",20240900,20240816,1.00,0.30,\n";
            }
            if (c.allocation == "F") {
                nolv += "DAT,CON,Q,KF" + code.substr(2) + ",F,2500," + code + ",,\n";
                products += "F,KF" + code.substr(2) + ",Allocated Futures," + c.currency + ",100,1,10,1,2,100,0\n";
                contracts += "F,KF" + code.substr(2) + ",20240300,0,1,,,20240315,41.00,0,\n";
                allocations += code + ",C,20240200,0,KF" + code.substr(2) + ",F,20240300,0,1\n";
            }
            if (c.euroOptions) {
                nolv += "DAT,CON,Q,K0H,F,2500," + code + ",,\nDAT,CON,Q,K0H,O,2500," + code + ",,\n";
                products += "F,K0H,Euro Futures,EUR,100,1,10,1,2,100,0\nO,K0H,Euro Options,EUR,100,1,10,1,2,100,0\n";
                models += "K0H,TRINDE\n";
                contracts += "F,K0H,20240300,0,1,,,20240315,40.00,0,\n";
                for (int k = -2; k <= 2; ++k) {
                    contracts += "C,K0H,20240200," + std::to_string(4000 + 50 * k) +
                                 ",1,K0H,20240300,20240214,1.00,0.30,\n";
                }
            }
            if (c.model == "B76AA") {
                allocations += code + ",F,20240300,0," + code + ",F,20240300,0,0.25\n";
            }
        }
        contracts += "C,ZZZ,20240200,4000,1,ZZZ,20240300,20240214,1.00,0.30,\n";
        Input("nolvParameterFile", "nolv.csv", nolv);
        Input("productsFile", "products.csv", products);
        Input("contractsAndSettlementsFile", "cs.csv", contracts);
        Input("priceModelsFile", "models.csv", models);
        Input("dividendsFile", "dividends.csv", dividends);
        Input("interestRatesFile", "rates.csv", "20240115,USD,Y,,0,0.04\n20240115,USD,Y,,0.25,0.05\n");
        Input("positionAllocationFile", "pa.csv", allocations);
        Input("currenciesFile", "currencies.csv",
              "CurrencyCode,Description,Exponent\nUSD,US Dollar,-2\nEUR,Euro,-2\n");
        settings["imu"] = "1";
        settings["ts"] = "12";
        settings["spo"] = "1";
        settings["spoFile"] = Path("spo.csv");
        settings["scenarioCap"] = "imr";
        // The dumped series: a Barone-Adesi-Whaley put, valued in both passes.
        settings["optionDump"] = "K0K202405004000";
    }

    // A generation with the "threads" setting (absent for the default).
    Outputs Run(const char* threads)
    {
        if (threads == nullptr) {
            settings.erase("threads");
        } else {
            settings["threads"] = threads;
        }
        Outputs outputs;
        {
            LogRecorder log;
            ZEQ_ResetWarningCount();
            outputs.result = Generate();
            outputs.warnings = Tolvarin::Common::WarningCount();
            for (const LogEntry& entry : log.entries) {
                outputs.log.push_back(std::to_string(entry.severity) + " " + std::to_string(entry.code) + " " +
                                      entry.text);
            }
        }
        outputs.riskParameters = WithoutCreationTime(Output());
        outputs.settlementPrices = ReadFile(settings["spoFile"]);
        outputs.optionDump = WithoutGenerationTime(ReadFile(Path("od.xml")));
        return outputs;
    }
};

TEST_F(ThreadedGeneration, EveryThreadCountWritesWhatOneThreadWrites)
{
    const std::vector<Commodity> euros = With(3, [](Commodity& c) { c.euroOptions = true; });
    struct Case {
        const char* name;
        std::vector<Commodity> commodities;
        const char* defaultRate;
        const char* imu;
        uint32_t result;
        size_t riskArrays;  // at least
        int32_t warningThreshold = 200;
    };
    const Case cases[] = {
        // Notes for the expired expiries and the missing underlying, a warning for the unknown product.
        {"success", With(5, [](Commodity& c) { c.missingUnderlying = true; }), "", "1", 1u, 400u},
        // The euro options fail in their model, on a thread of the pool.
        {"valuation error", euros, "0.03", "1", 411u, 0u},
        // The rate of the euro expiry fails on the calling thread while series are handed on.
        {"expiry error", euros, "", "1", 411u, 0u},
        // The missing underlying stops the generation between series.
        {"error between series", With(5, [](Commodity& c) { c.missingUnderlying = true; }), "", "0", 405u, 0u},
        // Risk arrays that do not fit: one whose losses need nothing else, one allocated onto futures.
        {"record error", With(5, [](Commodity& c) { c.hugeLot = true; }), "", "1", 10u, 200u},
        {"allocated record error", With(0, [](Commodity& c) { c.hugeLot = true; }), "", "1", 10u, 5u},
        // The failing risk array is the 17th series of its expiry, the first after a batch of 16.
        {"record error opening a batch", With(5, [](Commodity& c) {
             c.hugeLot = true;
             c.strikes = 8;
         }),
         "", "1", 10u, 200u},
        // The fourth warning, that of a combined contract in the middle, passes the threshold.
        {"warning threshold", Commodities, "", "1", 14u, 0u, 3},
    };
    for (const Case& c : cases) {
        WriteInputs(c.commodities);
        settings["defaultInterestRate"] = c.defaultRate;
        settings["imu"] = c.imu;
        ZEQ_SetWarningThreshold(c.warningThreshold);
        const Outputs one = Run("1");
        ASSERT_EQ(one.result, c.result) << c.name;
        // Passing the threshold starts the count again from 0.
        EXPECT_EQ(one.warnings > 0, c.result != 14u) << c.name;
        EXPECT_GE(Records(one.riskParameters, "60").size(), c.riskArrays) << c.name;
        EXPECT_GT(Lines(one.settlementPrices).size(), 20u) << c.name;
        for (const char* threads : {"2", "3", "8", static_cast<const char*>(nullptr)}) {
            const std::string label = std::string(c.name) + ", threads " + (threads != nullptr ? threads : "default");
            const Outputs many = Run(threads);
            EXPECT_EQ(many.result, one.result) << label;
            EXPECT_EQ(many.warnings, one.warnings) << label;
            EXPECT_EQ(many.log, one.log) << label;
            EXPECT_TRUE(many.riskParameters == one.riskParameters) << label;
            EXPECT_TRUE(many.settlementPrices == one.settlementPrices) << label;
            EXPECT_TRUE(many.optionDump == one.optionDump) << label;
        }
    }
    ZEQ_SetWarningThreshold(200);
}

} // namespace
} // namespace GeneratorTest
