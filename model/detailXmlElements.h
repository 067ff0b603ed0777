// Elements of the detail XML of the model (combined contracts, margin groups, result summaries):
// leaves holding one figure, text or nothing, opened and closed at once, and containers.
#ifndef TOLVARIN_MODEL_DETAILXMLELEMENTS_H
#define TOLVARIN_MODEL_DETAILXMLELEMENTS_H

#include <cstdint>
#include <string>

#include "common/helpers.h"
#include "common/xmlOutput.h"

namespace Tolvarin::Calc::DetailXml {

// A double in fixed notation with six decimals.
inline void Figure(const std::string& name, double value)
{
    Common::XmlElement element = Common::XmlOpenDouble(name, value);
    Common::XmlClose(element);
}

// An integer in decimal.
inline void Count(const std::string& name, int64_t value)
{
    Common::XmlElement element = Common::XmlOpenInt(name, value);
    Common::XmlClose(element);
}

// A code or name in a CDATA section (none for an empty text).
inline void Text(const std::string& name, const std::string& text)
{
    Common::XmlElement element = Common::XmlOpen(name, text, true);
    Common::XmlClose(element);
}

// An empty element whose presence is the information (a "Has..." flag).
inline void Flag(const std::string& name)
{
    Common::XmlElement element = Common::XmlOpen(name, "", false);
    Common::XmlClose(element);
}

// An element that holds other elements; the caller closes it.
inline Common::XmlElement Open(const std::string& name)
{
    return Common::XmlOpen(name, "", false);
}

// An element that holds an "id" attribute and children; the caller closes it.
inline Common::XmlElement OpenWithId(const std::string& name, uint64_t id)
{
    return Common::XmlOpenWithAttribute(name, {"id", Common::ToString(id)}, "");
}

} // namespace Tolvarin::Calc::DetailXml

#endif
