/*
 * Keeps an exchange's combined contracts in a map by code, where a look-up of an absent code
 * raises an error instead of creating an empty entry.
 */
#include "model/exchange.h"

#include <utility>

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::Calc {

Exchange::Exchange(std::string code, std::string description, std::string fileIdentifier)
    : Code(std::move(code)), Description(std::move(description)), FileIdentifier(std::move(fileIdentifier))
{
}

void Exchange::AddCombinedContract(const std::string& code, const CombinedContract& combinedContract)
{
    CombinedContracts.try_emplace(code, combinedContract);
}

void Exchange::AddCombinedContract(const std::string& code, CombinedContract&& combinedContract)
{
    // When the code is already present, try_emplace does not move from its argument, so the
    // caller's object keeps its contents.
    CombinedContracts.try_emplace(code, std::move(combinedContract));
}

const CombinedContract& Exchange::GetCombinedContract(const std::string& code) const
{
    auto found = CombinedContracts.find(code);
    if (found == CombinedContracts.end()) {
        ZEQ_THROW(Common::Message(10).Arg("Combined Contract not present in exchange: " + code));
    }
    return found->second;
}

CombinedContract& Exchange::GetCombinedContract(const std::string& code)
{
    // The const overload does the search and raises the error; casting const away is allowed
    // because this object is not const here.
    return const_cast<CombinedContract&>(std::as_const(*this).GetCombinedContract(code));
}

} // namespace Tolvarin::Calc
