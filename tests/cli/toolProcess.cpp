/*
 * Starts the tool as a child process and gathers what it writes, through two pipes or through one
 * pseudo-terminal, and makes the scratch folders such runs work in. Both kinds of run build the
 * argument array with the same helper, read until the output ends and only then wait for the
 * child. That order matters: a child that fills a pipe blocks until someone reads, so waiting
 * first could hang both sides.
 */
#include "toolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace ToolTest {

namespace {

// The returned pointers point into storage, so it has to outlive the start of the tool and stay
// unchanged until then. All strings are stored before the first pointer is taken, because a later
// push_back could move them.
std::vector<char*> Argv(const std::vector<std::string>& arguments, std::vector<std::string>& storage)
{
    storage.clear();
    storage.push_back(ZEQ_TOOL);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);
    return argv;
}

// Reaps the child, trying again when a signal interrupts the wait. A child killed by a signal
// gives exited false and status -1, which no real exit status can equal.
void Finish(pid_t pid, ToolRun& run)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
}

} // namespace

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& folder)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addclose(&actions, err[1]);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(arguments, storage);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ZEQ_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copies of the write ends left open, read would never report the end of the
    // output and the loop below would not finish.
    close(out[1]);
    close(err[1]);
    ToolRun run;
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("cannot start " ZEQ_TOOL);
    }
    // Both pipes are drained together, so that neither side waits on a full pipe.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    close(fds[i].fd);
                    // poll skips negative descriptors, so a finished pipe no longer wakes the loop
                    // while the other one is still read.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    Finish(pid, run);
    return run;
}

ToolRun RunToolOnTerminal(const std::vector<std::string>& arguments, const std::string& folder)
{
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(arguments, storage);
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 400;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        if (chdir(folder.c_str()) == 0) {
            execv(ZEQ_TOOL, argv.data());
        }
        // A failed chdir or execv ends the child with status 127. _exit leaves out the exit
        // handlers and stream buffers copied from the test process, which would otherwise run or
        // be written twice.
        _exit(127);
    }
    ToolRun run;
    std::string raw;
    for (;;) {
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            raw.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the tool has ended and closed the terminal
        }
    }
    close(master);
    Finish(pid, run);
    // Works on the whole output, so a "\r\n" split between two reads is still found. "a\r\n"
    // becomes "a\n", while the "\r" that starts a progress bar stays.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;
        }
        run.out += raw[i];
    }
    return run;
}

ScratchFolder::ScratchFolder()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp writes the folder's real name over the six X's, so the pattern must be a writable
    // string. An empty TMPDIR counts as unset.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zeqToolXXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& text) const
{
    const std::string path = File(name);
    TestSupport::WriteFile(path, text);
    return path;
}

std::string Sample(const std::string& name)
{
    return std::string(ZEQ_EXAMPLE_DATA_DIR) + "/" + name;
}

// A final line end adds no empty line, but empty lines within the text are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace ToolTest
