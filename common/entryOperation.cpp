/*
 * Reduces whatever an entry operation throws to one code: the exception is first normalised, then
 * logged, and a successful body goes through the warning report instead.
 */
#include "common/entryOperation.h"

#include "common/logger.h"
#include "common/message.h"
#include "common/resourceHandler.h"

namespace Tolvarin::Common::Detail {

ErrorException ToErrorException(std::exception_ptr thrown)
{
    try {
        // Rethrowing recovers the type; bad_alloc must be caught before its base std::exception,
        // or it would yield 10, not 11.
        std::rethrow_exception(thrown);
    } catch (const ErrorException& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return ErrorException(__FILE__, __LINE__, 11, Message(11).Arg("Out of memory").Text());
    } catch (const std::exception& other) {
        return ErrorException(__FILE__, __LINE__, 10, Message(10).Arg(other.what()).Text());
    } catch (...) {
        return ErrorException(__FILE__, __LINE__, 10, Message(10).Arg("Unknown exception").Text());
    }
}

int32_t LogFailure(const ErrorException& error)
{
    try {
        Log(static_cast<uint32_t>(error.Code()), "ERR", error.Message(), true);
        return error.Code();
    } catch (const ErrorException& raised) {
        // The log callback aborted: it is no longer called, so this entry reaches the file only.
        try {
            Log(static_cast<uint32_t>(raised.Code()), "ERR", raised.Message(), true);
        } catch (...) {
        }
        return raised.Code();
    } catch (...) {
        // Any other exception while logging, even bad_alloc, replaces the original code with 10.
        return 10;
    }
}

bool ReportOutcome()
{
    if (WarningCount() == 0) {
        return false;
    }
    // A throw here reaches RunEntryOperation's inner catch, so onFailure runs although the body
    // succeeded.
    LogWarning(Message(1));
    return true;
}

} // namespace Tolvarin::Common::Detail
