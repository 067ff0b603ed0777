/*
 * Looks up a margin group's exchanges by code, both overloads sharing one search that throws on an
 * absent code instead of inserting an entry.
 */
#include "model/marginGroup.h"

#include <utility>

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::Calc {

MarginGroup::MarginGroup(std::string code, std::string description)
    : Code(std::move(code)), Description(std::move(description))
{
}

const Exchange& MarginGroup::GetExchange(const std::string& code) const
{
    auto found = Exchanges.find(code);
    if (found == Exchanges.end()) {
        ZEQ_THROW(Common::Message(10).Arg("Exchange not present in margin group: " + code));
    }
    return found->second;
}

Exchange& MarginGroup::GetExchange(const std::string& code)
{
    // Without std::as_const this overload would call itself; the cast only restores access the
    // caller already had.
    return const_cast<Exchange&>(std::as_const(*this).GetExchange(code));
}

} // namespace Tolvarin::Calc
