// The settings string: the input read into the settings map must give every key the value the
// rules of the settings string give it (key, ";", value, ";"; a later value replacing an earlier
// one; a key without ";" dropped; an unclosed value running to the end). Then, unless it names an
// input or output file, the input appended to the settings of the minimal generation, with the
// checks of CheckGenerations.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "api/processState.h"
#include "common/config.h"
#include "fuzz/fuzzSupport.h"
#include "fuzz/generations.h"

using namespace ZeqFuzz;

namespace {

std::map<std::string, std::string> Expected(const std::string& text)
{
    std::map<std::string, std::string> entries;
    size_t at = 0;
    while (at < text.size()) {
        const size_t keyEnd = text.find(';', at);
        if (keyEnd == std::string::npos) {
            break;
        }
        size_t valueEnd = text.find(';', keyEnd + 1);
        if (valueEnd == std::string::npos) {
            valueEnd = text.size();
        }
        entries[text.substr(at, keyEnd - at)] = text.substr(keyEnd + 1, valueEnd - keyEnd - 1);
        at = valueEnd + 1;
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tolvarin::Api::ResetProcessState();
    Tolvarin::Common::Config& config = Tolvarin::Common::Config::Instance();
    config.Parse(text);
    for (const auto& entry : Expected(text)) {
        ZEQ_FUZZ_CHECK(config.Get(entry.first) == entry.second, "key " + entry.first);
    }
    // Settings that name files would let the input write anywhere.
    if (text.find("File") != std::string::npos || text.find("Dump") != std::string::npos ||
        text.find('\0') != std::string::npos) {
        return 0;
    }
    CheckGenerations(SettingsText(MinimalSettings()) + text);
    return 0;
}
