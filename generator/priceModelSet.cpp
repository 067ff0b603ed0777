/*
 * Builds one instance of every price model when the set is constructed and keeps each under the
 * code its class reports. Get then only looks the code up, so valuing never creates a model.
 */
#include "generator/priceModelSet.h"

#include "common/errorException.h"
#include "common/message.h"
#include "pricing/bachelier.h"
#include "pricing/baronAdessiWhaley.h"
#include "pricing/black76.h"
#include "pricing/coxRossRubenstein.h"
#include "pricing/trinomialModels.h"

namespace Tolvarin::Calc {

template <typename Model>
void PriceModelSet::Add()
{
    // A code that is already present keeps its first model, since emplace does not replace an
    // entry.
    m_models.emplace(Model::Code(), std::make_unique<Model>());
}

PriceModelSet::PriceModelSet()
{
    Add<Black76>();
    Add<Black76ZeroRate>();
    Add<Bachelier>();
    Add<BachelierUncapped>();
    Add<CoxRossRubenstein>();
    Add<Black76AsianApprox>();
    Add<BaronAdessiWhaley>();
    Add<TrinomialDA>();
    Add<TrinomialDE>();
    Add<TrinomialYA>();
    Add<TrinomialYE>();
}

PriceModelSet::~PriceModelSet() = default;

PriceModel& PriceModelSet::Get(const std::string& code) const
{
    const auto found = m_models.find(code);
    if (found == m_models.end()) {
        ZEQ_THROW(Common::Message(10).Arg("Unknown Price Model Code " + code));
    }
    // The set keeps ownership; the reference is valid for as long as the set lives.
    return *found->second;
}

} // namespace Tolvarin::Calc
