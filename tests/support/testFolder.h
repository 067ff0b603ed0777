// The temporary folder of the running test case.
#ifndef TOLVARIN_TESTS_SUPPORT_TESTFOLDER_H
#define TOLVARIN_TESTS_SUPPORT_TESTFOLDER_H

#include <string>

namespace TestSupport {

// The folder the test programs' main makes empty for each case before it starts and removes with
// its files after it ends. While the case runs it is the working directory and the system's
// temporary folder (TMPDIR, and TEST_TMPDIR for ::testing::TempDir()), so that whatever a case or
// the library writes, under a name of its own or a relative one, goes there.
const std::string& TestFolder();

// The path of a file of that name in the test's folder.
std::string TestFile(const std::string& name);

} // namespace TestSupport

#endif
