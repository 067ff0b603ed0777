#ifndef TOLVARIN_GENERATOR_INPUTFILES_H
#define TOLVARIN_GENERATOR_INPUTFILES_H

#include <memory>
#include <new>
#include <string>

#include "common/callback.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"
#include "generator-inputs/marketDataFiles.h"
#include "generator-inputs/nolvDatafile.h"
#include "generator-inputs/productFiles.h"
#include "generator-inputs/referenceDataFiles.h"
#include "generator/generator.h"

namespace Tolvarin::Calc {

// The text of a named field of an input row.
inline std::string Text(const Generator::Row& row, const char* name)
{
    return row[name].Value(true);
}

// The number of a named field of an input row.
inline double Number(const Generator::Row& row, const char* name)
{
    return row[name].AsDouble(true);
}

// A member of the generator that receives the rows of one input file.
using RowCallback = int32_t (Generator::*)(Generator::RowContainer&);

// Reads a whole input file through its file class, handing every row to the member: the file is
// named by FileNameOnly of its path, parsed in the constructor and kept by the caller. Error 11
// "Allocating " and the class name when the file object cannot be made.
template <typename File>
std::unique_ptr<File> MakeInputFile(Generator& generator, const std::string& path, RowCallback member,
                                    const char* className)
{
    Common::Callback<int32_t, Generator, Generator::RowContainer> callback(member, &generator);
    std::unique_ptr<File> file(new (std::nothrow) File(Common::FileNameOnly(path), path, &callback));
    if (!file) {
        ZEQ_THROW(Common::Message(11).Arg(std::string("Allocating ") + className));
    }
    return file;
}

// As MakeInputFile, releasing the file at once; whether the file could be opened (an optional
// file that cannot be is read as empty).
template <typename File>
bool ReadInputFile(Generator& generator, const std::string& path, RowCallback member, const char* className)
{
    return MakeInputFile<File>(generator, path, member, className)->IsOpen();
}

} // namespace Tolvarin::Calc

#endif
