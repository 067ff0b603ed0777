// The table of an expiry's risk arrays against the forward scan that defines the search: files of
// risk arrays in random order, with duplicate strikes, other contract types, unrecognised lines,
// consumed position mappings and the next expiry among them, searched for every strike and type,
// exact and nearest, on demand and in full.

#include "params/riskArrayTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/errorException.h"
#include "tests/params/recordingLog.h"
#include "tests/params/riskParameterLoader.h"

using namespace Tolvarin::Params;
using ParamsTest::Loader;

namespace {

// The search as a forward scan over the file's records, line by line: what the table must give.
template <typename FileT>
RiskArrayMatch ScanRiskArrays(FileT& file, uint32_t expiryLine, int32_t strike, const std::string& type, bool nearest)
{
    // Both matches start as not found, which the choice at the end relies on when no line fits.
    RiskArrayMatch lower;
    RiskArrayMatch higher;
    // The loop has no end condition of its own. It stops at a consumed line, past the last line,
    // at a record that is not a risk array, at an exact match, or, in a nearest search, at the
    // first higher strike.
    for (uint32_t line = expiryLine + 1;; ++line) {
        if (file.IsConsumed(line)) {
            break;
        }
        typename FileT::Container* container = nullptr;
        try {
            container = &file[line];
        } catch (const Tolvarin::Common::ErrorException& error) {
            // Only the error for an index past the end of the file counts as the end of the scan.
            // Every other error goes on to the caller, where Outcome turns it into text, so the
            // table must raise the same one.
            if (error.Message().find("Subscript out of range") != std::string::npos) {
                break;
            }
            throw;
        }
        // The arrays of an expiry are one unbroken run of records with key 60, so any other key,
        // such as the 50 of the next expiry, ends them.
        if (container->Key() != "60") {
            break;
        }
        const auto& record = *(*container)();
        // The strike is read before the type is compared, so an error in reading it is raised even
        // on a line of another type.
        const int32_t found = record["StrikePrice"].AsLong(true);
        if (record["ContractType"].Text() != type) {
            continue;
        }
        // Returning at once makes the first of several equal strikes in file order the answer.
        if (found == strike) {
            return RiskArrayMatch{true, true, line, found};
        }
        // Strikes may come in any order, so an exact search must go on past higher strikes to the
        // end of the run.
        if (!nearest) {
            continue;
        }
        if (found < strike) {
            // Each lower strike replaces the one before, so the last one in file order is kept,
            // not the largest. For strike 100 over 95, 92 and 104 the lower candidate is 92, and
            // 104 wins as the closer one.
            lower = RiskArrayMatch{true, false, line, found};
        } else {
            // The first higher strike ends a nearest search, even where an equal strike stands
            // further down.
            higher = RiskArrayMatch{true, false, line, found};
            break;
        }
    }
    if (lower.m_found && higher.m_found) {
        // A tie goes to the higher strike: between 100 and 110, a search for 104 gives 100 and one
        // for 105 gives 110. The differences are taken in 64 bits because two strikes at opposite
        // ends of the 32-bit range lie further apart than 32 bits hold.
        return int64_t(strike) - lower.m_strikePrice < int64_t(higher.m_strikePrice) - strike ? lower : higher;
    }
    // With only one side found that side is the answer; with neither, the default match reports
    // that nothing was found.
    return lower.m_found ? lower : higher;
}

// The outcome of a search as text, errors included.
template <typename SearchT>
std::string Outcome(SearchT&& search)
{
    try {
        const RiskArrayMatch match = search();
        return std::to_string(match.m_found) + std::to_string(match.m_exact) + " " + std::to_string(match.m_line) +
               " " + std::to_string(match.m_strikePrice);
    } catch (const Tolvarin::Common::ErrorException& error) {
        return "error " + std::to_string(error.Code()) + " " + error.Message();
    }
}

// A file of a few expiries whose risk arrays come in random order, with the lines that end them.
std::string RandomFile(std::mt19937& random, std::vector<uint32_t>& expiryLines)
{
    std::string text = "10,R,5,20240115\n15,1,a,1\n15,2,b,2\n20,XEX\n40,AAA,O\n";
    uint32_t line = 5;
    const char* const types[] = {"C", "P", "F"};
    for (int expiry = 0; expiry < 6; ++expiry) {
        text += "50,2024031" + std::to_string(expiry) + "\n";
        expiryLines.push_back(++line);
        // Up to 39 lines follow an expiry. The count can be 0, which leaves an expiry without risk
        // arrays.
        const int count = static_cast<int>(random() % 40);
        const bool rising = random() % 2 == 0;
        int32_t strike = 90;
        for (int i = 0; i < count; ++i) {
            // A rising expiry steps by 1 to 4 and never repeats a strike. The others draw from 90
            // to 119 and so repeat strikes and go up and down.
            strike = rising ? strike + 1 + static_cast<int32_t>(random() % 4) : 90 + static_cast<int32_t>(random() % 30);
            // Of 100 rolls, two give an unrecognised line, two a position mapping and the rest a
            // risk array.
            const unsigned roll = random() % 100;
            if (roll < 2) {
                text += "99,junk\n";
            } else if (roll < 4) {
                text += "21,AAA,C,20240315,100,AAA,C,20240315,100,1\n";
            } else {
                // The two losses at the end match the two scenario records of the header.
                text += "60," + std::to_string(strike) + "," + types[random() % 3] + ",2,10,0.5," +
                        std::to_string(i) + ",-" + std::to_string(i) + "\n";
            }
            // Each of the three branches writes exactly one line, so one step here keeps the
            // expiry line numbers right.
            ++line;
        }
    }
    return text;
}

TEST(RiskArrayTable, GivesWhatTheScanGivesForEverySeries)
{
    ParamsTest::RecordingLog log;
    // The fixed seed gives the same files on every run, so a failure can be repeated from the
    // round it names.
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        std::vector<uint32_t> expiryLines;
        const std::string path = ParamsTest::WriteTempFile("table" + std::to_string(round) + ".csv",
                                                           RandomFile(random, expiryLines));
        for (const bool lazyLoad : {true, false}) {
            Loader<VCSVDatafile> loader;
            auto file = loader.Load(path, lazyLoad);
            for (const uint32_t expiryLine : expiryLines) {
                // One table answers every search of the expiry, so a search must not be disturbed
                // by those made before it.
                RiskArrayTable table(*file, expiryLine);
                // Starts below the lowest strike a file can hold, 90, so that searches with no
                // lower strike are covered. The type X stands on no line and must be reported as
                // not found.
                for (int32_t strike = 85; strike <= 125; ++strike) {
                    for (const std::string type : {"C", "P", "F", "X"}) {
                        for (const bool nearest : {false, true}) {
                            const std::string expected =
                                Outcome([&] { return ScanRiskArrays(*file, expiryLine, strike, type, nearest); });
                            ASSERT_EQ(Outcome([&] { return table.Find(strike, type, nearest); }), expected)
                                << "round " << round << (lazyLoad ? " on demand" : " in full") << " expiry line "
                                << expiryLine << " " << type << strike << (nearest ? " nearest" : "");
                        }
                    }
                }
            }
        }
    }
}

