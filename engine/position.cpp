#include "engine/position.h"

#include "common/helpers.h"

namespace Tolvarin::Positions {

std::string Position::ToString() const
{
    std::string text;
    for (const std::string* code : {&AccountCode, &ExchangeCode, &ContractCode, &ContractType, &ExpiryDate}) {
        text += *code;
        text += ',';
    }
    text += Common::FormatInteger(StrikePrice);
    text += ',';
    // Adding 0.0 turns a negative zero into zero, so no position reads "-0" lots.
    text += Common::FormatGeneral(NetOpenLots + 0.0);
    text += ',';
    text += Regime;
    text += ',';
    text += CustomerType;
    return text;
}

} // namespace Tolvarin::Positions
