#ifndef TOLVARIN_ENGINE_PROGRESS_H
#define TOLVARIN_ENGINE_PROGRESS_H

#include <cstdint>

#include "api/zeq.h"

namespace Tolvarin::Calc {

// The step an operation that reports progress awaits first, and the distance between steps.
constexpr uint32_t FirstProgressStep = 10;
constexpr uint32_t ProgressStepSize = 10;

// One progress point of an operation: done items out of total. The progress function is called
// with (1, step, 100) when the whole percentage done (cut toward zero) equals the awaited step,
// which then rises by one step. A percentage that passes a step without equalling it is never
// reported, and nothing later in that operation either. Without a progress function or with a
// total of 0 nothing happens. A progress function that returns non-zero raises error 22.
void ReportProgress(ZEQ_ProgressFunction progress, uint64_t done, uint64_t total, uint32_t& nextStep);

} // namespace Tolvarin::Calc

#endif