// Strictly rising strikes are searched by guesses from the strike's share of the span: evenly
// spaced, with gaps, bunched at one end, at the ends of the 32-bit range, one or two of them.
TEST(RiskArrayTable, FindsRisingStrikesHoweverTheyAreSpread)
{
    ParamsTest::RecordingLog log;
    std::vector<std::vector<int32_t>> spreads;
    spreads.emplace_back();
    // 150 strikes from 1000 to 3980, each 20 above the last.
    for (int32_t strike = 1000; strike < 1000 + 20 * 150; strike += 20) {
        spreads.back().push_back(strike);
    }
    spreads.push_back(spreads.front());
    // Takes out 70 strikes, 1800 to 3180, so that 1780 is followed directly by 3200 and a guess
    // from an even spacing lands far off.
    spreads.back().erase(spreads.back().begin() + 40, spreads.back().begin() + 110);  // a gap
    spreads.emplace_back();
    // Runs 1, 4, 13, 40 and so on up to 1743392200. The counter has 64 bits because the step after
    // that no longer fits in 32.
    for (int64_t strike = 1; strike < 2000000000; strike = strike * 3 + 1) {
        spreads.back().push_back(static_cast<int32_t>(strike));  // bunched at the low end
    }
    // The span from the first strike to the last is itself wider than a signed 32-bit number can
    // hold.
    spreads.push_back({INT32_MIN + 1, -1000000, -5, 0, 1, 2, 3, 50, 51, 52, 1000000, INT32_MAX});
    spreads.push_back({7});
    spreads.push_back({-3, 9});
    for (size_t spread = 0; spread < spreads.size(); ++spread) {
        const std::vector<int32_t>& strikes = spreads[spread];
        std::string text = "10,R,5,20240115\n15,1,a,1\n20,XEX\n40,AAA,O\n50,20240315\n";
        for (const int32_t strike : strikes) {
            text += "60," + std::to_string(strike) + ",C,1,1,1,5\n";
        }
        const std::string path = ParamsTest::WriteTempFile("rising" + std::to_string(spread) + ".csv", text);
        Loader<VCSVDatafile> loader;
        auto file = loader.Load(path, false);
        RiskArrayTable table(*file, 5);
        // The limits of the range are asked of every spread. The list is kept in 64 bits so that
        // going 2 beyond a strike at the very end cannot overflow; what falls outside is left out
        // before the search.
        std::vector<int64_t> wanted = {INT32_MIN, INT32_MAX};
        for (const int32_t strike : strikes) {
            for (int64_t near = int64_t(strike) - 2; near <= int64_t(strike) + 2; ++near) {
                wanted.push_back(near);
            }
        }
        for (size_t i = 1; i < strikes.size(); ++i) {
            // The middle between two neighbours is where the tie rule decides: 1010 lies as far
            // from 1000 as from 1020 and has to give 1020.
            wanted.push_back((int64_t(strikes[i - 1]) + strikes[i]) / 2);
        }
        for (const int64_t strike : wanted) {
            if (strike < INT32_MIN || strike > INT32_MAX) {
                continue;
            }
            for (const bool nearest : {false, true}) {
                const int32_t s = static_cast<int32_t>(strike);
                // Every strike here has the type C, so this compares the search by strike alone.
                ASSERT_EQ(Outcome([&] { return table.Find(s, "C", nearest); }),
                          Outcome([&] { return ScanRiskArrays(*file, 5, s, "C", nearest); }))
                    << "spread " << spread << " strike " << s << (nearest ? " nearest" : "");
            }
        }
    }
}

