#ifndef TOLVARIN_GENERATORINPUTS_PRODUCTFILES_H
#define TOLVARIN_GENERATORINPUTS_PRODUCTFILES_H

#include "generator-inputs/inputFile.h"
#include "generator-inputs/inputLayout.h"
#include "generator-inputs/inputLayouts.h"

// The generator's product inputs: the products, the series with their settlements, and the
// position allocation between series.
namespace Tolvarin::Params {

// The row definitions of the files below, each declared by its layout.
using GENProduct = InputRecord<InputLayouts::Product>;
using GENContractAndSettlement = InputRecord<InputLayouts::ContractAndSettlement>;
using PAHeader = InputRecord<InputLayouts::PAHeader>;
using PADetail = InputRecord<InputLayouts::PADetail>;

// "productsFile"
class GENProductsFile : public InputFile<Presence::Required, Rows::Kept, GENProduct> {
public:
    using InputFile::InputFile;
};
// "contractsAndSettlementsFile": one row per series, each released once its callback returns
class GENContractsAndSettlementsFile
    : public InputFile<Presence::Required, Rows::Released, GENContractAndSettlement> {
public:
    using InputFile::InputFile;
};
// "positionAllocationFile"
class PositionAllocationFile : public InputFile<Presence::Required, Rows::Kept, PAHeader, PADetail> {
public:
    using InputFile::InputFile;
};

} // namespace Tolvarin::Params

#endif
