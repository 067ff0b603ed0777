/*
 * Turns a message id into its text. The texts stand in a constant array of id and text pairs,
 * which the first caller of either member copies into a map held by a function-local static; later
 * calls read that same map. GetMessage looks the id up there and returns a copy of the text, while
 * Initialise only brings the map into being ahead of time. An id without an entry ends in an
 * exception that itself uses message 10, so that entry has to stay in the array.
 */
#include "common/resourceHandler.h"

#include <map>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"

namespace Tolvarin::Common {

namespace {

// A plain aggregate, so that the array can be filled from brace lists and needs no code at
// start-up.
struct TableEntry {
    // Ids have gaps (7 is followed by 10, 31 by 200), so a row's position says nothing about its
    // id and look-ups go by value.
    int32_t id;
    // Points at a string literal, which lives as long as the program, so nothing has to free it.
    const char* text;
};

// Texts exactly as hosts and log readers know them, misspellings included.
const TableEntry kMessages[] = {
    {1, "Operation successful, but warnings were generated"},
    {2, "Unknown Record at line: @@; Data: @@"},
    {3, "Potential Data Problem at line: @@; Reason: @@"},
    {4, "Position Record Ignored at line: @@; Reason: @@; Data: @@"},
    {5, "The Business Date value given @@ does not match value held @@"},
    {6, "Missing Delta Spread Ratio on Record: @@ (assuming 1)"},
    {7, "Missing Customer Ratio for @@ @@ - assuming 1"},
    {10, "Internal Error: @@"},
    {11, "Memory Allocation Failure: @@"},
    {12, "Badly formed/empty field: @@"},
    {13, "Unknown field: @@ - truncated record?"},
    {14, "The warning limit of @@ has been exceeded"},
    {15, "Failed to open file: @@"},
    {16, "Failed to close file: @@"},
    {17, "Invalid Risk Parameter File: @@"},
    {18, "Duplicate Risk Parameter File: @@"},
    {19, "Exchange @@ has already been loaded"},
    {20, "No Risk Parameter Files have been loaded"},
    {21, "No Positions have been loaded"},
    {22, "Processing aborted by user"},
    {23, "Unable to find risk array for position at line: @@; Data: @@"},
    {24, "Using a risk array with strike of @@ instead"},
    {25, "All Risk Parameter Files must have the same number of scenarios"},
    {26, "The number of scenarios defined in the header record @@ is not the same as the number of scenario records @@"},
    {27, "Method 2 Spreads must have a priority of 999 or less @@"},
    {28, "Unknown Position Set Id: @@; no position set with that Id has been opened"},
    {29, "Invalid Position Set Id: @@; the position set to which it refers has been closed"},
    {30, "Invalid Net Open Lots at line: @@; Data: @@"},
    {31, "Margin figure is not a finite number for account: @@; combined contract: @@"},
    {200, "Expiry In Delivery: @@"},
    {201, "CON Record Ignored at line: @@"},
    {202, "No Scraf Tiers defined for: @@ - assuming factor of 1"},
    {203, "Missing Scraf Tier for expiry: @@ @@ - assuming factor of 1"},
    {204, "Unable to find reference contract for @@"},
    {205, "Unable to find relative expiry: @@ - assuming @@"},
    {206, "Unable to find ISL record for IMS spread number: @@ - not writing record 32"},
    {207, "Unknown strategy type @@ for logical commodity: @@ - ignored"},
    {208, "Unknown period type @@ for logical commodity: @@ - ignored"},
    {300, "Invalid Date: @@"},
    {301, "Invalid Price Model @@ for physical commodity: @@"},
    {400, "Unable to locate product @@ in Risk Parameter File"},
    {401, "Unable to locate logical commodity @@ in Risk Parameter File"},
    {402, "Unable to locate contract @@ from Contracts And Settlements File"},
    {403, "Unable to locate contract type @@"},
    {404, "Unable to find reference contract for @@ - not proceeding"},
    {405, "Option contract @@ defined as expiring into underlying futures contract @@ - however, the underlying cannot be found within the combined contract @@"},
    {406, "Unable to find underlying expiry @@ - not proceeding"},
    {407, "Unable to find underlying series @@ - not proceeding"},
    {408, "Exipry in the past - ignoring: @@"},
    {409, "Missing mandatory @@ data from: @@"},
    {410, "Expiry Index @@ not present in set of Expiry Dates for contract @@"},
    {411, "Cant find interest rates for currency: @@"},
    {412, "Unable to find mapped contract for @@ - not proceeding"},
    {413, "Position Allocation Denormalisation Threshold has been breached"},
    {414, "Duplicate Clearing House Margin Ratio Record for combined contract @@"},
};

// The process-wide table, built by its first user: the initialisation of a static is
// thread-safe, so threads that ask for their first message at the same time all find it whole.
const std::map<int32_t, std::string>& Table()
{
    // The lambda runs once. If it throws, for example when memory runs out, the static counts as
    // not initialised and the next caller builds the table again from the start.
    static const std::map<int32_t, std::string> table = [] {
        std::map<int32_t, std::string> built;
        for (const TableEntry& entry : kMessages) {
            // emplace keeps the entry already there, so when an id occurs twice in the array the
            // earlier text stands and the later one has no effect.
            built.emplace(entry.id, entry.text);
        }
        return built;
    }();
    return table;
}

} // namespace

void ResourceHandler::Initialise()
{
    // The reference is dropped because only the side effect counts: the static's initialiser runs,
    // or, when the table exists already, nothing happens.
    Table();
}

// Takes no lock: the map is constant once built, and concurrent look-ups in it do not disturb each
// other. Returning by value means that a caller can fill in the text without changing the table.
std::string ResourceHandler::GetMessage(int32_t id)
{
    const std::map<int32_t, std::string>& table = Table();
    const auto found = table.find(id);
    // Id 8, for instance, has no row, so it raises error 10 with the argument "Unknown Resouce Id:
    // 8".
    if (found == table.end()) {
        // The text of id 10 is in the table, so this cannot recurse.
        ZEQ_THROW(Message(10).Arg("Unknown Resouce Id: " + ToString(id)));
    }
    return found->second;
}

} // namespace Tolvarin::Common
