/*
 * Public interface of the margin calculation library.
 *
 * Conventions for every function below:
 *  - Results: 0 is success; 1 is success while warnings are counted (reset them with
 *    ZEQ_ResetWarningCount); any other value is the id of the error that stopped the call (its
 *    text is in the log and in ZEQ_GetLastLogMessage). ZEQ_OpenPositionSet and
 *    ZEQ_OpenPositionSetPtr return a set id (counting down from 4294967295, never reused) or an
 *    error id; ZEQ_LoadedPositionCount returns a count or an error id.
 *  - Texts passed in are NUL-terminated and copied before use; a null pointer reads as the
 *    empty text. Texts returned are owned by the library and stay valid until the next call.
 *  - A null callback object or function means "no such callback".
 *  - Callback objects passed by the host stay the host's and must outlive their registration or
 *    position set; wrappers the library makes from plain functions are the library's.
 *  - bool is a one-byte flag (C99 bool).
 *  - Threading: call the library from one thread at a time. Every callback is called on the
 *    calling thread; while a large file is read, the library reads it ahead on threads of its own,
 *    and a risk array generation values its option series on threads of its own (one per core
 *    available by default); these end before the call returns. A callback may read (e.g. ZEQ_GetLastLogMessage) but must
 *    not change the loaded parameters, positions or position sets while a call is running.
 *  - C sees the callback classes as opaque types; C hosts use the ...Ptr variants.
 */
#ifndef ZEQ_H
#define ZEQ_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(ZEQ_BUILDING_LIBRARY)
#define ZEQ_API __attribute__((visibility("default")))
#else
#define ZEQ_API
#endif

/* Plain client functions. */
typedef int32_t (*ZEQ_LogFunction)(uint32_t setId, uint32_t severity, uint32_t code, const char* message);
typedef int32_t (*ZEQ_ResultsFunction)(uint32_t setId, const char* account, const char* exchange,
                                       const char* combinedContract, const char* currency, uint32_t scenario,
                                       double scanningRisk, double strategySpreadCharge,
                                       double intermonthSpreadCharge, double promptDateCharge,
                                       double intercontractCredit, double shortOptionCharge,
                                       double baseInitialMargin, double clearingHouseRatio,
                                       double clearingHouseMargin, double customerRatio, double initialMargin);
typedef int32_t (*ZEQ_ResultsDetailFunction)(uint32_t setId, const char* xml);
typedef int32_t (*ZEQ_ProgressFunction)(int32_t one, int32_t percent, int32_t hundred);

#ifdef __cplusplus

/* Log callback: severity 0 note, 1 warning, 2 error; code is the message id (0 for plain notes).
   A non-zero result aborts the running call with error 22; the library then no longer calls it. */
class ZEQ_API ZEQ_LogCallbackBase {
public:
    virtual ~ZEQ_LogCallbackBase();
    virtual int32_t Invoke(uint32_t setId, uint32_t severity, uint32_t code, const char* message);
};

/* Results callback: one call per result row; amounts are negated except the intercontract credit
   and the two ratios. A non-zero result stops the margin run with error 22. */
class ZEQ_API ZEQ_ResultsCallbackBase {
public:
    virtual ~ZEQ_ResultsCallbackBase();
    virtual int32_t Invoke(uint32_t setId, const char* account, const char* exchange,
                           const char* combinedContract, const char* currency, uint32_t scenario,
                           double scanningRisk, double strategySpreadCharge, double intermonthSpreadCharge,
                           double promptDateCharge, double intercontractCredit, double shortOptionCharge,
                           double baseInitialMargin, double clearingHouseRatio, double clearingHouseMargin,
                           double customerRatio, double initialMargin);
};

/* Results detail callback: XML fragments of a margin run; the result is ignored. */
class ZEQ_API ZEQ_ResultsDetailCallbackBase {
public:
    virtual ~ZEQ_ResultsDetailCallbackBase();
    virtual int32_t Invoke(uint32_t setId, const char* xml);
};

/* Wrappers the library makes around plain functions. */
class ZEQ_API ZEQ_LogCallback : public ZEQ_LogCallbackBase {
public:
    explicit ZEQ_LogCallback(ZEQ_LogFunction function);
    ~ZEQ_LogCallback() override;
    int32_t Invoke(uint32_t setId, uint32_t severity, uint32_t code, const char* message) override;
private:
    ZEQ_LogFunction m_function;
};

class ZEQ_API ZEQ_ResultsCallback : public ZEQ_ResultsCallbackBase {
public:
    explicit ZEQ_ResultsCallback(ZEQ_ResultsFunction function);
    ~ZEQ_ResultsCallback() override;
    int32_t Invoke(uint32_t setId, const char* account, const char* exchange, const char* combinedContract,
                   const char* currency, uint32_t scenario, double scanningRisk, double strategySpreadCharge,
                   double intermonthSpreadCharge, double promptDateCharge, double intercontractCredit,
                   double shortOptionCharge, double baseInitialMargin, double clearingHouseRatio,
                   double clearingHouseMargin, double customerRatio, double initialMargin) override;
private:
    ZEQ_ResultsFunction m_function;
};

