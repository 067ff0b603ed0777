// The frame of every results document: the open "Results" root and its header.

#include "common/helpers.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "common/xmlOutput.h"
#include "engine/resultFiles.h"

namespace Tolvarin::Calc {

// Elements go out in the order of the calls, so each one must be closed before its next sibling is
// opened; otherwise the sibling would be nested inside it.
std::string CreateResultsDocument(const std::string& businessDate)
{
    using Common::XmlClose;
    using Common::XmlOpen;

    // The root stays open for the life of the document: only its holder closes it.
    const std::string root = XmlOpen("Results", "", true).Name();
    {
        Common::XmlElement dateElement = XmlOpen("BusinessDate", "", true);
        XmlClose(XmlOpen("Raw", businessDate, true));
        XmlClose(XmlOpen("Display", Common::FormatDisplayDate(businessDate), true));
        XmlClose(dateElement);
    }
    {
        Common::XmlElement generated = XmlOpen("Generated", "", true);
        Common::XmlElement date = XmlOpen("Date", "", true);
        // The date is read once, so that Raw and Display show the same day even around midnight.
        const std::string today = Common::FormatNow("%Y%m%d");
        XmlClose(XmlOpen("Raw", today, true));
        XmlClose(XmlOpen("Display", Common::FormatDisplayDate(today), true));
        XmlClose(date);
        XmlClose(XmlOpen("Time", Common::FormatNow("%H:%M:%S"), true));
        XmlClose(generated);
    }
    const Common::Scenarios& scenarios = Common::Single<Common::Scenarios>::Instance();
    // The root is already open here and its name not yet returned. A caller that gets the error
    // for missing scenarios therefore has no name with which to close the document.
    const uint64_t total = scenarios.Count(true);
    Common::XmlElement list = Common::XmlOpenWithAttribute("Scenarios", {"total", Common::ToString(total)}, "");
    uint64_t id = 0;
    for (const Common::Scenario& scenario : scenarios.List()) {
        // Ids follow the place in the list, not a property of the scenario: the first gets 1, the
        // second 2.
        XmlClose(Common::XmlOpenWithAttribute("Scenario", {"id", Common::ToString(++id)}, scenario.Description));
    }
    XmlClose(list);
    return root;
}

} // namespace Tolvarin::Calc
