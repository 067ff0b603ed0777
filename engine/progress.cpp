#include "engine/progress.h"

#include <cmath>

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::Calc {

void ReportProgress(ZEQ_ProgressFunction progress, uint64_t done, uint64_t total, uint32_t& nextStep)
{
    if (progress == nullptr || total == 0) {
        return;
    }
    const double percent = std::trunc(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    // Beyond 100 per cent (more items than counted) no step can be met; avoids an out-of-range cast.
    if (percent < 0.0 || percent > 100.0 || static_cast<int64_t>(percent) != static_cast<int64_t>(nextStep)) {
        return;
    }
    if (progress(1, static_cast<int32_t>(nextStep), 100) != 0) {
        ZEQ_THROW(Common::Message(22));
    }
    nextStep += ProgressStepSize;
}

} // namespace Tolvarin::Calc
