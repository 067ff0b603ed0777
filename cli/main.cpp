// zeq: margin runs and risk array generations from the shell, through the library's public
// interface.
//
// Exit status: 0 success, 1 success with warnings, 2 a bad command line, 3 an error reported by
// the library (or a file of the tool's own that could not be used).

#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <zeq/zeq.h>

#include "console.h"
#include "generateCommand.h"
#include "libraryRun.h"
#include "marginCommand.h"

namespace {

using namespace ZeqTool;

// The options shared by the commands; Run passes them to the Console and the LibraryRun once
// parsing is done.
struct CommonOptions {
    std::string logName;
    std::optional<int32_t> warningLimit;
    bool quiet = false;
};

// The parser keeps references to the fields of options and fills them during app.parse, so the
// object has to outlive the parse.
void AddMarginOptions(CLI::App& margin, MarginOptions& options)
{
    margin.footer("Prints the result rows: an aligned table when standard output is a terminal, CSV otherwise.");
    // Both are checked after parsing, so that an unknown option is what a user hears about first.
    margin.add_option("params", options.parameterFiles, "Risk parameter files (at least one)")->type_name("FILE");
    // A list option takes the words that follow it up to the next option. Parameter files
    // therefore go before it: in "--positions a b" both are position files.
    margin.add_option("--positions", options.positionFiles, "Position files (at least one)")->type_name("FILE");
    margin.add_flag("--full", options.full, "Keep the risk parameter files in memory instead of loading on demand");
    margin.add_flag("--quiet-missing", options.quietMissing,
                    "A position whose strike has no risk array is a note, not a warning");
    margin.add_flag("--no-mapping", options.noMapping, "Do not split positions through the position mappings");
    margin.add_flag("--per-file-key", options.perFileKey,
                    "Result files per position file (BASE_NAME.csv, NAME the file name up to its first dot)");
    margin.add_option("--out", options.outputBase, "Keep the result files as BASE.csv (and BASE.xml)")
        ->type_name("BASE");
    margin.add_flag("--xml", options.xml, "Also write the XML result file");
    margin.add_flag("--nearest-strike", options.nearestStrike, "Allow the nearest strike's risk array");
    margin.add_flag("--cap-wfpr", options.capWfpr, "Cap the weighted futures price risk");
    margin.add_option("--dump", options.dumpPath, "Write the positions as margined to FILE")->type_name("FILE");
    margin.add_flag("--csv", options.csv, "Print CSV also when standard output is a terminal");
}

void AddGenerateOptions(CLI::App& generate, GenerateOptions& options)
{
    generate.footer("Later settings replace earlier ones: the files first, then SETTINGS, then each --set. Paths "
                    "are opened from the current folder. Prints the risk parameter file written (and od.xml when "
                    "optionDump is set).");
    generate.add_option("settings", options.settingsString, "Settings string of the library: key;value;...")
        ->type_name("SETTINGS");
    // One value for each use of the option, so that a word after it is still read as SETTINGS;
    // repeating the option extends the list. A path that does not exist already fails in the
    // parse, before BuildSettings opens anything.
    generate.add_option("--settings-file", options.settingsFiles, "Settings, one key=value a line, # comments")
        ->type_name("FILE")
        ->allow_extra_args(false)
        ->check(CLI::ExistingFile);
    generate.add_option("--set", options.settings, "One setting as key=value (repeatable; the last one wins)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false);
}

// The usage of the command that the error belongs to, after the error.
int BadCommandLine(const CLI::App& app, const std::string& what)
{
    // get_subcommands gives the commands found on the command line, so this stays at app when the
    // error came before any command was recognised.
    const CLI::App* command = &app;
    for (const CLI::App* sub : app.get_subcommands()) {
        command = sub;
    }
    // The program's name is passed on so that a command's usage line starts with "zeq" and not
    // with the bare command.
    std::cerr << "zeq: " << what << "\n\n" << (command == &app ? app.help() : command->help(app.get_name()));
    return ExitUsage;
}

// Parses and checks the command line completely before it creates the Console and the LibraryRun,
// so a usage error leaves no log file behind and makes no calculation or generation call.
int Run(int argc, char** argv)
{
    CLI::App app{"Margin calculations and risk array generation with the zeq library.", "zeq"};
    app.require_subcommand(1);
    // Lets a command hand options it does not know to app, so that "zeq margin --log run" works
    // like "zeq --log run margin". Commands inherit this as they are added, so it has to come
    // before add_subcommand.
    app.fallthrough();
    app.set_version_flag("--version", std::string("zeq ") + ZEQ_GetVersionString());

    CommonOptions common;
    app.add_option("--log", common.logName, "Also write the library's XML log file NAME.xml")->type_name("NAME");
    // Stays without a value when the option is not given, and LibraryRun::Start then leaves the
    // library's limit alone.
    app.add_option("--warning-limit", common.warningLimit, "Warnings allowed before an operation fails")
        ->type_name("N");
    app.add_flag("-q,--quiet", common.quiet, "No notes and no progress bar on standard error");

    MarginOptions margin;
    CLI::App* marginCommand =
        app.add_subcommand("margin", "Run the margin calculation on risk parameter and position files");
    AddMarginOptions(*marginCommand, margin);

    GenerateOptions generate;
    CLI::App* generateCommand =
        app.add_subcommand("generate", "Generate a risk parameter file from the generator's input files");
    AddGenerateOptions(*generateCommand, generate);

    CLI::App* versionCommand = app.add_subcommand("version", "Print the library version");

    // The help and version requests are exceptions derived from ParseError, so they are caught
    // first; otherwise "--help" would be reported as a bad command line with status 2. For them
    // app.exit prints the text and returns 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A word that is no command is left over while the command is missing: name it.
        if (app.get_subcommands().empty() && !app.remaining().empty()) {
            return BadCommandLine(app, "unknown command: " + app.remaining().front());
        }
        return BadCommandLine(app, e.what());
    }

    // Answered before the log file is opened, so "--log" has no effect on this command.
    if (versionCommand->parsed()) {
        std::cout << "zeq " << ZEQ_GetVersionString() << '\n';
        return ExitSuccess;
    }

    if (marginCommand->parsed()) {
        if (margin.parameterFiles.empty()) {
            return BadCommandLine(app, "no risk parameter file given");
        }
        if (margin.positionFiles.empty()) {
            return BadCommandLine(app, "no position file given (--positions FILE...)");
        }
    }
    // Stays empty for the margin command, which does not use it.
    std::string settings;
    if (generateCommand->parsed()) {
        std::string problem;
        if (!BuildSettings(generate, settings, problem)) {
            return BadCommandLine(app, problem);
        }
        // Reached as well when the settings files hold nothing but blank lines and comments.
        if (settings.empty()) {
            return BadCommandLine(app, "no settings given");
        }
    }

    // The run keeps a reference to the console and its destructor still uses it to unregister the
    // progress callback. Declared in this order, the console is destroyed last.
    Console console(common.quiet);
    LibraryRun run(console, LogOptions{common.logName, common.warningLimit});
    // A failed Start has already reported its error and set the status to 3, so only the command
    // is skipped.
    if (run.Start()) {
        if (marginCommand->parsed()) {
            RunMargin(run, margin);
        } else {
            RunGenerate(run, settings);
        }
    }
    return run.ExitStatus();
}

} // namespace

int main(int argc, char** argv)
{
    // Catching here also guarantees that the stack is unwound, so the destructor of LibraryRun
    // unregisters the callbacks and closes the log file before the process ends with status 3.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "zeq: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "zeq: unexpected failure\n";
    }
    return ExitLibraryError;
}