// Contract types are told apart by their whole names, also long ones that share their first bytes,
// among a few types and among many (which a table finds by their keys' places).
TEST(RiskArrayTable, TellsTypesApartByTheirWholeNames)
{
    ParamsTest::RecordingLog log;
    std::vector<std::vector<std::string>> typeSets = {
        {"C", "CALL", "CALLOPT", "CALLOPTI", "CALLOPTION1", "CALLOPTION2", "P"}};
    // The second set takes the seven names and adds 140 more, 147 in all.
    typeSets.push_back(typeSets.front());
    for (int n = 0; n < 70; ++n) {
        typeSets.back().push_back("CALLOPTI" + std::to_string(n));
        typeSets.back().push_back("T" + std::to_string(n));
    }
    for (size_t set = 0; set < typeSets.size(); ++set) {
        const std::vector<std::string>& types = typeSets[set];
        std::string text = "10,R,5,20240115\n15,1,a,1\n20,XEX\n40,AAA,O\n50,20240315\n";
        for (size_t i = 0; i < types.size(); ++i) {
            for (int32_t strike = 100; strike <= 140; strike += 10) {
                // Each type gets five strikes shifted by its place in the list, so strikes of
                // neighbouring types lie 1 apart and a mix-up of types shows as another strike or
                // line.
                text += "60," + std::to_string(strike + static_cast<int32_t>(i)) + "," + types[i] + ",1,1,1,5\n";
            }
        }
        const std::string path = ParamsTest::WriteTempFile("types" + std::to_string(set) + ".csv", text);
        Loader<VCSVDatafile> loader;
        auto file = loader.Load(path, false);
        RiskArrayTable table(*file, 5);
        std::vector<std::string> wanted = types;
        // Adds names that no line has, among them the common start of two long types and the
        // numbers one past the last of each series.
        wanted.insert(wanted.end(), {"CALLOPTION", "CALLOPTION3", "CALLOP", "CA", "", "CALLOPTI70", "T70"});
        for (const std::string& type : wanted) {
            // The large set has 735 lines and each expected value scans them anew, so it is
            // searched in steps of 11, the small one at every strike.
            for (int32_t strike = 95; strike <= 150; strike += set == 0 ? 1 : 11) {
                for (const bool nearest : {false, true}) {
                    ASSERT_EQ(Outcome([&] { return table.Find(strike, type, nearest); }),
                              Outcome([&] { return ScanRiskArrays(*file, 5, strike, type, nearest); }))
                        << types.size() << " types: " << type << " " << strike << (nearest ? " nearest" : "");
                }
            }
        }
        // CALLOPTI is fourth in both sets, at index 3, so its first strike is 100 + 3.
        const RiskArrayMatch match = table.Find(103, "CALLOPTI", false);
        ASSERT_TRUE(match.m_exact);
        EXPECT_EQ(table.Type(table.Read(*file, match.m_line)), "CALLOPTI");
    }
}

TEST(RiskArrayTable, RowsHoldTheValuesOfTheirRecordOnce)
{
    Loader<VCSVDatafile> loader;
    auto file = loader.Load(ParamsTest::WriteTempFile("rows.csv", "10,R,5,20240115\n15,1,a,2\n15,2,b,1\n20,XEX\n"
                                                                   "40,AAA,O\n50,20240315\n60,100,C,2,10,0.5,-150,7\n"
                                                                   "60,110,C,3,12,0.25,5,\n"),
                            true);
    RiskArrayTable table(*file, 6);
    const RiskArrayMatch match = table.Find(108, "C", true);
    ASSERT_TRUE(match.m_found);
    const RiskArrayTable::Row& row = table.Read(*file, match.m_line);
    // A second read must give the very same row object, not an equal copy.
    EXPECT_EQ(&table.Read(*file, match.m_line), &row);
    EXPECT_EQ(row.m_strikePrice, 110);
    EXPECT_EQ(table.Type(row), "C");
    EXPECT_EQ(row.m_lotSize, 3.0);
    EXPECT_EQ(row.m_settlementPrice, 12);
    EXPECT_EQ(row.m_compositeDelta, 0.25);
    ASSERT_EQ(row.LossCount(), 2u);
    // Losses are kept multiplied by the lot size: 5 times 3 is 15, and the blank loss counts as 0.
    EXPECT_EQ(std::vector<double>(table.Losses(row), table.Losses(row) + 2), (std::vector<double>{15, 0}));
    const RiskArrayTable::Row& first = table.Read(*file, 7);
    EXPECT_EQ(std::vector<double>(table.Losses(first), table.Losses(first) + 2), (std::vector<double>{-300, 14}));
}

