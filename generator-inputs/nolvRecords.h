#ifndef TOLVARIN_GENERATORINPUTS_NOLVRECORDS_H
#define TOLVARIN_GENERATORINPUTS_NOLVRECORDS_H

#include "generator-inputs/inputLayout.h"
#include "generator-inputs/nolvLayouts.h"

// The row definitions of the NOLV parameter file, one per row kind and, for the header and the logical
// commodity rows, per format version.
namespace Tolvarin::Params {

class HDRV4 : public InputRecord<NolvLayouts::HeaderV4> {
public:
    using InputRecord::InputRecord;
};
class HDRV5 : public InputRecord<NolvLayouts::HeaderV5> {
public:
    using InputRecord::InputRecord;
};
class HDRV6 : public InputRecord<NolvLayouts::HeaderV6> {
public:
    using InputRecord::InputRecord;
};
class HDRV7 : public InputRecord<NolvLayouts::HeaderV7> {
public:
    using InputRecord::InputRecord;
};
class HDRV8 : public InputRecord<NolvLayouts::HeaderV8> {
public:
    using InputRecord::InputRecord;
};
class REC : public InputRecord<NolvLayouts::RecordType> {
public:
    using InputRecord::InputRecord;
};
class LOGV5 : public InputRecord<NolvLayouts::LogicalCommodityV5> {
public:
    using InputRecord::InputRecord;
};
class LOGV6 : public InputRecord<NolvLayouts::LogicalCommodityV6> {
public:
    using InputRecord::InputRecord;
};
class LOGV7 : public InputRecord<NolvLayouts::LogicalCommodityV7> {
public:
    using InputRecord::InputRecord;
};
class LOGV8 : public InputRecord<NolvLayouts::LogicalCommodityV8> {
public:
    using InputRecord::InputRecord;
};
class CON : public InputRecord<NolvLayouts::PhysicalCommodity> {
public:
    using InputRecord::InputRecord;
};
class SSP : public InputRecord<NolvLayouts::StrategySpread> {
public:
    using InputRecord::InputRecord;
};
class IMT : public InputRecord<NolvLayouts::IntermonthTier> {
public:
    using InputRecord::InputRecord;
};
class IMS : public InputRecord<NolvLayouts::IntermonthSpread> {
public:
    using InputRecord::InputRecord;
};
class ISL : public InputRecord<NolvLayouts::IntermonthSpreadLeg> {
public:
    using InputRecord::InputRecord;
};
class SMC : public InputRecord<NolvLayouts::SpotMonthCharge> {
public:
    using InputRecord::InputRecord;
};
class SMT : public InputRecord<NolvLayouts::SpotMonthChargeTemplate> {
public:
    using InputRecord::InputRecord;
};
class SCT : public InputRecord<NolvLayouts::ScrafTiers> {
public:
    using InputRecord::InputRecord;
};
class ICT : public InputRecord<NolvLayouts::IntercontractTier> {
public:
    using InputRecord::InputRecord;
};
class ICS : public InputRecord<NolvLayouts::IntercontractSpread> {
public:
    using InputRecord::InputRecord;
};

} // namespace Tolvarin::Params

#endif
