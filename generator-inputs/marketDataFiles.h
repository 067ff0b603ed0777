#ifndef TOLVARIN_GENERATORINPUTS_MARKETDATAFILES_H
#define TOLVARIN_GENERATORINPUTS_MARKETDATAFILES_H

#include "generator-inputs/inputFile.h"
#include "generator-inputs/inputLayout.h"
#include "generator-inputs/inputLayouts.h"

// The generator's optional market data inputs for option valuation: interest rate curves per
// currency, dividends per underlying, and the price model of each physical commodity.
namespace Tolvarin::Params {

class IRHeader : public InputRecord<InputLayouts::IRHeader> {
public:
    using InputRecord::InputRecord;
};
class IRDetail : public InputRecord<InputLayouts::IRDetail> {
public:
    using InputRecord::InputRecord;
};
class DIVHeader : public InputRecord<InputLayouts::DIVHeader> {
public:
    using InputRecord::InputRecord;
};
class DIVDetail : public InputRecord<InputLayouts::DIVDetail> {
public:
    using InputRecord::InputRecord;
};
class PMHeader : public InputRecord<InputLayouts::PMHeader> {
public:
    using InputRecord::InputRecord;
};
class PMDetail : public InputRecord<InputLayouts::PMDetail> {
public:
    using InputRecord::InputRecord;
};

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
