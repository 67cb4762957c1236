// corvane-website-sleep-flag: switches the machine-wide sleep-disable flag. Run as root through "sudo -n" by the
// application and the watchdog agent, with exactly one argument: "1" sets the flag, "0" clears it.
//
// Setting it masks the sleep targets for this boot only (so nothing, the lid switch included, can start a suspend)
// and puts a runtime logind drop-in in place that makes logind ignore the lid, then tells logind to re-read its
// configuration. Everything lives under /run, so a reboot always gives sleep back.
//
// It runs with root rights on behalf of an ordinary user, so it trusts nothing from the caller: fixed absolute
// paths, no shell, a clean environment for the children, and no input besides the one argument.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* programName = "corvane-website-sleep-flag";
constexpr const char* systemctl = "/usr/bin/systemctl";
constexpr const char* sleepTargets[] = {"sleep.target", "suspend.target", "hibernate.target", "hybrid-sleep.target",
                                        "suspend-then-hibernate.target"};
constexpr const char* dropInDirectory = "/run/systemd/logind.conf.d";
constexpr const char* dropInPath = "/run/systemd/logind.conf.d/corvane-website.conf";
constexpr const char* dropInContent = "# Written by corvane-website-sleep-flag while closed-lid mode is on.\n"
                                      "[Login]\n"
                                      "HandleLidSwitch=ignore\n"
                                      "HandleLidSwitchExternalPower=ignore\n"
                                      "HandleLidSwitchDocked=ignore\n";

// The outcome of one step: empty on success, else the one line that explains the failure.
using Failure = std::string;

std::string errnoText(int code) {
    return std::strerror(code);
}

// The first non-empty line of a child's error output, for a one-line message.
std::string firstLine(const std::string& text) {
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

// Runs systemctl with the given arguments and waits for it; its error output is collected so that a failure can
// be reported as one line.
Failure runSystemctl(const std::vector<std::string>& arguments, const std::string& what) {
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return what + ": " + errnoText(errno);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(systemctl));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* environment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), const_cast<char*>("LC_ALL=C"),
                           nullptr};

    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, systemctl, &actions, nullptr, argv.data(), environment);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(errorPipe[0]);
        return what + ": cannot run " + systemctl + ": " + errnoText(spawned);
    }

    std::string errorOutput;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(errorPipe[0], buffer, sizeof buffer);
        if (count > 0)
            errorOutput.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    ::close(errorPipe[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return what + ": " + errnoText(errno);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    std::string message = what + " failed";
    if (WIFEXITED(status))
        message += " (systemctl exit " + std::to_string(WEXITSTATUS(status)) + ")";
    else if (WIFSIGNALED(status))
        message += " (systemctl killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    if (const std::string detail = firstLine(errorOutput); !detail.empty())
        message += ": " + detail;
    return message;
}

Failure switchTargetMasks(bool masked) {
    std::vector<std::string> arguments{"--quiet", masked ? "mask" : "unmask", "--runtime"};
    for (const char* target : sleepTargets)
        arguments.emplace_back(target);
    return runSystemctl(arguments, masked ? "masking the sleep targets" : "unmasking the sleep targets");
}

// systemd 252's logind re-reads logind.conf and its drop-ins on SIGHUP, but its unit has no ExecReload=, so
// "systemctl reload" is refused; the signal goes to logind's main process only.
Failure reloadLogind() {
    return runSystemctl({"--quiet", "kill", "--kill-whom=main", "--signal=SIGHUP", "systemd-logind.service"},
                        "reloading systemd-logind");
}

Failure makeDirectories(const std::string& path) {
    std::string partial;
    std::size_t position = 0;
    while (position != std::string::npos) {
        position = path.find('/', position + 1);
        partial = path.substr(0, position);
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return "cannot create " + partial + ": " + errnoText(errno);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "cannot create " + path + ": " + errnoText(ENOTDIR);
    return {};
}

// Written next to its final place and renamed over it, so that logind never reads half a file.
Failure writeDropIn() {
    if (Failure failure = makeDirectories(dropInDirectory); !failure.empty())
        return failure;
    std::string temporary = std::string(dropInPath) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return std::string("cannot write ") + dropInPath + ": " + errnoText(errno);
    const std::size_t length = std::strlen(dropInContent);
    std::size_t done = 0;
    int code = 0;
    while (done < length) {
        const ssize_t written = ::write(fd, dropInContent + done, length - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            code = errno;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (code == 0 && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0))
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.c_str(), dropInPath) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.c_str());
        return std::string("cannot write ") + dropInPath + ": " + errnoText(code);
    }
    return {};
}

Failure removeDropIn() {
    if (::unlink(dropInPath) != 0 && errno != ENOENT)
        return std::string("cannot remove ") + dropInPath + ": " + errnoText(errno);
    return {};
}

int report(const Failure& failure) {
    std::fprintf(stderr, "%s: %s\n", programName, failure.c_str());
    return 1;
}

// Sets the flag; on a failure everything done so far is undone, so that the caller's rollback finds nothing left.
int setFlag() {
    if (Failure failure = switchTargetMasks(true); !failure.empty()) {
        // Some targets may be masked already.
        (void)switchTargetMasks(false);
        return report(failure);
    }
    if (Failure failure = writeDropIn(); !failure.empty()) {
        (void)switchTargetMasks(false);
        return report(failure);
    }
    if (Failure failure = reloadLogind(); !failure.empty()) {
        (void)removeDropIn();
        (void)switchTargetMasks(false);
        return report(failure);
    }
    return 0;
}

// Clears the flag; every step is tried even after a failure, since each one gives back part of normal sleep, and
// the first failure is the one reported.
int clearFlag() {
    Failure first = switchTargetMasks(false);
    Failure removal = removeDropIn();
    if (first.empty())
        first = removal;
    Failure reload = reloadLogind();
    if (first.empty())
        first = reload;
    return first.empty() ? 0 : report(first);
}

} // namespace

int main(int argc, char** argv) {
    const std::string argument = argc == 2 ? argv[1] : "";
    if (argument != "1" && argument != "0") {
        std::fprintf(stderr, "usage: %s 1|0  (1 keeps the machine awake with the lid closed, 0 gives sleep back)\n",
                     programName);
        return 2;
    }
    if (::geteuid() != 0)
        return report("must run as root (through sudo)");
    // Files this helper creates are meant for everybody to read, whatever mask sudo passed on.
    ::umask(022);
    return argument == "1" ? setFlag() : clearFlag();
}
