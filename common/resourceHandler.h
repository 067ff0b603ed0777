#ifndef TOLVARIN_COMMON_RESOURCEHANDLER_H
#define TOLVARIN_COMMON_RESOURCEHANDLER_H

#include <cstdint>
#include <string>

namespace Tolvarin::Common {

// The message table: the numbered texts of every error, warning and note of the library, whose ids
// are also the result codes of the exported functions. Built on first use (on any thread, also on
// several at once), never changed after.
class ResourceHandler {
public:
    ResourceHandler() = delete;

    // A copy of the text of the id, "@@" placeholders unfilled. An id that is not in the table
    // raises error 10 "Internal Error: {Unknown Resouce Id: <id>}".
    static std::string GetMessage(int32_t id);

    // Builds the table when it is not built yet, so that an object constructed after this call is
    // destroyed before the table.
    static void Initialise();
};

} // namespace Tolvarin::Common

#endif
