// corvane-website-sleep-flag: switches the machine-wide sleep-disable flag. Run as root through "sudo -n" by the
// application and the watchdog agent, with exactly one argument: "1" sets the flag, "0" clears it.
//
// Setting it masks the sleep targets for this boot only (so nothing, the lid switch included, can start a suspend)
// and puts a runtime logind drop-in in place that makes logind ignore the lid, then tells logind to re-read its
// configuration. It records which targets it masked, so that clearing undoes only those: a target an administrator
// masked before stays masked. Everything lives under /run, so a reboot always gives sleep back.
//
// Setting it also starts a guard: a transient system unit bound to the invoking user's service manager
// (user@UID.service), whose stop runs "0". The user's own watchdog timer stops with that manager at logout; the
// guard is what gives sleep back then, if the application did not. Clearing the flag stops the guard. Setting it
// is refused while that manager is not running, since the guard would then start one that no logout stops.
//
// It runs with root rights on behalf of an ordinary user, so it trusts nothing from the caller: fixed absolute
// paths, no shell, a clean environment for the children, and no input besides the one argument and sudo's
// SUDO_UID, which must be a plain number. It refuses to run from a place that others than root could change.

#include "ChildCommand.h"
#include "FlagRecord.h"
#include "RuntimeFiles.h"
#include "SafePlace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef CORVANE_SLEEP_FLAG_HELPER_PATH
#error "CORVANE_SLEEP_FLAG_HELPER_PATH must be defined by the build"
#endif

namespace {

constexpr const char* programName = "corvane-website-sleep-flag";
constexpr const char* systemctl = "/usr/bin/systemctl";
constexpr const char* systemdRun = "/usr/bin/systemd-run";
constexpr const char* runtimeUnits = "/run/systemd/system/";
const std::vector<std::string> sleepTargets{"sleep.target", "suspend.target", "hibernate.target", "hybrid-sleep.target",
                                            "suspend-then-hibernate.target"};
constexpr const char* dropInDirectory = "/run/systemd/logind.conf.d";
constexpr const char* dropInPath = "/run/systemd/logind.conf.d/corvane-website.conf";
constexpr const char* dropInContent = "# Written by corvane-website-sleep-flag while closed-lid mode is on.\n"
                                      "[Login]\n"
                                      "HandleLidSwitch=ignore\n"
                                      "HandleLidSwitchExternalPower=ignore\n"
                                      "HandleLidSwitchDocked=ignore\n";
constexpr const char* guardUnit = "corvane-website-sleep-guard.service";
// The guard's stop runs this very helper, at the place the build fixed, to clear the flag.
constexpr const char* guardStopCommand = CORVANE_SLEEP_FLAG_HELPER_PATH " 0";

// The outcome of one step: empty on success, else the one line that explains the failure.
using Failure = std::string;

int report(const Failure& failure) {
    std::fprintf(stderr, "%s: %s\n", programName, failure.c_str());
    return 1;
}

bool maskedAtRuntime(const std::string& target) {
    char buffer[64];
    const ssize_t length = ::readlink((runtimeUnits + target).c_str(), buffer, sizeof buffer);
    return length == 9 && std::string(buffer, 9) == "/dev/null";
}

Failure switchMasks(const std::vector<std::string>& targets, bool masked) {
    std::vector<std::string> arguments{"--quiet", masked ? "mask" : "unmask", "--runtime"};
    arguments.insert(arguments.end(), targets.begin(), targets.end());
    return ChildCommand::run(systemctl, arguments,
                             masked ? "masking the sleep targets" : "unmasking the sleep targets");
}

// systemd 252's logind re-reads logind.conf and its drop-ins on SIGHUP, but its unit has no ExecReload=, so
// "systemctl reload" is refused; the signal goes to logind's main process only.
Failure reloadLogind() {
    return ChildCommand::run(systemctl,
                             {"--quiet", "kill", "--kill-whom=main", "--signal=SIGHUP", "systemd-logind.service"},
                             "reloading systemd-logind");
}

Failure writeDropIn() {
    if (Failure failure = RuntimeFiles::makeDirectories(dropInDirectory); !failure.empty())
        return failure;
    return RuntimeFiles::writeAtomically(dropInPath, dropInContent, 0644);
}

Failure writeRecord(const FlagRecord& record) {
    if (Failure failure = RuntimeFiles::makeDirectories(FlagRecord::directory); !failure.empty())
        return failure;
    return RuntimeFiles::writeAtomically(FlagRecord::path, record.text(), 0644);
}

// The invoking user as sudo names it: a plain decimal number without sign, padding or leading zeros, that fits a
// user id. It becomes part of a unit name, so nothing else may pass.
std::optional<std::string> invokingUser(Failure& failure) {
    const char* value = std::getenv("SUDO_UID");
    if (!value) {
        failure = "SUDO_UID is not set (run through sudo)";
        return std::nullopt;
    }
    const std::string text = value;
    const bool digits = !text.empty() && text.size() <= 10 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || (text.size() > 1 && text.front() == '0') || std::stoull(text) > 4294967294ULL) {
        failure = "SUDO_UID is not a plain number";
        return std::nullopt;
    }
    return text;
}

// The guard is bound to user@UID.service, and starting a unit that BindsTo= another starts that one too. Without a
// running manager (sudo run from outside any login session) the guard would start a manager that no login session
// tracks: it never stops, so no logout would give sleep back. The flag is therefore only set for a user whose
// manager runs; the application, which registers its watchdog timer with that manager, always has one.
Failure requireUserManager(const std::string& uid) {
    const std::string manager = "user@" + uid + ".service";
    if (ChildCommand::succeeds(systemctl, {"--quiet", "is-active", manager}))
        return {};
    return "refusing to set the flag: " + manager + " is not running (no login session of user " + uid +
           "), so logging out could not give sleep back";
}

