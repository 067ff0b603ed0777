// The writer thread of a generation's file: the file gets every byte in the order written, whatever
// the sizes of the writes and the flushes between them, and a write that fails leaves the stream
// bad, as it would have without the thread.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/outputFile.h"
#include "generator/backgroundWriter.h"

namespace Tolvarin::Calc {
namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A text of that length that tells every place apart from its neighbours.
std::string Pattern(size_t length, size_t seed)
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>('!' + (i * 31 + seed * 7 + i / 97) % 90);
    }
    return text;
}

TEST(BackgroundWriter, WritesEveryByteInOrder)
{
    const size_t block = BackgroundWriter::BlockSize;
    struct Case {
        const char* name;
        std::vector<size_t> writes;  // the lengths of the writes in turn; 0 writes one character
        bool flushEach;
    };
    std::vector<size_t> records(20000, 97);
    std::vector<size_t> characters(3 * 1000, 0);
    const Case cases[] = {
        {"records flushed one by one", records, true},
        {"records around the block ends", {block - 1, 1, block, block + 1, 3, 2 * block - 3, 5}, false},
        // More than every block at once holds: the writer of the records waits for the thread.
        {"writes larger than every block", {(BackgroundWriter::MaxBlocks + 2) * block + 11, 17}, true},
        {"one character at a time", characters, false},
        {"nothing", {}, true},
    };
    const std::string path = ::testing::TempDir() + "backgroundWriter." + std::to_string(getpid());
    for (const Case& c : cases) {
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream << "head\n";
        stream.flush();
        std::string expected = "head\n";
        {
            BackgroundWriter writer(stream);
            for (size_t i = 0; i < c.writes.size(); ++i) {
                if (c.writes[i] == 0) {
                    const char character = static_cast<char>('a' + i % 26);
                    stream.put(character);
                    expected += character;
                } else {
                    const std::string text = Pattern(c.writes[i], i);
                    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
                    expected += text;
                }
                if (c.flushEach) {
                    stream.flush();
                }
            }
            writer.Finish();
            // The stream writes to its file again, after everything the thread had.
            stream << "tail\n";
            expected += "tail\n";
        }
        EXPECT_TRUE(stream.good()) << c.name;
        stream.close();
        EXPECT_TRUE(ReadAll(path) == expected) << c.name;
    }
    std::remove(path.c_str());
}

TEST(BackgroundWriter, AFailedWriteLeavesTheStreamBad)
{
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::ofstream stream("/dev/full", std::ios::binary);
    ASSERT_TRUE(stream.is_open());
    {
        BackgroundWriter writer(stream);
        const std::string text = Pattern(3 * BackgroundWriter::BlockSize, 1);
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        stream.flush();
        // The thread meets the failure; the stream learns of it when the bytes are all handed on.
        EXPECT_TRUE(stream.good());
    }
    EXPECT_TRUE(stream.bad());
    EXPECT_FALSE(Common::CloseOutput(stream));
}

TEST(BackgroundWriter, KeepsTheStateOfTheStream)
{
    const std::string path = ::testing::TempDir() + "backgroundWriterState." + std::to_string(getpid());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.setstate(std::ios::failbit);
    {
        BackgroundWriter writer(stream);
        EXPECT_TRUE(stream.fail());
        // A stream that failed writes nothing, with the thread as without it.
        stream << "lost";
    }
    EXPECT_TRUE(stream.fail());
    EXPECT_FALSE(stream.bad());
    stream.close();
    EXPECT_EQ(ReadAll(path), "");
    std::remove(path.c_str());
}

} // namespace
} // namespace Tolvarin::Calc
