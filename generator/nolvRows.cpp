/*
 * Sorts the parameter file's data rows into tables of row numbers.
 * Generator::OnNolvParameterRecord passes "REC" rows to Switch, which fills the set of kinds in
 * use, and other data rows to Index, which consults that set before storing anything.
 */
#include "generator/nolvRows.h"

#include "common/helpers.h"
#include "common/logger.h"

namespace Tolvarin::Calc {

// Assigning a fresh object resets every member, including any added later.
void NolvRows::Clear()
{
    *this = NolvRows();
}

void NolvRows::Switch(const Row& row)
{
    const std::string type = row["RecordType"].Value(true);
    const std::string inUse = row["RecordInUse"].Value(true);
    const std::string description = row["RecordDescription"].Value(true);
    Common::LogNote("Found REC row for " + type + " with RecordInUse value of " + inUse);
    if (Common::ToLower(inUse) == "y") {
        kindsInUse.insert(type);
        Common::LogNote("Data for " + type + " (" + description + ") WILL be used");
    } else {
        Common::LogNote("Data for " + type + " (" + description + ") WILL NOT be used");
    }
}

void NolvRows::Index(const std::string& kind, const Row& row, uint32_t line)
{
    if (kindsInUse.count(kind) == 0) {
        return;
    }
    if (kind == "ICS") {
        ics.push_back(line);
    } else if (kind == "CON") {
        con[{row["PhysicalCommodity"].Value(true), row["GenericType"].Value(true)}] = line;
    } else if (kind == "ISL") {
        // Keyed by spread number as well, so that one lookup yields all legs of a spread.
        isl[{row["LogicalCommodity"].Value(true), row["SpreadNo"].AsLong(true)}].push_back(line);
    } else if (kind == "LOG") {
        log[row["LogicalCommodity"].Value(true)] = line;
    } else {
        // These kinds differ only in their target table, so each is paired with a pointer to its
        // member. A kind in use that matches no entry is left unindexed.
        static const std::pair<const char*, ByLogical NolvRows::*> byLogical[] = {
            {"IMT", &NolvRows::imt}, {"IMS", &NolvRows::ims}, {"SMC", &NolvRows::smc}, {"SMT", &NolvRows::smt},
            {"ICT", &NolvRows::ict}, {"SSP", &NolvRows::ssp}, {"SCT", &NolvRows::sct}};
        for (const auto& [name, table] : byLogical) {
            if (kind == name) {
                (this->*table)[row["LogicalCommodity"].Value(true)].push_back(line);
                return;
            }
        }
    }
}

} // namespace Tolvarin::Calc
