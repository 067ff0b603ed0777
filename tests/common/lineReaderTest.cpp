// The reading stack of the record files: the lines of a pass as they are in the file, on the
// caller's thread for small files and on threads of their own for large ones.
#include "common/lineReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/errorException.h"
#include "common/lineScanner.h"
#include "tests/support/testFolder.h"

using namespace Tolvarin::FileHandling;
using Tolvarin::Common::ErrorException;

namespace {

// From this size on a pass reads on a thread of its own.
constexpr uint64_t kThreadedSize = uint64_t(4) << 20;

bool StartsWithA(std::string_view line)
{
    return !line.empty() && line[0] == 'a';
}

// Reads every line of a pass, checking offsets, checks and classes; returns the lines.
std::vector<std::string> ReadPass(LineReader& reader, bool keepAll)
{
    std::vector<std::string> lines;
    reader.Start(keepAll, true, LineScanner::LinesFound(), &StartsWithA);
    uint64_t lastEnd = 0;
    while (const LineBatch* batch = reader.Next()) {
        for (const ScannedLine& scanned : batch->lines) {
            const std::string_view text = batch->Text(scanned);
            EXPECT_GE(scanned.offset, lastEnd);
            EXPECT_EQ(scanned.Check(), LineCheck(text));
            EXPECT_EQ(scanned.Class(), StartsWithA(text));
            if (keepAll) {
                EXPECT_EQ(reader.KeptLine(scanned.offset, static_cast<uint32_t>(scanned.Length())), text);
            }
            lastEnd = scanned.offset + scanned.Length();
            lines.emplace_back(text);
        }
    }
    reader.Finish();
    return lines;
}

// Lines of every length around the block size, empty ones among them, in both reading modes and
// in files small enough to be read on the caller's thread and large enough for a thread of their
// own, read back exactly.
TEST(LineReader, LinesAcrossBlockBoundariesAndLongerThanABlock)
{
    const std::string pattern = TestSupport::TestFile("lines");
    for (const int count : {600, 5000}) {
        std::mt19937 random(7);
        std::vector<std::string> lines;
        std::string content;
        for (int i = 0; i < count; ++i) {
            const size_t length = i == count / 2 ? (size_t(3) << 20) : random() % 900;
            const std::string line(length, static_cast<char>('a' + i % 26));
            content += line + (i + 1 < count ? "\n" : "");
            if (!line.empty()) {
                lines.push_back(line);
            }
        }
        std::ofstream(pattern, std::ios::binary) << content;
        for (const bool keepAll : {false, true}) {
            LineReader reader;
            ASSERT_TRUE(reader.Open(pattern));
            EXPECT_EQ(reader.CountLineFeeds(), static_cast<uint64_t>(count - 1));
            EXPECT_EQ(ReadPass(reader, keepAll), lines) << count << " lines, kept " << keepAll;
            std::string reread;
            EXPECT_TRUE(reader.ReadAt(0, static_cast<uint32_t>(lines[0].size()), true, reread));
            EXPECT_EQ(reread, lines[0]);
        }
    }
    std::remove(pattern.c_str());
}

// A file that grows while it is read is read to its new end, kept whole when kept, also while the
// caller holds lines of the measured part.
TEST(LineReader, FileGrownDuringThePassIsReadToItsNewEnd)
{
    const std::string pattern = TestSupport::TestFile("lines");
    const std::string first(99, 'f');
    const std::string second(199, 's');
    for (const bool keepAll : {false, true}) {
        {
            std::ofstream out(pattern, std::ios::binary | std::ios::trunc);
            for (int i = 0; i < 60000; ++i) {
                out << first << '\n';
            }
        }
        LineReader reader;
        ASSERT_TRUE(reader.Open(pattern));
        reader.Start(keepAll);
        size_t firsts = 0;
        size_t seconds = 0;
        bool grown = false;
        while (const LineBatch* batch = reader.Next()) {
            if (!grown) {
                std::ofstream out(pattern, std::ios::binary | std::ios::app);
                for (int i = 0; i < 100000; ++i) {
                    out << second << '\n';
                }
                grown = true;
            }
            for (const ScannedLine& scanned : batch->lines) {
                const std::string_view text = batch->Text(scanned);
                firsts += text == first;
                seconds += text == second;
                if (keepAll) {
                    ASSERT_EQ(reader.KeptLine(scanned.offset, static_cast<uint32_t>(scanned.Length())), text);
                }
            }
        }
        reader.Finish();
        EXPECT_EQ(firsts, 60000u) << "kept " << keepAll;
        EXPECT_EQ(seconds, 100000u) << "kept " << keepAll;
        if (keepAll) {
            EXPECT_EQ(reader.KeptLine(0, 99), first);
            EXPECT_EQ(reader.KeptLine(6000000 + 199 * 99999 + 99999, 199), second);
        }
    }
    std::remove(pattern.c_str());
}

// A pass left before its end (an error in a record callback) stops its reading at once.
TEST(LineReader, PassLeftEarlyStops)
{
    const std::string pattern = TestSupport::TestFile("lines");
    {
        std::ofstream out(pattern, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 200000; ++i) {
            out << std::string(79, 'x') << '\n';
        }
    }
    for (const bool keepAll : {false, true}) {
        LineReader reader;
        ASSERT_TRUE(reader.Open(pattern));
        reader.Start(keepAll);
        ASSERT_NE(reader.Next(), nullptr);
        reader.Finish();
        EXPECT_EQ(ReadPass(reader, keepAll).size(), 200000u);
    }
    std::remove(pattern.c_str());
}

// Each line of small files as the pass gives it: where it starts, how long it is (a carriage return
// before the line feed belongs to it), whether a line feed ended it and its first bytes; empty
// lines are left out.
TEST(LineScanner, LinesWithTheirPlaceLengthEndAndFirstBytes)
{
    struct Line {
        uint64_t offset;
        uint64_t length;
        bool lineFeed;
    };
    struct Case {
        std::string content;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n\n\n", {}},
        {"a", {{0, 1, false}}},
        {"x\n", {{0, 1, true}}},
        {"ab\r\n\ncd", {{0, 3, true}, {5, 2, false}}},
        {"\r", {{0, 1, false}}},
        {"\nfirst line!\n\nlast", {{1, 11, true}, {14, 4, false}}},
    };
    const std::string path = TestSupport::TestFile("lines");
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        for (const bool keepAll : {false, true}) {
            SCOPED_TRACE(testing::Message() << '"' << c.content << "\" kept " << keepAll);
            LineReader reader;
            ASSERT_TRUE(reader.Open(path));
            reader.Start(keepAll, false);
            std::vector<const ScannedLine*> found;
            size_t index = 0;
            while (const LineBatch* batch = reader.Next()) {
                for (const ScannedLine& scanned : batch->lines) {
                    ASSERT_LT(index, c.lines.size());
                    const Line& expected = c.lines[index++];
                    EXPECT_EQ(scanned.offset, expected.offset);
                    EXPECT_EQ(scanned.Length(), expected.length);
                    EXPECT_EQ(scanned.LineFeed(), expected.lineFeed);
                    uint64_t start = 0;
                    std::memcpy(&start, c.content.data() + expected.offset, std::min<uint64_t>(expected.length, 8));
                    EXPECT_EQ(scanned.start, start);
                    EXPECT_EQ(batch->Text(scanned), c.content.substr(expected.offset, expected.length));
                }
            }
            EXPECT_EQ(index, c.lines.size());
            reader.Finish();
        }
    }
}

