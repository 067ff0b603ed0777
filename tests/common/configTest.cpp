/*
 * Checks the settings map that one shared instance fills from strings of the form "key;value;".
 * Entries stay in that instance until Destroy, across tests run in the same process. A test that
 * counts on a preset value or an absent key therefore needs a process in which nothing has changed
 * that key since the last Destroy.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errorException.h"

using Tolvarin::Common::Config;
using Tolvarin::Common::ErrorException;

namespace {

// The error that Get raises for a key, or a failure when it raises none.
ErrorException MissingKeyError(const std::string& key)
{
    try {
        Config::Instance().Get(key);
    } catch (const ErrorException& error) {
        return error;
    }
    // FAIL can't be used here, since it returns without a value. The substitute error lets the
    // caller go on, and its code 0 then fails the caller's check for 10 as well.
    ADD_FAILURE() << "no error for key " << key;
    return ErrorException("", 0, 0, "");
}

TEST(Config, PresetVersion)
{
    EXPECT_EQ(Config::Instance().Get("version"), ZEQ_VERSION_NUMBER " (64-bit)");
    EXPECT_EQ(&Config::Instance(), &Config::Instance());
}

TEST(Config, AfterDestroyANewMapHoldsOnlyThePreset)
{
    // Changes the preset entry and adds another, so that the checks below can tell a new map from
    // the old one.
    Config::Instance().Parse("version;x;seed;1;");
    Config::Destroy();
    Config::Destroy();  // nothing left to free
    EXPECT_EQ(Config::Instance().Get("version"), ZEQ_VERSION_NUMBER " (64-bit)");
    EXPECT_EQ(MissingKeyError("seed").Code(), 10);
}

TEST(Config, SettingsStringReplacesThePresetVersion)
{
    Config::Instance().Parse("version;x;");
    EXPECT_EQ(Config::Instance().Get("version"), "x");
}

TEST(Config, ParseStoresEveryItem)
{
    struct Case {
        const char* settings;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"a;1;b;;a;2;", "a", "2"},  // a later item replaces an earlier one
        {"a;1;b;;a;2;", "b", ""},   // an empty value is stored
        {";;", "", ""},             // so is an empty key
        {" k ; V ;", " k ", " V "},  // no trimming, case kept
        {"k;v1;w;v2", "w", "v2"},   // an unterminated value runs to the end
        {"p;;q;", "q", ""},
    };
    for (const auto& c : cases) {
        Config::Instance().Parse(c.settings);
        EXPECT_EQ(Config::Instance().Get(c.key), c.expected) << c.settings;
    }
}

TEST(Config, IncompleteItemsAreDroppedOrEndTheString)
{
    // "dangling" has no separator after it and so no value: it is dropped, while the complete item
    // before it is kept.
    Config::Instance().Parse("a;1;dangling");
    EXPECT_EQ(Config::Instance().Get("a"), "1");
    EXPECT_EQ(MissingKeyError("dangling").Code(), 10);
    Config::Instance().Parse("");
    Config::Instance().Parse(";");
    EXPECT_EQ(Config::Instance().Get(""), "");
}

TEST(Config, EarlierSettingsSurviveALaterString)
{
    Config::Instance().Parse("businessDate;20240102;scenariosFile;s.csv;");
    // Only the key named again is replaced; scenariosFile keeps the value from the first string.
    Config::Instance().Parse("businessDate;20240103;");
    EXPECT_EQ(Config::Instance().Get("businessDate"), "20240103");
    EXPECT_EQ(Config::Instance().Get("scenariosFile"), "s.csv");
}

TEST(Config, MissingKeyRaisesError10)
{
    const ErrorException error = MissingKeyError("businessDate");
    EXPECT_EQ(error.Code(), 10);
    EXPECT_STREQ(error.what(), "Internal Error: {Config has no entry for key: businessDate}");
    Config::Instance().Parse("Businessdate;1;");
    EXPECT_EQ(MissingKeyError("businessDate").Code(), 10);  // keys are case-sensitive
}

} // namespace
