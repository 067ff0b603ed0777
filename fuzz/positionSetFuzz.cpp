// A host's position set: each line of the input is one position given to ZEQ_AddPositionToSet as
// its comma-separated fields (account, exchange, contract, contract type, expiry, strike, lots,
// regime, customer type; the strike read by strtol, the lots by strtod, so that "nan" and "inf"
// come too), over the risk parameter files of the sample and the placement fixture. Then two
// margin runs, each of a set of its own, through a results callback and a detail callback. Besides
// the checks of every call: the detail fragments of a set join into a well-formed document, the
// two runs deliver the same rows and fragments, and the figures are finite (gated: finite).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "fuzz/fuzzSupport.h"
#include "fuzz/marginRuns.h"

using namespace ZeqFuzz;

namespace {

class Results : public ZEQ_ResultsCallbackBase {
public:
    int32_t Invoke(uint32_t, const char* account, const char* exchange, const char* combinedContract,
                   const char* currency, uint32_t scenario, double scanningRisk, double strategySpreadCharge,
                   double intermonthSpreadCharge, double promptDateCharge, double intercontractCredit,
                   double shortOptionCharge, double baseInitialMargin, double clearingHouseRatio,
                   double clearingHouseMargin, double customerRatio, double initialMargin) override
    {
        std::ostringstream row;
        row.precision(17);
        row << account << '|' << exchange << '|' << combinedContract << '|' << currency << '|' << scenario;
        for (const double figure : {scanningRisk, strategySpreadCharge, intermonthSpreadCharge, promptDateCharge,
                                    intercontractCredit, shortOptionCharge, baseInitialMargin, clearingHouseRatio,
                                    clearingHouseMargin, customerRatio, initialMargin}) {
            row << '|' << figure;
            if (Enabled("finite")) {
                ZEQ_FUZZ_CHECK(std::isfinite(figure), "a result figure is not finite: " + row.str());
            }
        }
        rows.push_back(row.str());
        return 0;
    }
    std::vector<std::string> rows;
};

class Detail : public ZEQ_ResultsDetailCallbackBase {
public:
    int32_t Invoke(uint32_t, const char* xml) override
    {
        text += xml;
        return 0;
    }
    std::string text;
};

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) {
        fields.push_back(field);
    }
    fields.resize(9);
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Begin();
    size_t mark = LoadFixtureParameters();
    Results results[2];
    Detail details[2];
    uint32_t outcomes[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        const uint32_t set = ZEQ_OpenPositionSet(&results[run], &details[run], false, true);
        mark = CheckResult(set > 0xFFFF ? 0 : set, "ZEQ_OpenPositionSet", mark).size();
        ZEQ_FUZZ_CHECK(set > 0xFFFF, "no set opened: " + std::to_string(set));
        std::stringstream lines(text);
        std::string line;
        int added = 0;
        while (std::getline(lines, line) && added < 200) {
            const std::vector<std::string> f = Split(line);
            const int32_t strike = static_cast<int32_t>(std::strtol(f[5].c_str(), nullptr, 10));
            const double lots = std::strtod(f[6].c_str(), nullptr);
            const uint32_t result = ZEQ_AddPositionToSet(set, f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(),
                                                         f[4].c_str(), strike, lots, f[7].c_str(), f[8].c_str());
            mark = CheckResult(result, "ZEQ_AddPositionToSet", mark).size();
            ++added;
        }
        ZEQ_ResetWarningCount();
        outcomes[run] = ZEQ_CalculateMarginsForSet(set, true, false);
        mark = CheckResult(outcomes[run], "ZEQ_CalculateMarginsForSet", mark).size();
        // The set's detail document lasts as long as the set: its closing tag comes with the close.
        const uint32_t closed = ZEQ_ClosePositionSet(set);
        mark = CheckResult(closed, "ZEQ_ClosePositionSet", mark).size();
        ZEQ_FUZZ_CHECK(closed == 0, "the set does not close: " + std::to_string(closed));
        std::string why;
        if (!WellFormedXml(details[run].text, Enabled("xml-control"), why)) {
            Fail("detail XML well formed", why + "\n" + details[run].text);
        }
    }
    ZEQ_FUZZ_CHECK(outcomes[0] == outcomes[1], "identical runs gave " + std::to_string(outcomes[0]) + " and " +
                                                   std::to_string(outcomes[1]));
    if (outcomes[0] <= 1) {
        ZEQ_FUZZ_CHECK(results[0].rows == results[1].rows, "identical runs delivered other rows");
        ZEQ_FUZZ_CHECK(WithoutStamps(details[0].text) == WithoutStamps(details[1].text),
                       "identical runs delivered other fragments");
    }
    return 0;
}
