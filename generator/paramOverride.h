#ifndef TOLVARIN_GENERATOR_PARAMOVERRIDE_H
#define TOLVARIN_GENERATOR_PARAMOVERRIDE_H

#include <string>
#include <utility>

namespace Tolvarin::Calc {

// The values of the parameter overrides file. Once a data row was taken every accessor returns its
// value, even an empty one; before that each returns the default it is given.
class ParamOverride {
public:
    // Takes the five values of a data row and marks the overrides loaded.
    void Load(std::string initialMarginGroup, std::string initialMarginGroupDescription, std::string exchangeCode,
              std::string exchangeShortName, std::string contractGroup)
    {
        InitialMarginGroup = std::move(initialMarginGroup);
        InitialMarginGroupDescription = std::move(initialMarginGroupDescription);
        ExchangeCode = std::move(exchangeCode);
        ExchangeShortName = std::move(exchangeShortName);
        ContractGroup = std::move(contractGroup);
        m_loaded = true;
    }

    bool Loaded() const { return m_loaded; }

    std::string InitialMarginGroupOr(const std::string& fallback) const { return Or(InitialMarginGroup, fallback); }
    std::string InitialMarginGroupDescriptionOr(const std::string& fallback) const
    {
        return Or(InitialMarginGroupDescription, fallback);
    }
    std::string ExchangeCodeOr(const std::string& fallback) const { return Or(ExchangeCode, fallback); }
    std::string ExchangeShortNameOr(const std::string& fallback) const { return Or(ExchangeShortName, fallback); }
    std::string ContractGroupOr(const std::string& fallback) const { return Or(ContractGroup, fallback); }

    std::string InitialMarginGroup;
    std::string InitialMarginGroupDescription;
    std::string ExchangeCode;
    std::string ExchangeShortName;
    std::string ContractGroup;

private:
    std::string Or(const std::string& value, const std::string& fallback) const { return m_loaded ? value : fallback; }

    bool m_loaded = false;
};

} // namespace Tolvarin::Calc

#endif
