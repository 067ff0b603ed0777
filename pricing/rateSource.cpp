/*
 * Holds one process-wide pointer to the current market data source, neither owned nor locked, null
 * until registration.
 */
#include "pricing/rateSource.h"

namespace Tolvarin::Calc {

namespace {

const RateSource* g_rateSource = nullptr;

} // namespace

RateSource::~RateSource() = default;

void RegisterRateSource(const RateSource* source)
{
    g_rateSource = source;
}

const RateSource* RegisteredRateSource()
{
    return g_rateSource;
}

} // namespace Tolvarin::Calc
