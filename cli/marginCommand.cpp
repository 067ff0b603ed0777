/*
 * Runs one margin calculation for the command line: parameter files are loaded first, then
 * position files, then the library writes CSV files that are read back into a ResultTable and
 * printed. Library calls go through LibraryRun::Call, and the first one that returns false ends
 * the run before any row is printed. The calculation and the reading back share one base path, so
 * both sides must agree on the file names built from it.
 */
#include "marginCommand.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <system_error>

#include <zeq/zeq.h>

#include "resultTable.h"

namespace ZeqTool {

namespace {

std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// The output key of a position file loaded with a key per file: its name up to the first dot.
std::string OutputKeyOf(const std::string& path)
{
    const std::string name = FileName(path);
    // Without a dot, find returns npos and the whole name is kept: "in/acct1.pos.csv" gives
    // "acct1", and "acct1" stays as it is.
    return name.substr(0, name.find('.'));
}

// A private folder for the result files when the user names none; removed with the object.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zeq.XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable string; on failure
        // m_path stays empty, which is how the caller learns of it.
        if (mkdtemp(&pattern[0]) != nullptr) {
            m_path = pattern;
        }
    }
    ~ScratchFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    // A copy would remove the same folder a second time, while the other object may still use it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool LoadFiles(LibraryRun& run, const MarginOptions& options)
{
    for (const std::string& path : options.parameterFiles) {
        if (!run.Call("Loading " + FileName(path), [&] { return ZEQ_LoadParameters(path.c_str(), !options.full); })) {
            return false;
        }
    }
    for (const std::string& path : options.positionFiles) {
        if (!run.Call("Loading " + FileName(path), [&] {
                return ZEQ_LoadPositions(path.c_str(), options.quietMissing, !options.noMapping, options.perFileKey);
            })) {
            return false;
        }
    }
    return true;
}

} // namespace

void RunMargin(LibraryRun& run, const MarginOptions& options)
{
    if (!LoadFiles(run, options)) {
        return;
    }
    // Declared outside the block below so that the folder lasts until the results are read, and
    // goes on every return path.
    std::unique_ptr<ScratchFolder> scratch;
    std::string base = options.outputBase;
    if (base.empty()) {
        scratch = std::make_unique<ScratchFolder>();
        if (scratch->Path().empty()) {
            run.Fail("cannot create a temporary folder for the result files");
            return;
        }
        base = scratch->Path() + "/results";
    }
    if (!run.Call("Margin run", [&] {
            return ZEQ_CalculateMargins(base.c_str(), options.xml ? 1 : 0, options.nearestStrike,
                                        options.dumpPath.c_str(), options.capWfpr);
        })) {
        return;
    }

    // The result files as the library names them: B.csv, or B_key.csv per position file's key.
    ResultTable table;
    if (options.perFileKey) {
        std::set<std::string> seen;
        for (const std::string& path : options.positionFiles) {
            const std::string key = OutputKeyOf(path);
            // Paths such as a/acct.csv and b/acct.txt share the key "acct" and so one result file;
            // reading it twice would print its rows twice.
            if (seen.insert(key).second) {
                // A file whose positions gave no result row has no result file.
                const std::string csv = base + "_" + key + ".csv";
                if (std::filesystem::exists(csv) && !table.AddFile(csv, &key)) {
                    run.Fail("cannot read the result file " + csv);
                    return;
                }
            }
        }
    } else if (!table.AddFile(base + ".csv", nullptr)) {
        run.Fail("cannot read the result file " + base + ".csv");
        return;
    }
    if (!options.csv && isatty(STDOUT_FILENO) == 1) {
        table.WriteAligned(std::cout);
    } else {
        table.WriteCsv(std::cout);
    }
    // Buffered output may fail only when it is written out, for example on a full disk, so the
    // flush has to come before the stream is tested.
    std::cout.flush();
    if (!std::cout) {
        run.Fail("cannot write the results to standard output");
    }
}

} // namespace ZeqTool