// Tables of one file that share their readers keep the losses of every row they read where they
// are, across the blocks of the shared room, read in any order and after a read that failed.
TEST(RiskArrayTable, TablesSharingReadersKeepEveryRowTheyRead)
{
    ParamsTest::RecordingLog log;
    std::string text = "10,R,5,20240115\n15,1,a,1\n15,2,b,1\n20,XEX\n40,AAA,O\n";
    std::vector<uint32_t> expiryLines;
    uint32_t line = 5;
    // Enough rows of 2 losses to fill more than one 2 MB block of the shared room.
    constexpr int Strikes = 17000;
    for (int expiry = 0; expiry < 2; ++expiry) {
        text += "50,2024031" + std::to_string(expiry) + "\n";
        expiryLines.push_back(++line);
        for (int strike = 0; strike < Strikes; ++strike) {
            // The first loss carries both the expiry and the strike, and the second repeats the
            // strike with a minus sign, so a row that is overwritten or mixed up with another can
            // be told by its numbers. The lot size of 1 leaves them as written.
            text += "60," + std::to_string(strike) + ",C,1,1,1," + std::to_string(expiry * 100000 + strike) + ",-" +
                    std::to_string(strike) + "\n";
            ++line;
        }
    }
    const std::string path = ParamsTest::WriteTempFile("shared.csv", text);
    Loader<VCSVDatafile> loader;
    auto file = loader.Load(path, true);
    const auto readers = std::make_shared<RiskArrayReaders>();
    // Both tables are made before the file is changed below, and they share one set of readers.
    RiskArrayTable first(*file, expiryLines[0], readers);
    RiskArrayTable second(*file, expiryLines[1], readers);
    // Then the last risk array of the second expiry changes on disk: its read fails.
    {
        std::string changed = text;
        // The last byte is the line end, so this changes the last digit of the last loss, here
        // from 9 to 1. The length stays the same, so the line keeps its place in the file.
        changed[changed.size() - 2] = changed[changed.size() - 2] == '1' ? '2' : '1';
        // The enclosing block closes the stream, which puts the new bytes on disk before any row
        // is read.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << changed;
    }
    // The losses of each row read, which stay where they are.
    std::vector<std::pair<int, const double*>> rows;
    std::vector<std::pair<RiskArrayTable*, uint32_t>> lines;
    for (int strike = 0; strike < Strikes; ++strike) {
        // Taking the two expiries in turn mixes their rows in the shared room.
        for (int expiry = 0; expiry < 2; ++expiry) {
            RiskArrayTable& table = expiry == 0 ? first : second;
            // The find stands outside the check for an error: even the changed line is still
            // located, and it is reading its row that must fail.
            const uint32_t at = table.Find(strike, "C", false).m_line;
            if (expiry == 0 && strike == 0) {
                continue;  // read last
            }
            if (expiry == 1 && strike == Strikes - 1) {
                EXPECT_THROW(table.Read(*file, at), Tolvarin::Common::ErrorException);
                continue;
            }
            const RiskArrayTable::Row& row = table.Read(*file, at);
            ASSERT_EQ(row.LossCount(), 2u);
            // Only the address is kept, so the later comparison also proves that no read moved the
            // losses of an earlier row.
            rows.emplace_back(expiry * 100000 + strike, table.Losses(row));
            lines.emplace_back(&table, at);
        }
    }
    // One more row after the failed read, in the room it gave back.
    const RiskArrayTable::Row& last = first.Read(*file, first.Find(0, "C", false).m_line);
    ASSERT_EQ(last.LossCount(), 2u);
    // Added to rows but not to lines, so the entries of both lists still agree by index in the
    // last loop.
    rows.emplace_back(0, first.Losses(last));
    for (const auto& [value, losses] : rows) {
        EXPECT_EQ(losses[0], value);
        // Strikes stay below 100000, so the remainder gives the strike back: 100250 is strike 250
        // of the second expiry, with losses 100250 and -250.
        EXPECT_EQ(losses[1], -(value % 100000));
    }
    // A row read again is the one kept.
    for (size_t i = 0; i < lines.size(); ++i) {
        const RiskArrayTable::Row& row = lines[i].first->Read(*file, lines[i].second);
        ASSERT_EQ(lines[i].first->Losses(row), rows[i].second) << i;
    }
}

// A row keeps its contract type's place and its loss count in 16 bits each, and both whole beside
// it when either does not fit: tables of more contract types or rows of more losses than 16 bits
// hold read as their records read, also rows read between wide ones in the shared room.
TEST(RiskArrayTable, RowsOfManyTypesOrManyLossesReadWhole)
{
    ParamsTest::RecordingLog log;
    struct Case {
        uint32_t m_scenarios;
        uint32_t m_types;
        std::vector<uint32_t> m_read;  // the places of the lines read, in this order
    };
    // Sixteen bits reach up to 65535. The first case has type places on both sides of that limit;
    // the others have loss counts just below it, at it and just above it. The order of reading
    // puts rows that fit between rows that do not.
    const std::vector<Case> cases = {
        {2, 65537, {65536, 0, 65534, 65533, 65535, 1}},
        {65534, 1, {1, 0}},
        {65535, 1, {1, 0}},
        {65536, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        std::string text = "10,R,5,20240115\n";
        for (uint32_t n = 1; n <= c.m_scenarios; ++n) {
            text += "15," + std::to_string(n) + ",s,1\n";
        }
        text += "20,XEX\n40,AAA,O\n50,20240315\n";
        const uint32_t expiryLine = c.m_scenarios + 4;
        // At least two risk arrays, so that a file with a single type still has one row read after
        // another.
        const uint32_t lines = std::max<uint32_t>(c.m_types, 2);
        for (uint32_t i = 0; i < lines; ++i) {
            text += "60," + std::to_string(100 + i) + ",T" + std::to_string(i % c.m_types) + "," +
                    std::to_string(1 + i % 3) + ",10,0.5";
            for (uint32_t n = 0; n < c.m_scenarios; ++n) {
                text += "," + std::to_string((n == 0 || n + 1 == c.m_scenarios) ? int64_t(i) * 7 - n : n % 5);
            }
            text += "\n";
        }
        const std::string path = ParamsTest::WriteTempFile("wide" + std::to_string(c.m_scenarios) + ".csv", text);
        Loader<VCSVDatafile> loader;
        auto file = loader.Load(path, true);
        const auto readers = std::make_shared<RiskArrayReaders>();
        RiskArrayTable table(*file, expiryLine, readers);
        ASSERT_EQ(table.Size(), lines);
        std::vector<const RiskArrayTable::Row*> rows;
        // All rows are read before the first is checked, so a read that spoils an earlier row is
        // caught.
        for (const uint32_t place : c.m_read) {
            rows.push_back(&table.Read(*file, expiryLine + 1 + place));
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const uint32_t line = expiryLine + 1 + c.m_read[i];
            // The expected values come from the record itself, read by field and not through the
            // table.
            const RiskArrayValues values = ReadRiskArray(*(*file)[line]());
            const RiskArrayTable::Row& row = *rows[i];
            const std::string where = std::to_string(c.m_scenarios) + " scenarios, line " + std::to_string(line);
            EXPECT_EQ(row.m_strikePrice, values.m_strikePrice) << where;
            EXPECT_EQ(table.Type(row), values.m_contractType) << where;
            // Types are numbered in the order they first appear, so the line at place 65536 of
            // 65537 types has type place 65536, one more than 16 bits reach.
            EXPECT_EQ(row.TypePlace(), c.m_read[i] % c.m_types) << where;
            EXPECT_EQ(row.m_lotSize, values.m_lotSize) << where;
            EXPECT_EQ(row.m_settlementPrice, values.m_settlementPrice) << where;
            EXPECT_EQ(row.m_compositeDelta, values.m_compositeDelta) << where;
            ASSERT_EQ(row.LossCount(), c.m_scenarios) << where;
            EXPECT_EQ(std::vector<double>(table.Losses(row), table.Losses(row) + row.LossCount()), values.m_lossValues)
                << where;
            // Reading the line again must return the row held, also when its type place or loss
            // count is kept beside it.
            EXPECT_EQ(&table.Read(*file, line), &row) << where;
        }
    }
}

} // namespace

