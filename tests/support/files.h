// Files of the tests: reading and writing whole files, the bundled test data, and folders of a
// test's own.
#ifndef TOLVARIN_TESTS_SUPPORT_FILES_H
#define TOLVARIN_TESTS_SUPPORT_FILES_H

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace TestSupport {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the text as the whole file.
inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

#ifdef ZEQ_TEST_DATA_DIR
// The path of a file of the test data folder, name relative to it.
inline std::string TestDataPath(const std::string& name)
{
    return std::string(ZEQ_TEST_DATA_DIR) + "/" + name;
}

// The text of a file of the test data folder.
inline std::string ReadTestData(const std::string& name)
{
    std::ifstream in(TestDataPath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

// A folder of its own, made in the temporary folder, removed with everything in it (the files the
// library wrote included) at the end.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = ::testing::TempDir() + "zeqScratchXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        EXPECT_NE(made, nullptr);
        m_made = made != nullptr;
        m_path = m_made ? made : ".";
    }
    ~ScratchDirectory()
    {
        if (m_made) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return m_path; }

    // A subfolder (relative name), made once.
    std::string Directory(const std::string& name)
    {
        const std::string path = m_path + "/" + name;
        mkdir(path.c_str(), 0700);
        return path;
    }

    // Writes the text as the file of that relative name and returns its path.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_path + "/" + name;
        WriteFile(path, text);
        return path;
    }

private:
    bool m_made = false;
    std::string m_path;
};

} // namespace TestSupport

#endif
