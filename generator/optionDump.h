#ifndef TOLVARIN_GENERATOR_OPTIONDUMP_H
#define TOLVARIN_GENERATOR_OPTIONDUMP_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/xmlOutput.h"
#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/expiry.h"
#include "params/seriesId.h"

namespace Tolvarin::Calc {

class PriceModel;

// The option dump's elements of one option series: the series and its figures, its scenarios, the
// loss of each scenario and the futures delta losses that reduce it. A writer made for a series
// that the "optionDump" setting does not select is off, and then every call does nothing, builds
// no text and opens no element; the valuations go to the dump exactly when the writer is on.
class OptionDump {
public:
    // An element of the dump, or nothing when the writer is off. Close writes its end tag; one
    // still open when an error passes through is closed then, as XmlElement does.
    class Element {
    public:
        Element() = default;
        explicit Element(Common::XmlElement element) : m_element(std::move(element)) {}
        void Close()
        {
            if (m_element) {
                Common::XmlClose(*m_element);
            }
        }

    private:
        std::optional<Common::XmlElement> m_element;
    };

    // What the "Series" element tells of the series besides its contract and expiry.
    struct SeriesFigures {
        bool preprocess = false;
        const std::string& modelCode;
        const std::string& lastNoticeDay;
        int32_t daysToExpiry = 0;
        uint32_t daysInYear = 0;
    };

    OptionDump() = default;
    explicit OptionDump(bool on) : m_on(on) {}

    bool On() const { return m_on; }

    // Sets the model's dump flag for the calling thread: on exactly when the writer is.
    void SelectValuations(PriceModel& model) const;

    // "Series" with its "SeriesDetails" (the "optionDump" setting as "Filter" first).
    Element OpenSeries(const CombinedContract& combinedContract, const Contract& contract, const Expiry& expiry,
                       const SeriesFigures& figures) const;
    // "Scenarios" with its "ScenarioDetails": the price range, the extreme price move and the
    // volatility shifts.
    Element OpenScenarios(double range, double extremeShift, double shiftUp, double shiftDown) const;
    // "Scenario" of number i with its description.
    Element OpenScenario(size_t i, const std::string& description) const;
    // The losses of a scenario: with futures delta losses, the capped loss and their sum first.
    void ScenarioLosses(bool adjusted, double unadjusted, double futuresDeltaLoss, double raw, double loss) const;
    // "OptionAdjustment" of scenario i: the series and its loss before the futures delta losses.
    Element OpenAdjustment(size_t i, const Contract& contract, const Expiry& expiry, const Series& series,
                           double rawLoss) const;
    // "MappedContract": one mapping's futures delta loss and the figures that make it.
    void MappedContract(const Params::SeriesMapping& mapping, double tickValueRatio, double deltaRatio,
                        double futuresLoss, double deltaLoss) const;

private:
    bool m_on = false;
};

} // namespace Tolvarin::Calc

#endif