namespace {

TEST(RiskArrayTable, ALineChangedOnDiskIsAnErrorFromThatLineOn)
{
    ParamsTest::RecordingLog log;
    const std::string head = "10,R,5,20240115\n15,1,a,1\n20,XEX\n40,AAA,O\n50,20240315\n";
    const std::string path =
        ParamsTest::WriteTempFile("changed.csv", head + "60,100,C,1,1,1,5\n60,110,C,1,1,1,6\n60,120,C,1,1,1,7\n");
    Loader<VCSVDatafile> loader;
    // Loaded on demand, so lines are fetched from the disk after the change below and can be found
    // to differ.
    auto file = loader.Load(path, true);
    // Same length, other bytes: the second risk array is no longer the one indexed.
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << head << "60,100,C,1,1,1,5\n60,110,C,1,1,1,9\n60,120,C,1,1,1,7\n";
    }
    // Made only after the change, so the table itself meets the altered line while it serves a
    // search.
    RiskArrayTable table(*file, 5);
    for (const auto& [strike, nearest] : std::vector<std::pair<int32_t, bool>>{
             {100, false}, {100, true}, {104, true}, {106, true}, {110, false}, {120, false}, {130, true}}) {
        EXPECT_EQ(Outcome([&] { return table.Find(strike, "C", nearest); }),
                  Outcome([&] { return ScanRiskArrays(*file, 5, strike, "C", nearest); }))
            << strike << nearest;
    }
    // The text is also checked on its own, so that table and scan cannot agree on a wrong error.
    // The message names the file without its directory, hence the cut after the last slash.
    EXPECT_EQ(Outcome([&] { return table.Find(110, "C", false); }),
              "error 10 Internal Error: {Line changed on disk since the file was read: 7 (" +
                  path.substr(path.find_last_of('/') + 1) + ")}");
}

} // namespace

