#ifndef TOLVARIN_PRICING_PRICEMODELFACTORY_H
#define TOLVARIN_PRICING_PRICEMODELFACTORY_H

#include <map>
#include <memory>
#include <string>

#include "pricing/priceModel.h"

namespace Tolvarin::Calc {

// The registry of the price models: one shared instance of each model under its code, and the
// model code assigned to each physical commodity. Created on first use and never destroyed, so
// the assignments accumulate over every generation of the process.
class PriceModelFactory {
public:
    PriceModelFactory(const PriceModelFactory&) = delete;
    PriceModelFactory& operator=(const PriceModelFactory&) = delete;

    // The process-wide factory, created with its eleven models on the first call (on whichever
    // thread makes it); error 11 when it cannot be created (the next call tries again).
    static PriceModelFactory& Instance();

    // The model registered under exactly that code (case and spaces count); error 10 for an
    // unknown code.
    PriceModel& GetPriceModel(const std::string& code) const;

    // Assigns the model of that exact code to the commodity (taken unchanged), replacing an
    // earlier assignment; error 301 for an unknown code.
    void SetPriceModel(const std::string& commodity, const std::string& code);

    // The code assigned to exactly that commodity, else "B76ZR".
    std::string GetPriceModelCode(const std::string& commodity) const;

    // Makes every model forget the market data it keeps (PriceModel::ClearMarketData).
    void ClearMarketData();

private:
    PriceModelFactory();

    template <typename Model>
    void Register();

    std::map<std::string, std::unique_ptr<PriceModel>> m_models;
    std::map<std::string, std::string> m_assignments;
};

} // namespace Tolvarin::Calc

#endif
