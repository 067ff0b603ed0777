/*
 * Joins the settings from files, from one string and from key=value options into a single
 * "key;value;" string and runs the library's generation with it. BuildSettings appends the sources
 * in order of rising precedence and leaves repeated keys in place, so the last pair is the one
 * that counts. RunGenerate picks the output file's name out of a log note while the call runs, and
 * prints it once the call has succeeded.
 */
#include "generateCommand.h"

#include <fstream>
#include <iostream>
#include <map>

#include <zeq/zeq.h>

namespace ZeqTool {

namespace {

// The note the generator logs as it creates the risk parameter file.
const std::string kOutputNote = "Opening Output File: ";

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    // A character other than white space exists here, so the backward search also finds one: " a b
    // " has first 1 and last 3, which gives the 3 characters "a b".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Adds one key=value setting; false with the reason when it has no key or holds the library's
// separator.
bool AddSetting(const std::string& item, const std::string& where, std::string& settings, std::string& problem)
{
    // The first "=" splits the item, so "a=b=c" has the value "b=c". An empty value is accepted:
    // "a=" adds "a;;".
    const size_t equals = item.find('=');
    if (equals == std::string::npos) {
        problem = where + ": expected key=value, got \"" + item + "\"";
        return false;
    }
    const std::string key = Trimmed(item.substr(0, equals));
    const std::string value = Trimmed(item.substr(equals + 1));
    if (key.empty()) {
        problem = where + ": the setting \"" + item + "\" has no key";
        return false;
    }
    if (key.find(';') != std::string::npos || value.find(';') != std::string::npos) {
        problem = where + ": the setting \"" + item + "\" holds a \";\", which no setting can";
        return false;
    }
    settings += key + ";" + value + ";";
    return true;
}

bool AddSettingsFile(const std::string& path, std::string& settings, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot read the settings file " + path;
        return false;
    }
    std::string line;
    // Blank and comment lines are counted too, so that a reported "path:3" is the file's third
    // line.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string item = Trimmed(line);
        if (item.empty() || item[0] == '#') {
            continue;
        }
        if (!AddSetting(item, path + ":" + std::to_string(number), settings, problem)) {
            return false;
        }
    }
    // The loop ends on a read error just as at the end of the file; bad() tells the two apart.
    if (in.bad()) {
        problem = "cannot read the settings file " + path;
        return false;
    }
    return true;
}

// A setting's value in a settings string, the last one winning; empty when absent.
std::string SettingOf(const std::string& settings, const std::string& key)
{
    std::string value;
    size_t at = 0;
    // Steps by whole pairs, so a value that equals the key is not taken for one: in "a;1;b;a;a;2;"
    // the key "a" gives "2".
    while (at < settings.size()) {
        const size_t keyEnd = settings.find(';', at);
        if (keyEnd == std::string::npos) {
            break;
        }
        const size_t valueEnd = settings.find(';', keyEnd + 1);
        const std::string itemValue =
            settings.substr(keyEnd + 1, valueEnd == std::string::npos ? std::string::npos : valueEnd - keyEnd - 1);
        if (settings.compare(at, keyEnd - at, key) == 0) {
            value = itemValue;
        }
        if (valueEnd == std::string::npos) {
            break;
        }
        at = valueEnd + 1;
    }
    return value;
}

} // namespace

bool BuildSettings(const GenerateOptions& options, std::string& settings, std::string& problem)
{
    settings.clear();
    for (const std::string& path : options.settingsFiles) {
        if (!AddSettingsFile(path, settings, problem)) {
            return false;
        }
    }
    settings += options.settingsString;
    // Without the closing separator the next key would run into the last value: "a;1" and "b;2;"
    // would become "a;1b;2;".
    if (!options.settingsString.empty() && options.settingsString.back() != ';') {
        settings += ';';
    }
    for (const std::string& item : options.settings) {
        if (!AddSetting(item, "--set", settings, problem)) {
            return false;
        }
    }
    return true;
}

void RunGenerate(LibraryRun& run, const std::string& settings)
{
    std::string outputFile;
    run.Observe([&outputFile](uint32_t severity, uint32_t, const std::string& text) {
        if (severity == SeverityNote && text.compare(0, kOutputNote.size(), kOutputNote) == 0) {
            outputFile = text.substr(kOutputNote.size());
        }
    });
    const bool generated = run.Call("Generation", [&] { return ZEQ_GenerateRiskArrayFile(settings.c_str()); });
    // The observer refers to the local outputFile, so it is removed before this function returns.
    run.Observe(nullptr);
    if (!generated) {
        return;
    }
    if (!outputFile.empty()) {
        std::cout << outputFile << '\n';
    }
    // An empty value counts as absent, so a later "optionDump=" cancels an earlier one and the
    // line is not printed.
    if (!SettingOf(settings, "optionDump").empty()) {
        std::cout << "od.xml\n";
    }
    std::cout.flush();
}

} // namespace ZeqTool