// Keeps the flag from outliving the user's session: when user@UID.service stops (logout without lingering, or
// shutdown), the bound guard stops with it and its ExecStop gives sleep back.
Failure startGuard(const std::string& uid) {
    // Set again while already set (the same session re-enabling): the running guard already covers it.
    if (ChildCommand::succeeds(systemctl, {"--quiet", "is-active", guardUnit}))
        return {};
    const std::string manager = "user@" + uid + ".service";
    return ChildCommand::run(
        systemdRun,
        {"--quiet", std::string("--unit=") + guardUnit,
         "--description=CorvaneWebsite closed-lid guard: gives sleep back when user " + uid + " logs out",
         "--property=BindsTo=" + manager, "--property=After=" + manager,
         std::string("--property=ExecStop=") + guardStopCommand, "--remain-after-exit", "--collect", "/usr/bin/true"},
        "starting the guard unit");
}

// True when this process is the guard's own ExecStop: it then runs in the guard unit's control group.
bool runningAsGuard() {
    std::FILE* groups = std::fopen("/proc/self/cgroup", "re");
    if (!groups)
        return false;
    const std::string ending = std::string("/") + guardUnit;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, groups)) {
        std::string entry = line;
        while (!entry.empty() && entry.back() == '\n')
            entry.pop_back();
        found =
            entry.size() >= ending.size() && entry.compare(entry.size() - ending.size(), ending.size(), ending) == 0;
    }
    std::fclose(groups);
    return found;
}

// Undoes a set that failed half-way: the targets it recorded, the drop-in, and logind's view of it when logind
// had already been told.
void undoSet(const FlagRecord& record, bool tellLogind) {
    Failure unmasked;
    if (!record.maskedTargets.empty())
        unmasked = switchMasks(record.maskedTargets, false);
    (void)RuntimeFiles::remove(dropInPath);
    if (tellLogind)
        (void)reloadLogind();
    if (unmasked.empty())
        (void)RuntimeFiles::remove(FlagRecord::path);
}

// Sets the flag; on a failure everything done so far is undone, so that the caller's rollback finds nothing left.
int setFlag(const std::string& uid) {
    if (Failure failure = requireUserManager(uid); !failure.empty())
        return report(failure);
    // Targets masked by someone else are left out of both the masking and the record; targets this helper masked
    // before stay recorded as its own.
    const FlagRecord earlier = FlagRecord::read(sleepTargets);
    FlagRecord record;
    std::vector<std::string> toMask;
    for (const std::string& target : sleepTargets) {
        const bool ours = std::find(earlier.maskedTargets.begin(), earlier.maskedTargets.end(), target) !=
                          earlier.maskedTargets.end();
        const bool masked = maskedAtRuntime(target);
        if (masked && !ours)
            continue;
        record.maskedTargets.push_back(target);
        if (!masked)
            toMask.push_back(target);
    }
    record.dropIn = true;

    // The record comes first: whatever happens after it, a clear knows what to undo.
    if (Failure failure = writeRecord(record); !failure.empty())
        return report(failure);
    if (!toMask.empty()) {
        if (Failure failure = switchMasks(toMask, true); !failure.empty()) {
            undoSet(record, false);
            return report(failure);
        }
    }
    if (Failure failure = writeDropIn(); !failure.empty()) {
        undoSet(record, false);
        return report(failure);
    }
    if (Failure failure = reloadLogind(); !failure.empty()) {
        undoSet(record, false);
        return report(failure);
    }
    if (Failure failure = startGuard(uid); !failure.empty()) {
        undoSet(record, true);
        return report(failure);
    }
    return 0;
}

// Clears the flag; every step is tried even after a failure, since each one gives back part of normal sleep, and
// the first failure is the one reported. Only what the record names is unmasked.
int clearFlag() {
    const FlagRecord record = FlagRecord::read(sleepTargets);
    Failure first;
    if (!record.maskedTargets.empty())
        first = switchMasks(record.maskedTargets, false);
    const bool unmasked = first.empty();
    if (Failure removal = RuntimeFiles::remove(dropInPath); first.empty())
        first = removal;
    if (Failure reload = reloadLogind(); first.empty())
        first = reload;
    // The guard's stop runs this clear once more. It is waited for, so that it cannot come after a new set and
    // undo that; but not from inside the guard's own stop, which would wait for itself. A guard that is not there
    // is nothing to stop.
    if (runningAsGuard())
        (void)ChildCommand::succeeds(systemctl, {"--quiet", "--no-block", "stop", guardUnit});
    else
        (void)ChildCommand::succeeds(systemctl, {"--quiet", "stop", guardUnit});
    // Targets that could not be unmasked stay recorded, so that the next clear tries them again.
    if (unmasked)
        (void)RuntimeFiles::remove(FlagRecord::path);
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
    if (const Failure failure = SafePlace::problemWith(SafePlace::runningProgram()); !failure.empty())
        return report(failure);
    // Files this helper creates are meant for everybody to read, whatever mask sudo passed on.
    ::umask(022);
    RuntimeFiles::removeLeftovers(FlagRecord::path);
    RuntimeFiles::removeLeftovers(dropInPath);

    if (argument == "0")
        return clearFlag();
    Failure failure;
    const std::optional<std::string> uid = invokingUser(failure);
    if (!uid)
        return report(failure);
    return setFlag(*uid);
}
