/*
 * Builds the shared set of pricing models once and resolves codes and commodities to them. A
 * caller usually goes from commodity to code through the assignments, then from code to model. The
 * set of models is fixed after construction, while assignments can change at any time and have no
 * lock of their own.
 */
#include "pricing/priceModelFactory.h"

#include <atomic>
#include <mutex>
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

} // namespace

PriceModelFactory& PriceModelFactory::Instance()
{
    // Made once even when the generator's threads ask at the same moment.
    static std::atomic<PriceModelFactory*> instance{nullptr};
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // filled model map, without taking the lock.
    PriceModelFactory* factory = instance.load(std::memory_order_acquire);
    if (factory != nullptr) {
        return *factory;
    }
    static std::mutex making;
    const std::lock_guard<std::mutex> lock(making);
    // Read again because another thread may have built the factory while this one waited; the
    // mutex already gives the ordering, so relaxed is enough.
    factory = instance.load(std::memory_order_relaxed);
    if (factory == nullptr) {
        try {
            factory = new PriceModelFactory();
        } catch (const std::bad_alloc&) {
            ZEQ_THROW(Common::Message(11).Arg("Instantiating PriceModelFactory"));
        }
        instance.store(factory, std::memory_order_release);
    }
    return *factory;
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
    // The reference stays good for the life of the process, as neither models nor the factory are
    // ever removed.
    return *found->second;
}

// Callers must keep this apart from lookups on other threads, since it changes the map that
// GetPriceModelCode reads.
void PriceModelFactory::SetPriceModel(const std::string& commodity, const std::string& code)
{
    if (m_models.find(code) == m_models.end()) {
        ZEQ_THROW(Common::Message(301).Arg(code).Arg(commodity));
    }
    // The code is checked as given but stored in upper case, and that stored form is what
    // GetPriceModelCode returns.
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
