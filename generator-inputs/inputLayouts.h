#ifndef TOLVARIN_GENERATORINPUTS_INPUTLAYOUTS_H
#define TOLVARIN_GENERATORINPUTS_INPUTLAYOUTS_H

#include "generator-inputs/inputLayout.h"

// The row layouts of the risk array generator's comma-separated input files, one per record
// definition. A file with a header and a detail definition declares both with the same columns.
namespace Tolvarin::Params::InputLayouts {

// Reference data
extern const InputLayout Scenario;                 // "Scenario", scenarios file
extern const InputLayout ContractType;             // "ContractType", contract types file
extern const InputLayout Currency;                 // "Currency", currencies file
extern const InputLayout MarginGroups;             // "MarginGroups", margin groups file
extern const InputLayout CustMRHeader;             // "CustMRHeaderRecord", customer margin ratios file
extern const InputLayout CustMRDetail;             // "CustMRDetailRecord"
extern const InputLayout ClearingHouseMRHeader;    // "ClearingHouseMRHeaderRecord", clearing house ratios
extern const InputLayout ClearingHouseMRDetail;    // "ClearingHouseMRDetailRecord"
extern const InputLayout ParamOverride;            // "GENParamOverride", parameter overrides file

// Products
extern const InputLayout Product;                  // "Product", products file
extern const InputLayout ContractAndSettlement;    // "ContractAndSettlements", contracts and settlements
extern const InputLayout PAHeader;                 // "PAHeaderRecord", position allocation file
extern const InputLayout PADetail;                 // "PADetailRecord"

// Market data
extern const InputLayout IRHeader;                 // "IRHeaderRecord", interest rates file
extern const InputLayout IRDetail;                 // "IRDetailRecord"
extern const InputLayout DIVHeader;                // "DIVHeaderRecord", dividends file
extern const InputLayout DIVDetail;                // "DIVDetailRecord"
extern const InputLayout PMHeader;                 // "PMHeaderRecord", price models file
extern const InputLayout PMDetail;                 // "PMDetailRecord"

} // namespace Tolvarin::Params::InputLayouts

#endif