namespace {

// A file of one expiry whose risk arrays are the given (strike, type) lines, in that order.
std::string LadderFile(const std::vector<std::pair<int32_t, std::string>>& lines)
{
    std::string text = "10,R,5,20240115\n15,1,a,1\n20,XEX\n40,AAA,O\n50,20240315\n";
    for (const auto& [strike, type] : lines) {
        // The loss equals the strike and the lot size is 2, so each row can be recognised by a
        // loss of twice its strike.
        text += "60," + std::to_string(strike) + "," + type + ",2,1,1," + std::to_string(strike) + "\n";
    }
    return text;
}

// Ladders of strikes whose steps, in strike and in place, repeat (kept as the steps alone) or
// repeat but for one step, or in periods longer than those kept: every search as the scan gives.
TEST(RiskArrayTable, FindsLaddersOfRepeatingSteps)
{
    ParamsTest::RecordingLog log;
    using Lines = std::vector<std::pair<int32_t, std::string>>;
    std::vector<std::pair<std::string, Lines>> ladders;
    // Returns a reference into the vector, which the next call may invalidate. Each ladder is
    // therefore finished in its own block before another is added.
    const auto add = [&](const std::string& name) -> Lines& { return ladders.emplace_back(name, Lines()).second; };
    {
        Lines& lines = add("strike by strike");
        // Within one type the strike steps by 5 and the place by 2, as calls and puts alternate.
        for (int32_t strike = 100; strike < 100 + 60 * 5; strike += 5) {
            lines.push_back({strike, "C"});
            lines.push_back({strike, "P"});
        }
    }
    {
        Lines& lines = add("type by type");
        // Here each type is one block of 40 lines, so the place steps by 1 and the puts start
        // again at the lowest strike.
        for (const char* type : {"C", "P"}) {
            for (int32_t strike = -50; strike < 70; strike += 3) {
                lines.push_back({strike, type});
            }
        }
    }
    {
        // Within a period of 20: calls at 100, 105, 115, puts at 100, 105, 110, 115.
        Lines& lines = add("a pattern of strikes again and again");
        for (int32_t k = 0; k < 30; ++k) {
            for (const auto& [strike, type] :
                 Lines{{100, "C"}, {100, "P"}, {105, "C"}, {105, "P"}, {110, "P"}, {115, "C"}, {115, "P"}}) {
                lines.push_back({strike + 20 * k, type});
            }
        }
    }
    // The odd step comes first, in the middle, next to last and last, as the ladder has 120 lines.
    for (const size_t broken : {size_t{1}, size_t{37}, size_t{118}, size_t{119}}) {
        Lines& lines = add("one step other at " + std::to_string(broken));
        for (int32_t i = 0; i < 120; ++i) {
            // Every strike from the broken place on is 1 higher, so just the step into it is 11
            // and all the others stay 10.
            lines.push_back({1000 + 10 * i + (static_cast<size_t>(i) >= broken ? 1 : 0), "C"});
        }
    }
    {
        Lines& lines = add("stretches of other steps, with gaps");
        int32_t strike = 0;
        for (int32_t i = 0; i < 150; ++i) {
            // Steps of 5, then a single one of 35, then 10 up to index 89. After that they
            // alternate as 7, 2, 2, since every third index gives 7.
            strike += i < 40 ? 5 : i < 41 ? 35 : i < 90 ? 10 : i % 3 == 0 ? 7 : 2;
            lines.push_back({strike, "C"});
            // Puts stand at every other strike at first and at every strike after index 100, so
            // the place steps of the calls change as well.
            if (i % 2 == 0 || i > 100) {
                lines.push_back({strike, "P"});
            }
        }
    }
    {
        Lines& lines = add("a place step other");
        for (int32_t i = 0; i < 80; ++i) {
            lines.push_back({10 * i, "C"});
            // One extra put moves all later calls down by one place while their strikes go on in
            // steps of 10.
            if (i == 41) {
                lines.push_back({10 * i, "P"});
            }
        }
    }
    {
        Lines& lines = add("a period of nine");
        for (int32_t k = 0; k < 12; ++k) {
            for (int32_t step = 0; step < 9; ++step) {
                // The squares 0, 1, 4 up to 64 give the steps 1, 3, 5 up to 15, and a step of 836
                // leads to the next round, so nine different steps pass before any repeats.
                lines.push_back({900 * k + step * step, "C"});
            }
        }
    }
    {
        Lines& lines = add("at the ends of the 32-bit range");
        for (int32_t i = 0; i < 6; ++i) {
            // Computed in 64 bits because the product exceeds 32 bits from i = 3 on. The last
            // strike is 2147483643, just inside the range.
            lines.push_back({static_cast<int32_t>(int64_t{INT32_MIN} + 1 + int64_t{i} * 858993458), "C"});
        }
    }
    for (size_t ladder = 0; ladder < ladders.size(); ++ladder) {
        const Lines& lines = ladders[ladder].second;
        const std::string path = ParamsTest::WriteTempFile("ladder" + std::to_string(ladder) + ".csv", LadderFile(lines));
        {
            Loader<VCSVDatafile> loader;
            auto file = loader.Load(path, false);
            RiskArrayTable table(*file, 5);
            std::vector<int64_t> wanted = {INT32_MIN, INT32_MAX};
            for (const auto& line : lines) {
                // The strike itself and one on either side of it, so that each step is tested at
                // its edges.
                for (int64_t near = int64_t(line.first) - 1; near <= int64_t(line.first) + 1; ++near) {
                    wanted.push_back(near);
                }
            }
            std::sort(wanted.begin(), wanted.end());
            // Neighbouring strikes and the two types ask for many strikes twice, and dropping the
            // repeats saves whole scans of the file.
            wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
            for (const int64_t strike : wanted) {
                if (strike < INT32_MIN || strike > INT32_MAX) {
                    continue;
                }
                const int32_t s = static_cast<int32_t>(strike);
                for (const std::string type : {"C", "P"}) {
                    for (const bool nearest : {false, true}) {
                        ASSERT_EQ(Outcome([&] { return table.Find(s, type, nearest); }),
                                  Outcome([&] { return ScanRiskArrays(*file, 5, s, type, nearest); }))
                            << ladders[ladder].first << " " << type << s << (nearest ? " nearest" : "");
                    }
                }
            }
            // Each line found gives the row of its own record.
            for (size_t i = 0; i < lines.size(); i += 7) {
                const RiskArrayMatch match = table.Find(lines[i].first, lines[i].second, false);
                ASSERT_TRUE(match.m_exact) << ladders[ladder].first << " " << i;
                const RiskArrayTable::Row& row = table.Read(*file, match.m_line);
                EXPECT_EQ(row.m_strikePrice, lines[i].first);
                EXPECT_EQ(table.Type(row), lines[i].second);
                // The lot size of 2 doubles the loss, which the file gives as the strike.
                EXPECT_EQ(table.Losses(row)[0], 2.0 * lines[i].first);
            }
        }
    }
}

// An expiry's table holds no memory per risk array when its strikes step alike throughout or in a
// few stretches, and memory per row only for the rows read: a ladder of 4,000 strikes takes what
// one of 40 takes, also with a few gaps and a change of step.
TEST(RiskArrayTable, ALadderOfRepeatingStepsTakesNoMemoryPerLine)
{
    ParamsTest::RecordingLog log;
    for (const bool gaps : {false, true}) {
        std::vector<size_t> bytes;
        for (const int32_t strikes : {40, 4000}) {
            std::vector<std::pair<int32_t, std::string>> lines;
            int32_t strike = 500;
            for (int32_t i = 0; i < strikes; ++i) {
                const bool gap = gaps && (i == 10 || i == strikes / 2 || i == strikes - 5);
                // With gaps, the step is 25 except for 75 at index 10 and halfway, and 50 over the
                // last nine strikes. Both lengths thus have the same number of stretches and
                // differ only in how long these are.
                strike += gaps && i > strikes - 10 ? 50 : gap ? 75 : 25;
                lines.push_back({strike, "C"});
                lines.push_back({strike, "P"});
            }
            Loader<VCSVDatafile> loader;
            auto file = loader.Load(
                ParamsTest::WriteTempFile("long" + std::to_string(strikes) + ".csv", LadderFile(lines)), false);
            RiskArrayTable table(*file, 5);
            ASSERT_EQ(table.Size(), 2u * static_cast<uint32_t>(strikes));
            // Reads the puts of the first ten strikes in either file, so the memory for rows is
            // the same on both sides of the comparison.
            for (size_t i = 0; i < 20; i += 2) {
                table.Read(*file, table.Find(lines[i].first, "P", false).m_line);
            }
            // Taken after the searches and reads, so whatever they build up is counted too.
            bytes.push_back(table.Bytes());
        }
        EXPECT_EQ(bytes[0], bytes[1]) << (gaps ? "with gaps" : "");
    }
}

} // namespace

