#ifndef TOLVARIN_COMMON_CONFIG_H
#define TOLVARIN_COMMON_CONFIG_H

#include <map>
#include <string>

namespace Tolvarin::Common {

// The process-wide settings map: text values by case-sensitive text key. It holds the library's
// version text, preset when the map is created, and the settings of the risk array generator.
// Entries are only added or replaced, never removed; the map lives until the library unloads.
class Config {
public:
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // The one settings map, created with the preset "version" entry on the first call. Raises error
    // 11 when it cannot be created (the next call tries again).
    static Config& Instance();

    // Library unload, last step: frees the map. A later Instance() makes a new one holding only
    // the preset entry.
    static void Destroy();

    // The value stored under the key (the reference stays valid until the library unloads; its text
    // changes when a settings string gives the key again). Raises error 10
    // "Config has no entry for key: " and the key when the key is missing.
    const std::string& Get(const std::string& key) const;

    // The value stored under the key, or null when the key is missing (for the optional keys).
    const std::string* Find(const std::string& key) const;

    // Stores the items of a settings string, each a key, ";", a value and ";". Keys and values are
    // taken as they stand (no trimming, case kept, empty ones stored); a later value replaces an
    // earlier one, the preset "version" included. An incomplete last item is handled gently: a key
    // with no ";" after it is dropped, a value with no closing ";" runs to the end of the string.
    void Parse(const std::string& settings);

private:
    Config();

    std::map<std::string, std::string> m_entries;
};

} // namespace Tolvarin::Common

#endif