// The pass tells how many lines it has found as it goes, from whichever thread, and at the end the
// count of them all.
TEST(LineScanner, LinesFoundGrowToTheCountOfAllLines)
{
    const std::string path = TestSupport::TestFile("lines");
    for (const uint64_t lines : {uint64_t(3000), kThreadedSize / 40 + 1000}) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (uint64_t i = 0; i < lines; ++i) {
                out << std::string(39, static_cast<char>('a' + i % 26)) << '\n';
            }
        }
        for (const bool checks : {false, true}) {
            for (const bool keepAll : {false, true}) {
                std::mutex mutex;
                std::vector<uint64_t> told;
                LineReader reader;
                ASSERT_TRUE(reader.Open(path));
                reader.Start(keepAll, checks, [&](uint64_t found) {
                    std::lock_guard<std::mutex> lock(mutex);
                    told.push_back(found);
                });
                uint64_t read = 0;
                while (const LineBatch* batch = reader.Next()) {
                    read += batch->lines.size();
                }
                reader.Finish();
                SCOPED_TRACE(testing::Message() << lines << " lines, checks " << checks << ", kept " << keepAll);
                EXPECT_EQ(read, lines);
                ASSERT_FALSE(told.empty());
                EXPECT_EQ(told.back(), lines);
                EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
            }
        }
    }
}

// A file that cannot be read raises error 10 naming it, in every way of reading; a pass of no
// file gives no line.
TEST(LineScanner, ReadFailureRaisesError10)
{
    const std::string path = TestSupport::TestFile("unreadable");
    for (const uint64_t size : {uint64_t(1000), kThreadedSize + 1}) {
        { std::ofstream(path, std::ios::binary | std::ios::trunc); }
        std::filesystem::resize_file(path, size);
        // Opened for writing only: the size is known, every read fails.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (const bool checks : {false, true}) {
            for (const bool keepAll : {false, true}) {
                SCOPED_TRACE(testing::Message() << size << " bytes, checks " << checks << ", kept " << keepAll);
                LineScanner scanner;
                scanner.Start(fd, path, keepAll, checks);
                try {
                    while (scanner.Next() != nullptr) {
                    }
                    ADD_FAILURE() << "no error";
                } catch (const ErrorException& e) {
                    EXPECT_EQ(e.Code(), 10);
                    EXPECT_EQ(std::string(e.what()), "Internal Error: {Read failure in file: " + path + "}");
                }
                scanner.Finish();
            }
        }
        ::close(fd);
    }
    LineScanner none;
    EXPECT_EQ(none.Next(), nullptr);
    none.Start(-1, "", false, true);
    EXPECT_EQ(none.Next(), nullptr);
}

} // namespace