namespace {

// Risk arrays written with quotes: around whole values (read without a parse), around values that
// hold a comma or a quote (which only a parse reads), and one left open, which cannot be read. The
// searches give what the scan gives, and each row the values its record gives by name.
TEST(RiskArrayTable, ReadsQuotedRiskArraysAsTheirRecordsReadThem)
{
    ParamsTest::RecordingLog log;
    const std::string head = "10,R,5,20240115\n15,1,a,1\n15,2,b,1\n20,XEX\n40,AAA,O\n50,20240315\n";
    const std::vector<std::string> bodies = {
        "60,100,\"C\",2,10,0.5,\"3\",4\n60,105,C,2,10,0.5,5,6\n60,110,\"C,1\",2,10,0.5,7,8\n"
        "60,115,\"C\",\"2\",10,0.5,9,\"1,5\"\n60,120,C,2,10,0.5,11,12\n60,100,\"P\"\"\",3,10,0.5,1,2\n",
        "60,100,C,2,10,0.5,1,2\n60,105,\"C,2,10,0.5,3,4\n60,110,C,2,10,0.5,5,6\n",
        "60, 100 , C ,2 ,10, 0.5 , -1.5e2 ,+7\n60,105,C,,,,,\n60,110\n60,115,C,2,10,0.5,1,2\r\n"
        "60,\" 120 \",\" C \",2,10,0.5,1e1,2\n60,125,\"C\" ,2,10,0.5,1,2\n60,100,\"\",2,10,0.5,1,2\n",
    };
    for (size_t body = 0; body < bodies.size(); ++body) {
        const std::string path =
            ParamsTest::WriteTempFile("quoted" + std::to_string(body) + ".csv", head + bodies[body]);
        for (const bool lazyLoad : {true, false}) {
            Loader<VCSVDatafile> loader;
            std::unique_ptr<VCSVDatafile> file;
            try {
                file = loader.Load(path, lazyLoad);
            } catch (const Tolvarin::Common::ErrorException&) {
                // The load itself may refuse the line with the open quote. Each way of loading is
                // tried separately, so the other one still runs.
                continue;  // a file that does not load has no tables
            }
            RiskArrayTable table(*file, 6);
            for (int32_t strike = 95; strike <= 125; ++strike) {
                // These are the values after unquoting: a comma inside quotes belongs to the
                // value, and a doubled quote stands for a single one.
                for (const std::string type : {"C", "C,1", "P\"", "P"}) {
                    for (const bool nearest : {false, true}) {
                        const std::string expected =
                            Outcome([&] { return ScanRiskArrays(*file, 6, strike, type, nearest); });
                        ASSERT_EQ(Outcome([&] { return table.Find(strike, type, nearest); }), expected)
                            << body << (lazyLoad ? " on demand " : " in full ") << type << strike << nearest;
                        // The text of a match starts with its found flag, so anything but 1 means
                        // not found or an error, and there is no line to read.
                        if (expected[0] != '1') {
                            continue;  // not found, or the search ends at the line that cannot be read
                        }
                        const RiskArrayMatch match = table.Find(strike, type, nearest);
                        const RiskArrayTable::Row& row = table.Read(*file, match.m_line);
                        // The record's own reading gives the expected values, since the quoted
                        // text in the file cannot be compared directly.
                        const RiskArrayValues values = ReadRiskArray(*(*file)[match.m_line]());
                        EXPECT_EQ(row.m_strikePrice, values.m_strikePrice);
                        EXPECT_EQ(table.Type(row), values.m_contractType);
                        EXPECT_EQ(row.m_lotSize, values.m_lotSize);
                        EXPECT_EQ(std::vector<double>(table.Losses(row), table.Losses(row) + row.LossCount()),
                                  values.m_lossValues)
                            << body << " line " << match.m_line;
                    }
                }
            }
        }
    }
}


// A fixed-width risk array line from its fields' texts, each padded on the right to its width.
std::string FixedRiskArray(const std::vector<std::string>& fields)
{
    // The first five fields have widths of their own and each loss takes 7. With the two
    // characters of the key the losses start at offset 34.
    const size_t widths[] = {8, 2, 5, 8, 9};
    std::string line = "60";
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t width = i < 5 ? widths[i] : 7;
        // A text longer than its field is cut. The smaller of the two sizes is subtracted because
        // the difference is unsigned and would wrap round for such a text.
        line += fields[i].substr(0, width) + std::string(width - std::min(width, fields[i].size()), ' ');
    }
    return line;
}

