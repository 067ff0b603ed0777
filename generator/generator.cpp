#include "generator/generator.h"

#include "common/config.h"
#include "common/entryOperation.h"
#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::Calc {

Generator::Generator() = default;

Generator::~Generator() = default;

uint32_t Generator::GenerateRiskArrayFile(const std::string& settings)
{
    return Common::RunEntryOperation<uint32_t>(Common::OutcomeReport::Closing, [&]() -> uint32_t {
        Common::Config::Instance().Parse(settings);
        ZEQ_THROW(Common::Message(10).Arg("Risk array generation is not available in this build"));
    });
}

} // namespace Tolvarin::Calc
