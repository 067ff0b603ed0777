/*
 * Checks which model the shared factory returns for a code, which code it keeps for a commodity,
 * and what the models write to the XML dump. The factory tests work on the one instance, so an
 * assignment made in one test is still there afterwards. The dump tests make their own model and
 * record its fragments. There the calls run in a fixed order: DumpInputs opens a valuation's
 * element, the valuation follows, and DumpOutput writes the result and closes the element. The
 * dump flag decides on each thread whether anything is written.
 */
#include "pricing/priceModelFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "common/config.h"
#include "common/helpers.h"
#include "pricing/bachelier.h"
#include "pricing/baronAdessiWhaley.h"
#include "pricing/black76.h"
#include "pricing/coxRossRubenstein.h"
#include "pricing/trinomialModels.h"
#include "pricingTestSupport.h"

using namespace Tolvarin::Calc;
using namespace PricingTest;

namespace {

// How a model values an option type other than "C" and "P".
enum class OtherType { Put, Call, Zero };

// What one code must give. The type is held by reference, which is sound because type_info objects
// live until the program ends.
struct ModelCase {
    const char* code;
    const std::type_info& type;
    bool requiresPositivePrice;
    OtherType otherType;
};

const ModelCase Models[] = {
    {"B76", typeid(Black76), true, OtherType::Put},
    {"B76ZR", typeid(Black76ZeroRate), true, OtherType::Put},
    {"BP", typeid(Bachelier), false, OtherType::Put},
    {"BPU", typeid(BachelierUncapped), false, OtherType::Put},
    {"CRR", typeid(CoxRossRubenstein), true, OtherType::Call},
    {"B76AA", typeid(Black76AsianApprox), true, OtherType::Put},
    {"BAW", typeid(BaronAdessiWhaley), false, OtherType::Zero},
    {"TRINDA", typeid(TrinomialDA), false, OtherType::Put},
    {"TRINDE", typeid(TrinomialDE), false, OtherType::Put},
    {"TRINYA", typeid(TrinomialYA), false, OtherType::Put},
    {"TRINYE", typeid(TrinomialYE), false, OtherType::Put},
};

} // namespace

TEST(PriceModelFactory, RegistersEveryModelUnderItsCode)
{
    // The trinomial models take their rates from the registered source by currency, so the curve
    // has to be in place before the first valuation.
    FakeRateSource source;
    source.curves["EUR"] = {{0.0, 0.05}};
    RegisterRateSource(&source);
    // Sets the step count the trinomial trees read, within their range of 1 to 120.
    Tolvarin::Common::Config::Instance().Parse("ts;50;");
    UnderlyingInfo underlying;
    underlying.m_currency = "EUR";

    PriceModelFactory& factory = PriceModelFactory::Instance();
    EXPECT_EQ(&factory, &PriceModelFactory::Instance());
    for (const ModelCase& c : Models) {
        SCOPED_TRACE(c.code);
        PriceModel& model = factory.GetPriceModel(c.code);
        // Applied to a reference to a polymorphic base, typeid gives the class of the object
        // itself, so a code registered with the wrong model shows up here.
        EXPECT_EQ(typeid(model), c.type);
        EXPECT_EQ(model.RequiresPositivePrice(), c.requiresPositivePrice);
        EXPECT_EQ(model.DefaultVolatility(), 0.4);
        EXPECT_FALSE(model.m_dump);

        // An in-the-money put, so that call, put and nothing differ.
        OptionInputs call = Inputs("C", 90.0, 100.0, 0.05, 0.25, 0.5, &underlying);
        OptionInputs put = Inputs("P", 90.0, 100.0, 0.05, 0.25, 0.5, &underlying);
        // A lower-case "p" counts as another type, since types are matched exactly. Each valuation
        // has its own inputs because a model may change them: the zero-rate model leaves the
        // interest rate at 0.
        OptionInputs other = Inputs("p", 90.0, 100.0, 0.05, 0.25, 0.5, &underlying);
        const double callValue = model.OptionValue(call);
        const double putValue = model.OptionValue(put);
        const double otherValue = model.OptionValue(other);
        // Without this difference the switch below could not tell a model that treats the type as
        // a put from one that treats it as a call.
        EXPECT_NE(callValue, putValue);
        switch (c.otherType) {
        case OtherType::Put:
            EXPECT_EQ(otherValue, putValue);
            break;
        case OtherType::Call:
            EXPECT_EQ(otherValue, callValue);
            break;
        case OtherType::Zero:
            EXPECT_EQ(otherValue, 0.0);
            break;
        }
    }
    // The source is local to this test, so it is unregistered before it goes out of scope.
    RegisterRateSource(nullptr);
}

