#ifndef TOLVARIN_GENERATOR_OUTPUTCHECK_H
#define TOLVARIN_GENERATOR_OUTPUTCHECK_H

#include <string>

namespace Tolvarin::Calc {

// Reads back a written risk parameter file and checks it against what the margin engine accepts,
// so that a generation never reports success for a file the engine would refuse:
// - error 17 "Invalid Risk Parameter File" when the first record is not the header "10", a record
//   code is not one of the engine's, or a record is not nested under its parent as the engine
//   files it (30 after a 20; 31 to 37 and 40 after a 30; 50 after a 40; 60 after a 50; each
//   parent since its own parent last appeared), or an unquoted field is a number that is not
//   finite ("inf", "nan"), which the engine would read as 0;
// - error 26, filled as the engine fills it, when the header's number of scenarios differs from
//   the number of scenario records "15" with distinct numbers.
// Error 15 when the file cannot be read.
void CheckRiskParameterFile(const std::string& path);

} // namespace Tolvarin::Calc

#endif
