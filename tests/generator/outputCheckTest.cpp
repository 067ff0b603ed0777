// The check of a written risk parameter file against what the margin engine accepts: the header
// first, known record codes nested as the engine files them, and as many distinct scenario records
// as the header announces.
#include "generator/outputCheck.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/errorException.h"

namespace Tolvarin::Calc {
namespace {

TEST(OutputCheck, RefusesWhatTheEngineWouldRefuse)
{
    const std::string header = "10,\"R\",5,20240115,\"F\",20240115,120000,2\n";
    const std::string scenarios = "15,1,\"Up\",2\n15,2,\"Down, a comma\",1\n";
    const std::string nested = "20,\"X\",\"Exchange\",\"F\"\n30,\"C\"\n31,\"C\"\n40,\"A\"\n50,\"A\"\n60,\"A\"\n";
    // Risk arrays enough for the file to be read in more than one block, whose lines run over the
    // ends of the blocks.
    std::string bulk;
    const int bulkLines = 30000;
    for (int i = 0; i < bulkLines; ++i) {
        bulk += "60,\"A\"," + std::to_string(i) + ",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23\n";
    }
    const struct {
        const char* name;
        std::string text;
        int32_t error;  // 0 when accepted
        const char* message;
    } cases[] = {
        {"accepted", header + scenarios + "16,\"M\"\n" + nested + "50,\"B\"\n60,\"B\"\n37,\"C\"\n\n30,\"D\"\n40,\"D\"\n",
         0, nullptr},
        {"no header", scenarios + nested, 17, "Invalid Risk Parameter File: {the first record is not a header record 10}"},
        {"empty", "", 17, "Invalid Risk Parameter File: {the file holds no records}"},
        {"second header", header + scenarios + header, 17,
         "Invalid Risk Parameter File: {record 10 at line 4 is not expected}"},
        {"unknown code", header + scenarios + "99,x\n", 17,
         "Invalid Risk Parameter File: {record 99 at line 4 is not expected}"},
        {"tier before combined contract", header + scenarios + "20,\"X\"\n31,\"C\"\n", 17,
         "Invalid Risk Parameter File: {record 31 at line 5 does not follow a record 30}"},
        {"expiry after a new combined contract", header + scenarios + nested + "30,\"D\"\n50,\"D\"\n", 17,
         "Invalid Risk Parameter File: {record 50 at line 11 does not follow a record 40}"},
        {"risk array after a new exchange", header + scenarios + nested + "20,\"Y\"\n60,\"A\"\n", 17,
         "Invalid Risk Parameter File: {record 60 at line 11 does not follow a record 50}"},
        {"infinity", header + scenarios + "20,\"X\"\n30,\"C\",-inf,1\n", 17,
         "Invalid Risk Parameter File: {record 30 at line 5 holds a number that is not finite}"},
        {"not a number", header + scenarios + nested + "60,\"A\",1,nan\n", 17,
         "Invalid Risk Parameter File: {record 60 at line 10 holds a number that is not finite}"},
        {"many records, the last without a line feed", header + scenarios + nested + bulk + "60,\"A\",1", 0, nullptr},
        {"a line longer than the blocks read", header + scenarios + "20,\"" + std::string(200000, 'x') + "\"\n" + nested,
         0, nullptr},
        {"not a number after many records", header + scenarios + nested + bulk + "60,\"A\",1,nan\n" + bulk, 17,
         "Invalid Risk Parameter File: {record 60 at line 30010 holds a number that is not finite}"},
        {"words in quotes", header + scenarios + "20,\"X\",\"inf\",\"Banana nan\"\n", 0, nullptr},
        {"duplicate scenario", header + "15,1,\"Up\",2\n15,1,\"Again\",1\n" + nested, 26,
         "The number of scenarios defined in the header record {2} is not the same as the number of scenario "
         "records {1}"},
        {"more scenarios", header + scenarios + "15,3,\"Third\",3\n", 26,
         "The number of scenarios defined in the header record {2} is not the same as the number of scenario "
         "records {3}"},
    };
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zeqOutputCheck" + std::to_string(getpid()) + ".csv")).string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        if (c.error == 0) {
            EXPECT_NO_THROW(CheckRiskParameterFile(path));
            continue;
        }
        try {
            CheckRiskParameterFile(path);
            ADD_FAILURE() << "accepted";
        } catch (const Common::ErrorException& error) {
            EXPECT_EQ(error.Code(), c.error);
            EXPECT_EQ(error.Message(), c.message);
        }
    }
    std::filesystem::remove(path);
}

} // namespace
} // namespace Tolvarin::Calc
