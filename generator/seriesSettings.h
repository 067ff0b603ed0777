#ifndef TOLVARIN_GENERATOR_SERIESSETTINGS_H
#define TOLVARIN_GENERATOR_SERIESSETTINGS_H

#include <cstdint>
#include <string>

namespace Tolvarin::Calc {

class Contract;

// The settings that every series of a generation reads, taken from the settings map once per
// generation rather than once per series. A setting that is missing raises its error where a
// series reads it, each time, as the map would.
class SeriesSettings {
public:
    // Forgets what was read, for a generation whose settings are in the map.
    void Reset();

    // Whether "optionDump" selects the series: the text names a contract code (3 characters), an
    // expiry date (8) and a strike; a shorter text selects nothing. Read at the first question.
    bool SelectsForDump(const std::string& contractCode, const std::string& expiryDate, int32_t strike);

    // Whether the contract's options take the volatility shifts of their underlying expiry: its
    // own text when it has one, else the setting "volShiftExpiry"; "u" means they do. Safe on
    // any thread while the generation runs.
    bool VolShiftExpiryUp(const Contract& contract) const;

    // Whether the series are valued for the settlement price file (the setting "spo", read once
    // at the start of the generation).
    bool SettlementValuations() const { return m_settlementValuations; }
    void SetSettlementValuations(bool on) { m_settlementValuations = on; }

private:
    void ReadDumpSelector();

    bool m_dumpRead = false;
    bool m_dumpAny = false;
    std::string m_dumpCode;
    std::string m_dumpDate;
    int32_t m_dumpStrike = 0;
    const std::string* m_volShiftExpiry = nullptr;
    bool m_settlementValuations = false;
};

} // namespace Tolvarin::Calc

#endif
