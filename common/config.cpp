/*
 * Keeps text settings by key in one object for the whole process, created on first use by Instance
 * and freed by Destroy. Parse adds or overwrites entries from a settings string; Get and Find look
 * them up, Get raising an error for a missing key where Find returns null.
 */
#include "common/config.h"

#include <new>

#include "common/errorException.h"
#include "common/message.h"

namespace Tolvarin::Common {

namespace {

// The version number comes from the build (the project's version).
#ifndef ZEQ_VERSION_NUMBER
#error "ZEQ_VERSION_NUMBER must be defined by the build"
#endif

const char* const kVersionKey = "version";
// Joined by the compiler, so the build must define the number as a string literal.
const char* const kVersionText = ZEQ_VERSION_NUMBER " (64-bit)";

// Created by the first user and freed only at library unload: settings outlive every generation.
Config* g_config = nullptr;

} // namespace

Config::Config()
{
    m_entries[kVersionKey] = kVersionText;
}

Config& Config::Instance()
{
    if (g_config == nullptr) {
        g_config = new (std::nothrow) Config();
        if (g_config == nullptr) {
            ZEQ_THROW(Message(11).Arg("Instantiating Config"));
        }
    }
    return *g_config;
}

void Config::Destroy()
{
    delete g_config;
    // Without this reset, a later Instance() would return the freed object.
    g_config = nullptr;
}

const std::string& Config::Get(const std::string& key) const
{
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end()) {
        ZEQ_THROW(Message(10).Arg("Config has no entry for key: " + key));
    }
    return entry->second;
}

const std::string* Config::Find(const std::string& key) const
{
    const auto entry = m_entries.find(key);
    return entry == m_entries.end() ? nullptr : &entry->second;
}

void Config::Parse(const std::string& settings)
{
    size_t position = 0;
    while (position < settings.size()) {
        const size_t keyEnd = settings.find(';', position);
        if (keyEnd == std::string::npos) {
            return;  // a key without a value
        }
        const size_t valueStart = keyEnd + 1;
        size_t valueEnd = settings.find(';', valueStart);
        if (valueEnd == std::string::npos) {
            valueEnd = settings.size();
        }
        m_entries[settings.substr(position, keyEnd - position)] =
            settings.substr(valueStart, valueEnd - valueStart);
        // For "a;1;b;2" the first round stores a=1 and moves to 4; the second stores b=2 and moves
        // to 8, past the size of 7, which ends the loop.
        position = valueEnd + 1;
    }
}

} // namespace Tolvarin::Common
