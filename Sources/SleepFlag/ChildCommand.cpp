/*
 * Runs a fixed program as a child with no shell, a two-variable environment, standard input and
 * output on /dev/null and standard error captured through a pipe, then turns how it ended into one
 * line. spawnAndWait() launches the child, reads its error output and waits for it, packing the
 * result into an Ending. run() formats that result, and succeeds() only tests its status for zero.
 */
#include "ChildCommand.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The first non-empty line of a child's error output, for a one-line message.
std::string firstLine(const std::string& text) {
    // Walks the text line by line and trims trailing carriage returns, spaces and tabs; for "\n
    // \nno such unit\r\n" the first two lines trim to nothing and "no such unit" is returned. Text
    // that is all blank gives an empty string.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty())
            return line;
        start = end + 1;
    }
    return {};
}

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

struct Ending {
    // -1 when the program could not be started or waited for; `launchError` then says why.
    int status = -1;
    // Holds errno or the spawn error when status is -1, and the negated signal number when the
    // child was killed.
    int launchError = 0;
    std::string errorOutput;
};

Ending spawnAndWait(const char* program, const std::vector<std::string>& arguments) {
    Ending ending;
    int errorPipe[2];
    // Close-on-exec keeps both pipe ends out of the child; only the copy dup'ed onto its standard
    // error survives the exec.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        ending.launchError = errno;
        return ending;
    }

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Nothing of the caller's environment reaches the tools that run as root.
    char* environment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), const_cast<char*>("LC_ALL=C"),
                           nullptr};

    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program, &actions, nullptr, argv.data(), environment);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(errorPipe[0]);
        ending.launchError = spawned;
        return ending;
    }

    // Error output is drained before waiting, so a child that writes more than the pipe holds
    // cannot block while the parent waits.
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(errorPipe[0], buffer, sizeof buffer);
        if (count > 0)
            ending.errorOutput.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    ::close(errorPipe[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            ending.launchError = errno;
            return ending;
        }
    }
    // A child killed by signal 9 gives status 137 and launchError -9; run() tells these two apart
    // by the sign of launchError.
    if (WIFEXITED(status))
        ending.status = WEXITSTATUS(status);
    else
        ending.status = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFSIGNALED(status))
        ending.launchError = -WTERMSIG(status);
    return ending;
}

} // namespace

namespace ChildCommand {

std::string run(const char* program, const std::vector<std::string>& arguments, const std::string& what) {
    const Ending ending = spawnAndWait(program, arguments);
    if (ending.status == 0)
        return {};
    if (ending.status < 0)
        return what + ": cannot run " + program + ": " + std::strerror(ending.launchError);
    std::string message = what + " failed";
    if (ending.launchError < 0)
        message +=
            std::string(" (") + baseName(program) + " killed by signal " + std::to_string(-ending.launchError) + ")";
    else
        message += std::string(" (") + baseName(program) + " exit " + std::to_string(ending.status) + ")";
    if (const std::string detail = firstLine(ending.errorOutput); !detail.empty())
        message += ": " + detail;
    return message;
}

bool succeeds(const char* program, const std::vector<std::string>& arguments) {
    return spawnAndWait(program, arguments).status == 0;
}

} // namespace ChildCommand
