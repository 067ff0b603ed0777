#ifndef TOLVARIN_GENERATORINPUTS_REFERENCEDATAFILES_H
#define TOLVARIN_GENERATORINPUTS_REFERENCEDATAFILES_H

#include "generator-inputs/inputFile.h"
#include "generator-inputs/inputLayout.h"
#include "generator-inputs/inputLayouts.h"

// The generator's reference data inputs: scenarios, contract types, currencies, margin groups, the
// customer and clearing house margin ratios and the parameter overrides.
namespace Tolvarin::Params {

class GENScenario : public InputRecord<InputLayouts::Scenario> {
public:
    using InputRecord::InputRecord;
};
class GENContractType : public InputRecord<InputLayouts::ContractType> {
public:
    using InputRecord::InputRecord;
};
class GENCurrency : public InputRecord<InputLayouts::Currency> {
public:
    using InputRecord::InputRecord;
};
class GENMarginGroups : public InputRecord<InputLayouts::MarginGroups> {
public:
    using InputRecord::InputRecord;
};
class CustMRHeader : public InputRecord<InputLayouts::CustMRHeader> {
public:
    using InputRecord::InputRecord;
};
class CustMRDetail : public InputRecord<InputLayouts::CustMRDetail> {
public:
    using InputRecord::InputRecord;
};
class ClearingHouseMRHeader : public InputRecord<InputLayouts::ClearingHouseMRHeader> {
public:
    using InputRecord::InputRecord;
};
class ClearingHouseMRDetail : public InputRecord<InputLayouts::ClearingHouseMRDetail> {
public:
    using InputRecord::InputRecord;
};
class GENParamOverride : public InputRecord<InputLayouts::ParamOverride> {
public:
    using InputRecord::InputRecord;
};

// "scenariosFile"
class GENScenariosFile : public InputFile<Presence::Required, Rows::Kept, GENScenario> {
public:
    using InputFile::InputFile;
};
// "contractTypesFile"
class GENContractTypesFile : public InputFile<Presence::Required, Rows::Kept, GENContractType> {
public:
    using InputFile::InputFile;
};
// "currenciesFile"
class GENCurrenciesFile : public InputFile<Presence::Required, Rows::Kept, GENCurrency> {
public:
    using InputFile::InputFile;
};
// "marginGroupsFile"
class GENMarginGroupsFile : public InputFile<Presence::Optional, Rows::Kept, GENMarginGroups> {
public:
    using InputFile::InputFile;
};
// "marginRatiosFile": the customer margin ratios per regulatory regime
class CustMarginRatiosFile : public InputFile<Presence::Optional, Rows::Kept, CustMRHeader, CustMRDetail> {
public:
    using InputFile::InputFile;
};
// "chMarginRatiosFile"
class ClearingHouseMarginRatiosFile
    : public InputFile<Presence::Optional, Rows::Kept, ClearingHouseMRHeader, ClearingHouseMRDetail> {
public:
    using InputFile::InputFile;
};
// "paramOverridesFile"
class GENParamOverrideFile : public InputFile<Presence::Optional, Rows::Kept, GENParamOverride> {
public:
    using InputFile::InputFile;
};

} // namespace Tolvarin::Params

#endif
