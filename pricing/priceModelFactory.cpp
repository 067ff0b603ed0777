#include "pricing/priceModelFactory.h"

#include <new>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"
#include "pricing/bachelier.h"
#include "pricing/baronAdessiWhaley.h"
#include "pricing/black76.h"
#include "pricing/coxRossRubenstein.h"
#include "pricing/trinomialModels.h"

namespace Tolvarin::Calc {

namespace {

// The model of a commodity that has no assignment.
const char* const DefaultModelCode = "B76ZR";

PriceModelFactory* g_factory = nullptr;

} // namespace

PriceModelFactory& PriceModelFactory::Instance()
{
    if (g_factory == nullptr) {
        try {
            g_factory = new PriceModelFactory();
        } catch (const std::bad_alloc&) {
            ZEQ_THROW(Common::Message(11).Arg("Instantiating PriceModelFactory"));
        }
    }
    return *g_factory;
}

void PriceModelFactory::Destroy()
{
    delete g_factory;
    g_factory = nullptr;
}

template <typename Model>
void PriceModelFactory::Register()
{
    m_models.emplace(Model::Code(), std::make_unique<Model>());
}

PriceModelFactory::PriceModelFactory()
{
    Register<Black76>();
    Register<Black76ZeroRate>();
    Register<Bachelier>();
    Register<BachelierUncapped>();
    Register<CoxRossRubenstein>();
    Register<Black76AsianApprox>();
    Register<BaronAdessiWhaley>();
    Register<TrinomialDA>();
    Register<TrinomialDE>();
    Register<TrinomialYA>();
    Register<TrinomialYE>();
}

PriceModel& PriceModelFactory::GetPriceModel(const std::string& code) const
{
    const auto found = m_models.find(code);
    if (found == m_models.end()) {
        ZEQ_THROW(Common::Message(10).Arg("Unknown Price Model Code " + code));
    }
    return *found->second;
}

void PriceModelFactory::SetPriceModel(const std::string& commodity, const std::string& code)
{
    if (m_models.find(code) == m_models.end()) {
        ZEQ_THROW(Common::Message(301).Arg(code).Arg(commodity));
    }
    m_assignments[commodity] = Common::ToUpper(code);
}

void PriceModelFactory::ClearMarketData()
{
    for (auto& model : m_models) {
        model.second->ClearMarketData();
    }
}

std::string PriceModelFactory::GetPriceModelCode(const std::string& commodity) const
{
    const auto found = m_assignments.find(commodity);
    return found != m_assignments.end() ? found->second : DefaultModelCode;
}

} // namespace Tolvarin::Calc
