#ifndef TOLVARIN_PRICING_COXROSSRUBENSTEIN_H
#define TOLVARIN_PRICING_COXROSSRUBENSTEIN_H

#include "pricing/priceModel.h"

namespace Tolvarin::Calc {

// Cox-Ross-Rubinstein binomial tree of an American option on a future, 98 steps whatever the
// time to expiry, early exercise tested at every node. "P" is a put, any other option type a
// call. Each thread keeps the whole powers of the last few move factors it valued and its last
// valuation, which the delta of the same inputs starts from.
class CoxRossRubenstein : public PriceModel {
public:
    static const char* Code() { return "CRR"; }

    // The number of tree steps.
    static constexpr int Steps = 98;

    bool RequiresPositivePrice() const override;
    double OptionValue(OptionInputs& inputs) override;
    // Forward difference over a 1% rise of the price; the inputs keep the raised price.
    double DeltaValue(OptionInputs& inputs) override;
};

} // namespace Tolvarin::Calc

#endif
