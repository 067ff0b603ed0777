#ifndef TOLVARIN_GENERATOR_PRICEMODELSET_H
#define TOLVARIN_GENERATOR_PRICEMODELSET_H

#include <map>
#include <memory>
#include <string>

#include "pricing/priceModel.h"

namespace Tolvarin::Calc {

// One instance of each of the eleven price models under its code, owned by one valuing thread of
// the generator. A model keeps state between valuations (the trinomial trees and their market
// data, the dump element), so threads that value at the same time never share one; the instances
// here never dump. The model assignments stay with the PriceModelFactory.
class PriceModelSet {
public:
    PriceModelSet();
    PriceModelSet(const PriceModelSet&) = delete;
    PriceModelSet& operator=(const PriceModelSet&) = delete;
    ~PriceModelSet();

    // The model of exactly that code; error 10 for an unknown code, as the factory.
    PriceModel& Get(const std::string& code) const;

private:
    template <typename Model>
    void Add();

    std::map<std::string, std::unique_ptr<PriceModel>> m_models;
};

} // namespace Tolvarin::Calc

#endif
