#include "generator/seriesSettings.h"

#include "common/config.h"
#include "common/helpers.h"
#include "model/contract.h"

namespace Tolvarin::Calc {

void SeriesSettings::Reset()
{
    *this = SeriesSettings();
    m_volShiftExpiry = Common::Config::Instance().Find("volShiftExpiry");
}

void SeriesSettings::ReadDumpSelector()
{
    // A missing key raises its error here and is looked for again at the next question.
    const std::string& filter = Common::Config::Instance().Get("optionDump");
    m_dumpRead = true;
    if (filter.size() < 11) {
        return;
    }
    m_dumpCode = Common::Trim(filter.substr(0, 3));
    m_dumpDate = filter.substr(3, 8);
    m_dumpStrike = static_cast<int32_t>(Common::FromString<int64_t>(filter.substr(11)));
    m_dumpAny = true;
}

bool SeriesSettings::SelectsForDump(const std::string& contractCode, const std::string& expiryDate, int32_t strike)
{
    if (!m_dumpRead) {
        ReadDumpSelector();
    }
    return m_dumpAny && strike == m_dumpStrike && expiryDate == m_dumpDate && contractCode == m_dumpCode;
}

bool SeriesSettings::VolShiftExpiryUp(const Contract& contract) const
{
    // Without the setting, the contract's own reading raises the error of the missing key.
    if (!contract.VolShiftExpiry.empty() || m_volShiftExpiry == nullptr) {
        return contract.IsVolShiftExpiryUp();
    }
    return *m_volShiftExpiry == "u";
}

} // namespace Tolvarin::Calc
