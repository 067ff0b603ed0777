/*
 * Carries callbacks from the library to the host through one virtual Invoke per kind: log entries,
 * result rows and XML fragments. A host either derives from a base class or gives a plain
 * function, which one of the wrapper classes keeps and calls with unchanged arguments, handing
 * back its answer. The callers in the library thus need not know which way was used. No wrapper
 * tests its pointer, so each must be built around a non-null function.
 */
#include "api/zeq.h"

// The base callbacks do nothing; hosts derive from them. The destructors are defined here so the
// classes' vtables and type information exist once, in the library.

ZEQ_LogCallbackBase::~ZEQ_LogCallbackBase() = default;

// Zero lets the running call go on; a non-zero answer would abort it with error 22.
int32_t ZEQ_LogCallbackBase::Invoke(uint32_t, uint32_t, uint32_t, const char*)
{
    return 0;
}

ZEQ_ResultsCallbackBase::~ZEQ_ResultsCallbackBase() = default;

int32_t ZEQ_ResultsCallbackBase::Invoke(uint32_t, const char*, const char*, const char*, const char*, uint32_t,
                                        double, double, double, double, double, double, double, double, double,
                                        double, double)
{
    return 0;
}

ZEQ_ResultsDetailCallbackBase::~ZEQ_ResultsDetailCallbackBase() = default;

int32_t ZEQ_ResultsDetailCallbackBase::Invoke(uint32_t, const char*)
{
    return 0;
}

ZEQ_LogCallback::ZEQ_LogCallback(ZEQ_LogFunction function) : m_function(function) {}

ZEQ_LogCallback::~ZEQ_LogCallback() = default;

int32_t ZEQ_LogCallback::Invoke(uint32_t setId, uint32_t severity, uint32_t code, const char* message)
{
    return m_function(setId, severity, code, message);
}

ZEQ_ResultsCallback::ZEQ_ResultsCallback(ZEQ_ResultsFunction function) : m_function(function) {}

ZEQ_ResultsCallback::~ZEQ_ResultsCallback() = default;

int32_t ZEQ_ResultsCallback::Invoke(uint32_t setId, const char* account, const char* exchange,
                                    const char* combinedContract, const char* currency, uint32_t scenario,
                                    double scanningRisk, double strategySpreadCharge,
                                    double intermonthSpreadCharge, double promptDateCharge,
                                    double intercontractCredit, double shortOptionCharge,
                                    double baseInitialMargin, double clearingHouseRatio,
                                    double clearingHouseMargin, double customerRatio, double initialMargin)
{
    // Eleven doubles follow one another here, so the compiler would accept two swapped amounts;
    // the order has to match ZEQ_ResultsFunction exactly.
    return m_function(setId, account, exchange, combinedContract, currency, scenario, scanningRisk,
                      strategySpreadCharge, intermonthSpreadCharge, promptDateCharge, intercontractCredit,
                      shortOptionCharge, baseInitialMargin, clearingHouseRatio, clearingHouseMargin, customerRatio,
                      initialMargin);
}

ZEQ_ResultsDetailCallback::ZEQ_ResultsDetailCallback(ZEQ_ResultsDetailFunction function) : m_function(function) {}

ZEQ_ResultsDetailCallback::~ZEQ_ResultsDetailCallback() = default;

int32_t ZEQ_ResultsDetailCallback::Invoke(uint32_t setId, const char* xml)
{
    // The answer is passed on only to fit the interface, as a margin run ignores it.
    return m_function(setId, xml);
}
