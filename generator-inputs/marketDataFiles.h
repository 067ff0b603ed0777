#ifndef TOLVARIN_GENERATORINPUTS_MARKETDATAFILES_H
#define TOLVARIN_GENERATORINPUTS_MARKETDATAFILES_H

#include "generator-inputs/inputFile.h"
#include "generator-inputs/inputLayout.h"
#include "generator-inputs/inputLayouts.h"

// The generator's optional market data inputs for option valuation: interest rate curves per
// currency, dividends per underlying, and the price model of each physical commodity.
namespace Tolvarin::Params {

// The row definitions of the files below, each declared by its layout.
using IRHeader = InputRecord<InputLayouts::IRHeader>;
using IRDetail = InputRecord<InputLayouts::IRDetail>;
using DIVHeader = InputRecord<InputLayouts::DIVHeader>;
using DIVDetail = InputRecord<InputLayouts::DIVDetail>;
using PMHeader = InputRecord<InputLayouts::PMHeader>;
using PMDetail = InputRecord<InputLayouts::PMDetail>;

// "interestRatesFile"
class InterestRateFile : public InputFile<Presence::Optional, Rows::Kept, IRHeader, IRDetail> {
public:
    using InputFile::InputFile;
};
// "dividendsFile"
class DividendsFile : public InputFile<Presence::Optional, Rows::Kept, DIVHeader, DIVDetail> {
public:
    using InputFile::InputFile;
};
// "priceModelsFile"
class PriceModelFile : public InputFile<Presence::Optional, Rows::Kept, PMHeader, PMDetail> {
public:
    using InputFile::InputFile;
};

} // namespace Tolvarin::Params

#endif