TEST(PriceModelFactory, UnknownCodesAreErrors)
{
    PriceModelFactory& factory = PriceModelFactory::Instance();
    // Case, a trailing space, an empty code and a mere prefix each miss, so codes are matched
    // whole.
    for (const char* code : {"b76", "B76 ", "", "TRIN"}) {
        const auto error = RaisedError([&] { factory.GetPriceModel(code); });
        EXPECT_EQ(error.first, 10) << code;
        EXPECT_EQ(error.second, std::string("Internal Error: {Unknown Price Model Code ") + code + "}");
    }
}

TEST(PriceModelFactory, CommoditiesTakeTheirAssignedModel)
{
    PriceModelFactory& factory = PriceModelFactory::Instance();
    // A commodity with no assignment falls back to B76ZR; a later assignment replaces the earlier
    // one.
    EXPECT_EQ(factory.GetPriceModelCode("ZZ1"), "B76ZR");
    factory.SetPriceModel("ZZ1", "BAW");
    EXPECT_EQ(factory.GetPriceModelCode("ZZ1"), "BAW");
    factory.SetPriceModel("ZZ1", "CRR");
    EXPECT_EQ(factory.GetPriceModelCode("ZZ1"), "CRR");
    // Commodities are matched exactly, as given.
    EXPECT_EQ(factory.GetPriceModelCode("zz1"), "B76ZR");
    EXPECT_EQ(factory.GetPriceModelCode("ZZ1 "), "B76ZR");
    factory.SetPriceModel(" Q", "TRINYE");
    EXPECT_EQ(factory.GetPriceModelCode(" Q"), "TRINYE");
    EXPECT_EQ(factory.GetPriceModelCode("Q"), "B76ZR");

    // The code is checked before it is stored, and the error names the commodity too, unlike the
    // one for a plain lookup.
    const auto error = RaisedError([&] { factory.SetPriceModel("ZZ1", "b76"); });
    EXPECT_EQ(error.first, 301);
    EXPECT_EQ(error.second, "Invalid Price Model {b76} for physical commodity: {ZZ1}");
    EXPECT_EQ(factory.GetPriceModelCode("ZZ1"), "CRR");  // the failed assignment changes nothing
}

TEST(PriceModelDump, WritesNothingUnlessDumping)
{
    XmlCapture capture;
    Black76 model;
    UnderlyingInfo underlying;
    OptionInputs inputs = Inputs("C", 100.0, 100.0, 0.05, 0.2, 1.0, &underlying);
    model.DumpInputs(inputs);
    const double value = model.OptionValue(inputs);
    model.DumpOutput("OptionValue", value);
    EXPECT_TRUE(capture.detail.fragments.empty());
}

