#ifndef TOLVARIN_GENERATOR_GENERATOR_H
#define TOLVARIN_GENERATOR_GENERATOR_H

#include <cstdint>
#include <string>

namespace Tolvarin::Calc {

// The risk array generator behind ZEQ_GenerateRiskArrayFile: turns a settings string and its input
// files into a delimited risk parameter file.
class Generator {
public:
    Generator();
    ~Generator();
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // Stores the settings string in the settings map and runs the whole generation; 0, 1 or an
    // error id.
    uint32_t GenerateRiskArrayFile(const std::string& settings);
};

} // namespace Tolvarin::Calc

#endif
