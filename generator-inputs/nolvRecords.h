#ifndef TOLVARIN_GENERATORINPUTS_NOLVRECORDS_H
#define TOLVARIN_GENERATORINPUTS_NOLVRECORDS_H

#include "generator-inputs/inputLayout.h"
#include "generator-inputs/nolvLayouts.h"

// The row definitions of the NOLV parameter file, one per row kind and, for the header and the logical
// commodity rows, per format version.
namespace Tolvarin::Params {

using HDRV4 = InputRecord<NolvLayouts::HeaderV4>;
using HDRV5 = InputRecord<NolvLayouts::HeaderV5>;
using HDRV6 = InputRecord<NolvLayouts::HeaderV6>;
using HDRV7 = InputRecord<NolvLayouts::HeaderV7>;
using HDRV8 = InputRecord<NolvLayouts::HeaderV8>;
using REC = InputRecord<NolvLayouts::RecordType>;
using LOGV5 = InputRecord<NolvLayouts::LogicalCommodityV5>;
using LOGV6 = InputRecord<NolvLayouts::LogicalCommodityV6>;
using LOGV7 = InputRecord<NolvLayouts::LogicalCommodityV7>;
using LOGV8 = InputRecord<NolvLayouts::LogicalCommodityV8>;
using CON = InputRecord<NolvLayouts::PhysicalCommodity>;
using SSP = InputRecord<NolvLayouts::StrategySpread>;
using IMT = InputRecord<NolvLayouts::IntermonthTier>;
using IMS = InputRecord<NolvLayouts::IntermonthSpread>;
using ISL = InputRecord<NolvLayouts::IntermonthSpreadLeg>;
using SMC = InputRecord<NolvLayouts::SpotMonthCharge>;
using SMT = InputRecord<NolvLayouts::SpotMonthChargeTemplate>;
using SCT = InputRecord<NolvLayouts::ScrafTiers>;
using ICT = InputRecord<NolvLayouts::IntercontractTier>;
using ICS = InputRecord<NolvLayouts::IntercontractSpread>;

} // namespace Tolvarin::Params

#endif
