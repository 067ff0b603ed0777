#ifndef TOLVARIN_GENERATORINPUTS_NOLVLAYOUTS_H
#define TOLVARIN_GENERATORINPUTS_NOLVLAYOUTS_H

#include "generator-inputs/inputLayout.h"

// The row layouts of the NOLV exchange parameter file. Column 1 is the Identifier ("HDR" or
// "DAT"), column 2 the row kind: the interface name on a header row, a three-letter kind on every
// other row. The logical commodity row has one layout per format version.
namespace Tolvarin::Params::NolvLayouts {

extern const InputLayout HeaderV4;        // "NOLV4 Parameters", 6 columns
extern const InputLayout HeaderV5;        // "NOLV5 Parameters", 6 columns
extern const InputLayout HeaderV6;        // "NOLV6 Parameters", 7 columns: with the exchange short name
extern const InputLayout HeaderV7;        // "NOLV7 Parameters", 7 columns
extern const InputLayout HeaderV8;        // "NOLV8 Parameters", 7 columns
extern const InputLayout RecordType;      // "REC": switches a row kind on
extern const InputLayout LogicalCommodityV5;  // "LOG" in versions 4 and 5, 19 columns
extern const InputLayout LogicalCommodityV6;  // "LOG" in version 6, 18 columns: no extreme price shift
extern const InputLayout LogicalCommodityV7;  // "LOG" in version 7, 21 columns
extern const InputLayout LogicalCommodityV8;  // "LOG" in version 8, 22 columns
extern const InputLayout PhysicalCommodity;   // "CON"
extern const InputLayout StrategySpread;      // "SSP"
extern const InputLayout IntermonthTier;      // "IMT"
extern const InputLayout IntermonthSpread;    // "IMS"
extern const InputLayout IntermonthSpreadLeg; // "ISL"
extern const InputLayout SpotMonthCharge;     // "SMC"
extern const InputLayout SpotMonthChargeTemplate;  // "SMT"
extern const InputLayout ScrafTiers;          // "SCT": scaling factor tiers
extern const InputLayout IntercontractTier;   // "ICT"
extern const InputLayout IntercontractSpread; // "ICS": four legs of Exch, Log, Tier, Ratio and Side

} // namespace Tolvarin::Params::NolvLayouts

#endif