// Fixed-width rows read as their records read them, whatever the spaces around the numbers, with
// blank fields, cut lines, carriage returns, tabs and texts that are no numbers.
TEST(RiskArrayTable, ReadsFixedWidthRiskArraysAsTheirRecordsReadThem)
{
    ParamsTest::RecordingLog log;
    std::string head;
    uint32_t expiryLine = 0;
    {
        std::ifstream in(ParamsTest::DataPath("riskParameters.dat"));
        std::string line;
        while (std::getline(in, line)) {
            // The head of a real file is copied up to and including its first expiry record, so
            // the count ends as the line number of that expiry and the risk arrays follow
            // directly.
            head += line + "\n";
            ++expiryLine;
            if (line.compare(0, 2, "50") == 0) {
                break;
            }
        }
    }
    std::vector<std::string> losses;
    for (int n = 1; n <= 16; ++n) {
        // Every third number starts at the left edge and the others after two spaces, and even
        // ones are negative: the first four are 5, -14, 15 and -28.
        losses.push_back(std::string(n % 3 == 0 ? "" : "  ") + std::to_string(n * (n % 2 == 0 ? -7 : 5)));
    }
    const auto with = [&](std::vector<std::string> values, size_t at, const std::string& loss) {
        values.insert(values.end(), losses.begin(), losses.end());
        // Five fields precede the losses, so at counts the losses from 0 to 15. Taking values by
        // copy leaves the caller's list as it was.
        values[5 + at] = loss;
        return FixedRiskArray(values);
    };
    // The line cut at 80 characters ends four characters into its seventh loss, and the one cut at
    // 35 one character into its first. The last two lines stop after the type and after the
    // strike.
    const std::vector<std::string> lines = {
        with({"     100", " C", "    1", "   10000", "   1.0000"}, 0, "   -100"),
        with({"105", "C", "2", "10100", "0.5"}, 3, "1.5e2"),
        with({"  110   ", "C ", "  3  ", "  10200 ", " -0.25   "}, 4, "      "),
        with({"     115", " C", "     ", "        ", "         "}, 5, "+007.50"),
        with({"     120", " P", "    1", "   10000", "   1.0000"}, 6, "  \t 12"),
        with({"     125", " C", "    2", "   10000", "   1.0000"}, 7, " 1e400 "),
        with({"     130", " C", "    2", "   10000", "   1.0000"}, 8, "abc"),
        with({"     135", " C", "    2", "   10000", "   1.0000"}, 9, "  12 34"),
        with({"     140", " C", "    2", "   10000", "   1.0000"}, 10, "1234567"),
        with({"     145", " C", "    2", "   10000", "   1.0000"}, 11, "-0     ") + "\r",
        with({"     150", " C", "    2", "   10000", "   1.0000"}, 12, "  \r 77"),
        with({"     155", " C", "    3", "   10000", "   1.0000"}, 13, "   0.1").substr(0, 80),
        with({"     160", " C", "    3", "   10000", "   1.0000"}, 14, "0.30001").substr(0, 35),
        with({"   \r165", " C", "    3", "   10000", "   1.0000"}, 15, "     9"),
        with({" 1.7e2  ", "\rC", "    3", "   10000", "   1.0000"}, 15, "     9") + "\r",
        "60     175 C",
        "60     180",
    };
    std::string text = head;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    const std::string path = ParamsTest::WriteTempFile("fixedRows.dat", text);
    for (const bool lazyLoad : {true, false}) {
        Loader<V5Datafile> loader;
        auto file = loader.Load(path, lazyLoad);
        RiskArrayTable table(*file, expiryLine);
        // Cut and partly blank lines count as risk arrays too, so the table has to cover every
        // line written.
        ASSERT_EQ(table.Size(), lines.size());
        for (uint32_t line = expiryLine + 1; line <= expiryLine + lines.size(); ++line) {
            const RiskArrayTable::Row& row = table.Read(*file, line);
            // Blank, cut or unreadable fields have no expected value written out here; whatever
            // the record makes of them is what the row must hold.
            const RiskArrayValues values = ReadRiskArray(*(*file)[line]());
            const std::string where = std::string(lazyLoad ? "on demand" : "in full") + " line " + std::to_string(line);
            EXPECT_EQ(row.m_strikePrice, values.m_strikePrice) << where;
            EXPECT_EQ(table.Type(row), values.m_contractType) << where;
            EXPECT_EQ(row.m_lotSize, values.m_lotSize) << where;
            EXPECT_EQ(row.m_settlementPrice, values.m_settlementPrice) << where;
            EXPECT_EQ(row.m_compositeDelta, values.m_compositeDelta) << where;
            EXPECT_EQ(std::vector<double>(table.Losses(row), table.Losses(row) + row.LossCount()), values.m_lossValues)
                << where;
        }
        // Reaches 5 beyond the strikes on both sides. The type with a trailing space checks that
        // table and scan treat the padding of the field alike.
        for (int32_t strike = 95; strike <= 185; ++strike) {
            for (const std::string type : {"C", "P", "C ", ""}) {
                for (const bool nearest : {false, true}) {
                    ASSERT_EQ(Outcome([&] { return table.Find(strike, type, nearest); }),
                              Outcome([&] { return ScanRiskArrays(*file, expiryLine, strike, type, nearest); }))
                        << (lazyLoad ? "on demand " : "in full ") << '"' << type << '"' << strike << nearest;
                }
            }
        }
    }
}

} // namespace