class ZEQ_API ZEQ_ResultsDetailCallback : public ZEQ_ResultsDetailCallbackBase {
public:
    explicit ZEQ_ResultsDetailCallback(ZEQ_ResultsDetailFunction function);
    ~ZEQ_ResultsDetailCallback() override;
    int32_t Invoke(uint32_t setId, const char* xml) override;
private:
    ZEQ_ResultsDetailFunction m_function;
};

extern "C" {
#else
typedef struct ZEQ_LogCallbackBase ZEQ_LogCallbackBase;
typedef struct ZEQ_ResultsCallbackBase ZEQ_ResultsCallbackBase;
typedef struct ZEQ_ResultsDetailCallbackBase ZEQ_ResultsDetailCallbackBase;
#endif

/* Risk parameter files. lazyLoad keeps only references and reads records again when needed. */
ZEQ_API uint32_t ZEQ_LoadParameters(const char* path, bool lazyLoad);
ZEQ_API uint32_t ZEQ_UnloadParameters(void);

/* Position files into the library's internal position set. */
ZEQ_API uint32_t ZEQ_LoadPositions(const char* path, bool quietMissing, bool mapPositions, bool perFileKey);
ZEQ_API uint64_t ZEQ_LoadedPositionCount(void);
ZEQ_API uint32_t ZEQ_UnloadPositions(void);

/* Position sets filled by the host. Lots that are not a finite number within 1e15 either way are
   refused with error 30, from a call as from a position file line. */
ZEQ_API uint32_t ZEQ_OpenPositionSet(ZEQ_ResultsCallbackBase* results, ZEQ_ResultsDetailCallbackBase* detail,
                                     bool quietMissing, bool mapPositions);
ZEQ_API uint32_t ZEQ_OpenPositionSetPtr(ZEQ_ResultsFunction results, ZEQ_ResultsDetailFunction detail,
                                        bool quietMissing, bool mapPositions);
ZEQ_API uint32_t ZEQ_AddPositionToSet(uint32_t setId, const char* AccountCode, const char* ExchangeCode,
                                      const char* ContractCode, const char* ContractType, const char* ExpiryDate,
                                      int32_t StrikePrice, double NetOpenLots, const char* Regime,
                                      const char* CustomerType);
ZEQ_API uint32_t ZEQ_ClosePositionSet(uint32_t setId);

/* Margin runs. ZEQ_CalculateMargins writes the result rows to outputBase.csv (and outputBase.xml when
   xml is non-zero); the rows of positions loaded with perFileKey go to outputBase_KEY.csv (and .xml)
   instead, KEY being the name of their position file up to its first dot. An empty outputBase
   writes no result file.
   A margin figure that is not a finite number stops the run with error 31; a result file or dump
   that cannot be written completely with error 16 (a regular file is then removed). */
ZEQ_API uint32_t ZEQ_CalculateMarginsForSet(uint32_t setId, bool allowNearestStrike, bool capWfpr);
ZEQ_API uint32_t ZEQ_CalculateMargins(const char* outputBase, int32_t xml, bool allowNearestStrike,
                                      const char* dumpPath, bool capWfpr);
ZEQ_API void ZEQ_RegisterProgressCallback(ZEQ_ProgressFunction progress);

/* Version and risk array generation. A generation's files get their names only when it succeeds;
   it fails with error 17 or 26 rather than write a file the margin engine would refuse. */
ZEQ_API const char* ZEQ_GetVersionString(void);
ZEQ_API uint32_t ZEQ_GenerateRiskArrayFile(const char* settings);

/* Logging. The log file is the given name with ".xml" appended. mask: 1 notes, 2 warnings, 4 errors. */
ZEQ_API uint32_t ZEQ_OpenLogFile(const char* name);
ZEQ_API uint32_t ZEQ_CloseLogFile(void);
ZEQ_API void ZEQ_SetWarningThreshold(int32_t limit);
ZEQ_API void ZEQ_ResetWarningCount(void);
ZEQ_API const char* ZEQ_GetLastLogMessage(void);
ZEQ_API uint32_t ZEQ_GetLastLogCode(void);
ZEQ_API void ZEQ_RegisterLogCallback(ZEQ_LogCallbackBase* callback, uint32_t mask);
ZEQ_API void ZEQ_RegisterLogCallbackPtr(ZEQ_LogFunction function, uint32_t mask);

#ifdef __cplusplus
}
#endif

#endif
