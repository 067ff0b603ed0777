/*
 * Checks that an ErrorException keeps its file, line, code and text when copied, and that
 * ZEQ_THROW builds one from a filled message and the place of the throw.
 */
#include "common/errorException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "common/message.h"

namespace Tolvarin::Common {
namespace {

TEST(ErrorExceptionTest, CarriesFileLineCodeAndTextThroughCopies)
{
    const ErrorException original("engine.cpp", 42, 18, "Duplicate Risk Parameter File: {a.csv}");
    const ErrorException copy(original);
    for (const ErrorException* error : {&original, &copy}) {
        EXPECT_EQ(error->File(), "engine.cpp");
        EXPECT_EQ(error->Line(), 42);
        EXPECT_EQ(error->Code(), 18);
        EXPECT_EQ(error->Message(), "Duplicate Risk Parameter File: {a.csv}");
        EXPECT_STREQ(error->what(), "Duplicate Risk Parameter File: {a.csv}");
    }
}

TEST(ErrorExceptionTest, ThrowMacroRaisesTheFilledMessageWithItsSourceLine)
{
    int expectedLine = 0;
    try {
        // The throw must stay on the line directly below this one, or the expected line number no
        // longer matches.
        expectedLine = __LINE__ + 1;
        ZEQ_THROW(Message(14).Arg(200));
        FAIL() << "nothing thrown";
    } catch (const std::exception& thrown) {
        // Catching the standard base class first proves that handlers for std::exception also
        // receive this error.
        const auto* error = dynamic_cast<const ErrorException*>(&thrown);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->Code(), 14);
        EXPECT_STREQ(thrown.what(), "The warning limit of {200} has been exceeded");
        EXPECT_EQ(error->Line(), expectedLine);
        EXPECT_NE(error->File().find("errorExceptionTest.cpp"), std::string::npos);
    }
}

} // namespace
} // namespace Tolvarin::Common
