#ifndef TOLVARIN_COMMON_ENTRYOPERATION_H
#define TOLVARIN_COMMON_ENTRYOPERATION_H

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "common/errorException.h"

namespace Tolvarin::Common {

// Whether an entry operation ends with the outcome report (message 1 and result 1 while warnings
// are counted).
enum class OutcomeReport { None, Closing };

namespace Detail {

// Turns anything thrown into the error the operation reports: error exceptions as they are, an
// allocation failure as error 11, anything else as error 10.
ErrorException ToErrorException(std::exception_ptr thrown);

// Logs the error entry of a failed operation; an error raised while logging (a log callback that
// aborts) replaces it, and is logged in turn to the file only. Returns the code to report.
int32_t LogFailure(const ErrorException& error);

// The outcome report of a successful operation: when warnings are counted, logs message 1, counts
// it and returns true (result 1). May raise 14 or 22.
bool ReportOutcome();

} // namespace Detail

// Runs one entry operation of the engine or the generator: the body in one guarded section, every
// error logged as "ERR" and returned as its id, then (for operations that have one) the outcome
// report. onFailure runs after the error entry of a failed operation (the parameter unload of a
// failed load, the closing of result files). Nothing thrown leaves this function.
template <typename Result, typename Body, typename OnFailure>
Result RunEntryOperation(OutcomeReport report, Body&& body, OnFailure&& onFailure)
{
    Result result{};
    try {
        try {
            result = body();
            if (report == OutcomeReport::Closing && Detail::ReportOutcome()) {
                result = 1;
            }
            return result;
        } catch (...) {
            const int32_t code = Detail::LogFailure(Detail::ToErrorException(std::current_exception()));
            try {
                onFailure();
            } catch (...) {
                Detail::LogFailure(Detail::ToErrorException(std::current_exception()));
            }
            return static_cast<Result>(static_cast<uint32_t>(code));
        }
    } catch (...) {
        // Only reachable when logging itself fails in a way the logger cannot report.
        return static_cast<Result>(10);
    }
}

template <typename Result, typename Body>
Result RunEntryOperation(OutcomeReport report, Body&& body)
{
    return RunEntryOperation<Result>(report, static_cast<Body&&>(body), [] {});
}

} // namespace Tolvarin::Common

#endif
