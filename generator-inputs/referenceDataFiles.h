#ifndef TOLVARIN_GENERATORINPUTS_REFERENCEDATAFILES_H
#define TOLVARIN_GENERATORINPUTS_REFERENCEDATAFILES_H

#include "generator-inputs/inputFile.h"
#include "generator-inputs/inputLayout.h"
#include "generator-inputs/inputLayouts.h"

// The generator's reference data inputs: scenarios, contract types, currencies, margin groups, the
// customer and clearing house margin ratios and the parameter overrides.
namespace Tolvarin::Params {

// The row definitions of the files below, each declared by its layout.
using GENScenario = InputRecord<InputLayouts::Scenario>;
using GENContractType = InputRecord<InputLayouts::ContractType>;
using GENCurrency = InputRecord<InputLayouts::Currency>;
using GENMarginGroups = InputRecord<InputLayouts::MarginGroups>;
using CustMRHeader = InputRecord<InputLayouts::CustMRHeader>;
using CustMRDetail = InputRecord<InputLayouts::CustMRDetail>;
using ClearingHouseMRHeader = InputRecord<InputLayouts::ClearingHouseMRHeader>;
using ClearingHouseMRDetail = InputRecord<InputLayouts::ClearingHouseMRDetail>;
using GENParamOverride = InputRecord<InputLayouts::ParamOverride>;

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
