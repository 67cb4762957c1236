#pragma once

// Runs the clear form of the switching command with plain POSIX calls, for the two places that must work when the
// application's own machinery cannot: the watchdog agent, and the application's exit handler.

#include "SleepFlagCommand.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace SleepFlagClear {

/// Runs the clear command with standard output discarded and everything else inherited, and waits for it. Returns
/// its exit status (128 + signal for a killed child), or -1 with `launchError` set when it could not be started.
inline int run(int& launchError) {
    posix_spawn_file_actions_t actions;
    if (int code = ::posix_spawn_file_actions_init(&actions); code != 0) {
        launchError = code;
        return -1;
    }
    if (int code = ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0); code != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        launchError = code;
        return -1;
    }
    char* const arguments[] = {
        const_cast<char*>(SleepFlagCommand::executable), const_cast<char*>(SleepFlagCommand::nonInteractive),
        const_cast<char*>(SleepFlagCommand::helper), const_cast<char*>(SleepFlagCommand::clearArgument), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, SleepFlagCommand::executable, &actions, nullptr, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        launchError = spawned;
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            launchError = errno;
            return -1;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace SleepFlagClear
