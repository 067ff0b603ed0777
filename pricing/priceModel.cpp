/*
 * Writes the optional XML dump of a valuation and supplies defaults that models inherit.
 * DumpInputs opens an outer element that stays open while the model works, and DumpOutput or,
 * after a failure, CloseValuationElement ends it. The flag and the open element belong to the
 * calling thread, so the calls for one valuation must all be made on that thread.
 */
#include "pricing/priceModel.h"

namespace Tolvarin::Calc {

namespace {

constexpr double DefaultModelVolatility = 0.4;

void WriteNumberInput(const char* name, const char* param, double value)
{
    Common::XmlElement element = Common::XmlOpenWithAttributeDouble(name, {"param", param}, value);
    Common::XmlClose(element);
}

void WriteTextInput(const char* name, const char* param, const std::string& text)
{
    Common::XmlElement element = Common::XmlOpenWithAttribute(name, {"param", param}, text);
    Common::XmlClose(element);
}

} // namespace

PriceModel::~PriceModel() = default;

void PriceModel::ClearMarketData() {}

double PriceModel::DefaultVolatility() const
{
    return DefaultModelVolatility;
}

void PriceModel::DumpInputs(const OptionInputs& inputs)
{
    DumpState& state = m_dumpState.Get();
    // An element left by a valuation that failed belongs to an option dump that has ended.
    state.valuationElement.reset();
    if (!state.dump) {
        return;
    }
    // Held on the heap because it must stay open after this method returns, so that the output
    // lands inside it.
    state.valuationElement = std::make_unique<Common::XmlElement>(Common::XmlOpen("OptionValue", "", false));
    Common::XmlElement element = Common::XmlOpen("Inputs", "", false);
    WriteTextInput("OptionType", "CP", inputs.m_optionType);
    WriteNumberInput("UnderlyingPrice", "S", inputs.m_underlyingPrice);
    WriteNumberInput("StrikePrice", "X", inputs.m_strikePrice);
    WriteNumberInput("InterestRate", "r", inputs.m_interestRate);
    WriteNumberInput("Volatility", "v", inputs.m_volatility);
    WriteNumberInput("TimeToExpiry", "t", inputs.m_timeToExpiry);
    static const UnderlyingInfo noUnderlying;
    const UnderlyingInfo& underlying = inputs.underlying != nullptr ? *inputs.underlying : noUnderlying;
    WriteTextInput("Currency", "Currency", underlying.m_currency);
    WriteTextInput("Exchange", "Exchange", underlying.m_exchange);
    WriteTextInput("UnderlyingContract", "UnderlyingContract", underlying.m_underlyingContract);
    WriteTextInput("UnderlyingType", "UnderlyingType", underlying.m_underlyingType);
    Common::XmlClose(element);
}

void PriceModel::DumpOutput(const std::string& name, double value)
{
    if (m_dumpState.Get().dump) {
        Common::XmlElement output = Common::XmlOpen("Output", "", false);
        Common::XmlElement figure = Common::XmlOpenDouble(name, value);
        Common::XmlClose(figure);
        Common::XmlClose(output);
    }
    // Outside the flag test, so an element already open is closed even if the flag was switched
    // off during the valuation.
    CloseValuationElement();
}

void PriceModel::CloseValuationElement()
{
    DumpState& state = m_dumpState.Get();
    if (state.valuationElement) {
        // Taken out of the state first, so the state no longer holds the element even if closing
        // it throws.
        std::unique_ptr<Common::XmlElement> element = std::move(state.valuationElement);
        Common::XmlClose(*element);
    }
}

} // namespace Tolvarin::Calc
