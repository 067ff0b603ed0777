#ifndef TOLVARIN_GENERATOR_NOLVROWS_H
#define TOLVARIN_GENERATOR_NOLVROWS_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/field.h"
#include "common/record.h"

namespace Tolvarin::Calc {

// The NOLV parameter file's data rows as a generation indexes them while the file is read. The
// file stays open for the whole generation and its rows are read again by row number, so the
// tables hold row numbers only: the rows of a logical commodity in file order, by the record
// that is made from them. A row is indexed only when its kind was switched on by an earlier
// "REC" row.
struct NolvRows {
    using Row = FileHandling::Record<FileHandling::DelimitedField>;
    // Row numbers of each logical commodity, in file order.
    using ByLogical = std::map<std::string, std::vector<uint32_t>>;

    // The kinds that "REC" rows switched on; a kind once on stays on.
    std::set<std::string> kindsInUse;

    // "ICS", in file order: the intercontract spreads (records "14").
    std::vector<uint32_t> ics;
    // "LOG", the last of each logical commodity: its combined contract (record "30").
    std::map<std::string, uint32_t> log;
    // "CON", the last of each (physical commodity, generic type): the scanning range, volatility
    // shift and position allocation of its contract.
    std::map<std::pair<std::string, std::string>, uint32_t> con;
    // "IMT": the month tiers of the combined contract (record "31").
    ByLogical imt;
    // "SCT": the tiers of the expiries' scaling factors.
    ByLogical sct;
    // "IMS": the intermonth tier spreads (records "32"), and "ISL" by (logical commodity, SpreadNo):
    // the legs of each spread.
    ByLogical ims;
    std::map<std::pair<std::string, int32_t>, std::vector<uint32_t>> isl;
    // "SMC": the prompt date charges (records "33"), and "SMT": their templates.
    ByLogical smc;
    ByLogical smt;
    // "ICT": the intercontract tiers (records "34").
    ByLogical ict;
    // "SSP": the strategy spreads (records "35").
    ByLogical ssp;

    // Empties the tables and the kinds in use, for a new generation.
    void Clear();
    // A "REC" row: notes what it finds and switches its kind on when its RecordInUse is "y" in any case.
    void Switch(const Row& row);
    // A data row of the kind at row number line: indexed when its kind is in use; rows of other
    // kinds are passed over.
    void Index(const std::string& kind, const Row& row, uint32_t line);
};

} // namespace Tolvarin::Calc

#endif
