// The main of the test programs. Every case starts with the library as a new process finds it
// (ResetProcessState) and in an empty folder of its own, so that a program passes alike run whole
// in one process and one case per process under CTest. A program without the library's core and
// its process state (ZEQ_TESTS_WITHOUT_CORE: the tool's tests, or the reading stack's tests built
// of a few sources) gets the folder only.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef ZEQ_TESTS_WITHOUT_CORE
#include "api/processState.h"
#endif
#include "tests/support/testFolder.h"

namespace TestSupport {

namespace {

// An environment variable as the program found it, set again or removed when the case ends.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : m_name(name)
    {
        const char* value = std::getenv(name);
        m_set = value != nullptr;
        m_value = m_set ? value : "";
    }
    void Set(const std::string& value) const { ::setenv(m_name, value.c_str(), 1); }
    void Restore() const
    {
        if (m_set) {
            ::setenv(m_name, m_value.c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // The value found, or the fallback when there was none or it was empty.
    std::string Or(const std::string& fallback) const { return m_value.empty() ? fallback : m_value; }

private:
    const char* m_name;
    bool m_set = false;
    std::string m_value;
};

std::string g_folder;

class CaseIsolation : public ::testing::EmptyTestEventListener {
public:
    CaseIsolation() : m_tmpdir("TMPDIR"), m_testTmpdir("TEST_TMPDIR") {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        ResetProcessState();
        std::string pattern = m_tmpdir.Or("/tmp") + "/zeqTestXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        char previous[4096];
        if (::mkdtemp(name.data()) == nullptr || ::getcwd(previous, sizeof previous) == nullptr ||
            ::chdir(name.data()) != 0) {
            std::fprintf(stderr, "cannot make the test's folder %s: %s\n", name.data(), std::strerror(errno));
            std::abort();
        }
        m_previous = previous;
        g_folder = name.data();
        m_tmpdir.Set(g_folder);
        m_testTmpdir.Set(g_folder + "/");
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (::chdir(m_previous.c_str()) != 0) {
            std::fprintf(stderr, "cannot return to %s: %s\n", m_previous.c_str(), std::strerror(errno));
            std::abort();
        }
        m_tmpdir.Restore();
        m_testTmpdir.Restore();
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
        g_folder.clear();
    }

    // Nothing of the last case outlives the program's end.
    void OnTestProgramEnd(const ::testing::UnitTest&) override { ResetProcessState(); }

private:
    static void ResetProcessState()
    {
#ifndef ZEQ_TESTS_WITHOUT_CORE
        Tolvarin::Api::ResetProcessState();
#endif
    }

    SavedVariable m_tmpdir;
    SavedVariable m_testTmpdir;
    std::string m_previous;
};

} // namespace

const std::string& TestFolder()
{
    return g_folder;
}

std::string TestFile(const std::string& name)
{
    return g_folder + "/" + name;
}

} // namespace TestSupport

namespace {

// The variables that name where a test writes what it records instead of comparing (a new table of
// valuations, the outcomes of the run equality fixtures): a relative path in them is taken from
// the folder the program was started in, not from the case's own folder, which goes with the case.
void AnchorRecordingPaths()
{
    for (const char* name : {"ZEQ_WRITE_VALUATION_TABLE", "ZEQ_RECORD_RUN_EQUALITY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            ::setenv(name, std::filesystem::absolute(value).c_str(), 1);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    AnchorRecordingPaths();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestSupport::CaseIsolation());
    return RUN_ALL_TESTS();
}