TEST(PriceModelDump, WritesTheValuationElement)
{
    XmlCapture capture;
    Black76ZeroRate model;
    model.m_dump = true;
    UnderlyingInfo underlying;
    underlying.m_currency = "EUR";
    underlying.m_exchange = "X";
    underlying.m_underlyingContract = "ABC";
    // An empty text gives an element without a CDATA section, as the expected fragments show.
    underlying.m_underlyingType = "";
    OptionInputs inputs = Inputs("C", 101.5, 100.0, 0.05, 0.2, 0.25, &underlying);
    // Dumped before the valuation, so the rate still reads 0.05 here.
    model.DumpInputs(inputs);
    const double value = model.OptionValue(inputs);
    model.DumpOutput("OptionValue", value);
    // A second valuation of the same inputs dumps the rate the zero-rate model left.
    model.DumpInputs(inputs);
    model.DumpOutput("DeltaValue", model.DeltaValue(inputs));

    // An opening tag and its text form one fragment and the closing tag another; numbers carry six
    // decimals.
    const std::vector<std::string> inputsFragments = {
        "<Inputs>",
        "<OptionType param=\"CP\"><![CDATA[C]]>", "</OptionType>",
        "<UnderlyingPrice param=\"S\">101.500000", "</UnderlyingPrice>",
        "<StrikePrice param=\"X\">100.000000", "</StrikePrice>",
        "<InterestRate param=\"r\">0.050000", "</InterestRate>",
        "<Volatility param=\"v\">0.200000", "</Volatility>",
        "<TimeToExpiry param=\"t\">0.250000", "</TimeToExpiry>",
        "<Currency param=\"Currency\"><![CDATA[EUR]]>", "</Currency>",
        "<Exchange param=\"Exchange\"><![CDATA[X]]>", "</Exchange>",
        "<UnderlyingContract param=\"UnderlyingContract\"><![CDATA[ABC]]>", "</UnderlyingContract>",
        "<UnderlyingType param=\"UnderlyingType\">", "</UnderlyingType>",
        "</Inputs>",
    };
    std::vector<std::string> expected = {"<OptionValue>"};
    expected.insert(expected.end(), inputsFragments.begin(), inputsFragments.end());
    // The first closing tag ends the result and the one after Output ends the valuation. The last
    // fragment already opens the second valuation, whose outer element is OptionValue even though
    // its result is a delta.
    expected.insert(expected.end(), {"<Output>", "<OptionValue>" + Tolvarin::Common::FormatDouble(value, 6),
                                     "</OptionValue>", "</Output>", "</OptionValue>", "<OptionValue>"});
    std::vector<std::string> second = inputsFragments;
    // Index 7 is the rate: one fragment for Inputs, then two each for type, price and strike come
    // before it.
    second[7] = "<InterestRate param=\"r\">0.000000";
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), {"<Output>", "<DeltaValue>" + Tolvarin::Common::FormatDouble(model.DeltaValue(inputs), 6),
                                     "</DeltaValue>", "</Output>", "</OptionValue>"});
    EXPECT_EQ(capture.detail.fragments, expected);
}

TEST(PriceModelDump, ForgetsAnElementLeftOpen)
{
    XmlCapture capture;
    Bachelier model;
    model.m_dump = true;
    // No underlying is given, so the dump has to work with a null one.
    OptionInputs inputs = Inputs("C", 100.0, 100.0, 0.05, 10.0, 1.0);
    model.DumpInputs(inputs);
    const size_t opened = capture.detail.fragments.size();
    model.m_dump = false;
    model.DumpInputs(inputs);  // drops the first valuation's element without writing
    // With the flag off and the open element forgotten, neither a result nor a late closing tag
    // may be written.
    model.DumpOutput("OptionValue", 1.0);
    EXPECT_EQ(capture.detail.fragments.size(), opened);
}

TEST(PriceModelDump, TheDumpFlagIsTheCallingThreads)
{
    // The generator's threads share the model: one thread's series selected for the dump leaves
    // the valuations of the others out of it.
    XmlCapture capture;
    Black76 model;
    model.m_dump = true;
    OptionInputs inputs = Inputs("C", 100.0, 100.0, 0.05, 0.2, 1.0);
    // Starts as true so that the check fails unless the thread really reads its own flag as false.
    bool otherSawDump = true;
    std::thread other([&] {
        otherSawDump = model.m_dump;
        OptionInputs own = inputs;
        model.DumpInputs(own);
        model.DumpOutput("OptionValue", model.OptionValue(own));
    });
    // Joining first makes the thread's result visible here and keeps the two threads from using
    // the recorder at once.
    other.join();
    EXPECT_FALSE(otherSawDump);
    EXPECT_TRUE(capture.detail.fragments.empty());
    // The other thread's valuation must not have cleared this thread's flag, and the same calls
    // now write one complete element.
    EXPECT_TRUE(model.m_dump);
    model.DumpInputs(inputs);
    model.DumpOutput("OptionValue", model.OptionValue(inputs));
    EXPECT_EQ(capture.detail.fragments.front(), "<OptionValue>");
    EXPECT_EQ(capture.detail.fragments.back(), "</OptionValue>");
}
