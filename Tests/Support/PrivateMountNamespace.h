#pragma once

// Runs a real program inside a private mount namespace (unshare -m), with stand-ins bind-mounted over fixed paths
// such as /usr/bin/sudo and tmpfs mounts over directories such as /run. The mounts vanish with the namespace, so
// the machine is never touched. Needs root (or CAP_SYS_ADMIN); unavailableReason() says why it cannot run.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

/// How a program run inside the namespace ended.
struct NamespaceOutcome {
    /// False when the namespace could not be set up or the program did not finish in time.
    bool finished = false;
    /// The program's exit status.
    int exitCode = -1;
    /// Everything written on standard output.
    QByteArray standardOutput;
    /// Everything written on standard error.
    QByteArray standardError;
};

/// One namespace set-up: the mounts to make before the program starts.
class PrivateMountNamespace {
public:
    /// Empty when private mount namespaces can be made here, else the reason they cannot.
    static QString unavailableReason() {
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                     QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                     QStringLiteral("mount -t tmpfs tmpfs /mnt && umount /mnt")});
        if (!probe.waitForStarted(10000))
            return QStringLiteral("unshare cannot be started");
        if (!probe.waitForFinished(30000)) {
            probe.kill();
            probe.waitForFinished();
            return QStringLiteral("unshare did not finish");
        }
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return QStringLiteral("no private mount namespace here (needs root): ") +
                   QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
        return {};
    }

    /// A file whose content is a shell script, made executable (or not, to make a launch fail).
    static bool writeScript(const QString& path, const QByteArray& body, bool executable = true) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write("#!/bin/sh\n" + body);
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (executable)
            permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        return file.setPermissions(permissions);
    }

    /// A text as one single-quoted shell word.
    static QString quoted(const QString& text) {
        QString escaped = text;
        escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        return QLatin1Char('\'') + escaped + QLatin1Char('\'');
    }

    /// Mounts an empty tmpfs over an existing directory.
    void mountTmpfs(const QString& directory) { steps_ << QStringLiteral("mount -t tmpfs tmpfs ") + quoted(directory); }
    /// Creates a directory (inside an earlier tmpfs, for example).
    void makeDirectory(const QString& directory) { steps_ << QStringLiteral("mkdir -p ") + quoted(directory); }
    /// Makes an empty file at `target` (when missing) and bind-mounts `source` over it.
    void bind(const QString& source, const QString& target) {
        steps_ << QStringLiteral("[ -e %1 ] || : > %1").arg(quoted(target));
        steps_ << QStringLiteral("mount --bind %1 %2").arg(quoted(source), quoted(target));
    }
    /// Any shell command, run as root inside the namespace before the program.
    void prepare(const QString& command) { steps_ << command; }

    /// Runs the program with the arguments and environment inside a fresh namespace with the mounts made; the
    /// process is killed by its id if it does not finish within `timeoutMilliseconds`.
    NamespaceOutcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                         int timeoutMilliseconds = 60000) const {
        const QString script =
            QStringLiteral("set -e\n") + steps_.join(QLatin1Char('\n')) + QStringLiteral("\nexec \"$@\"\n");
        QStringList unshareArguments{QStringLiteral("-m"),      QStringLiteral("--propagation"),
                                     QStringLiteral("private"), QStringLiteral("/bin/sh"),
                                     QStringLiteral("-c"),      script,
                                     QStringLiteral("sh"),      program};
        unshareArguments << arguments;

        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("/usr/bin/unshare"), unshareArguments);
        NamespaceOutcome outcome;
        if (!process.waitForStarted(10000))
            return outcome;
        if (!process.waitForFinished(timeoutMilliseconds)) {
            process.kill();
            process.waitForFinished();
            return outcome;
        }
        outcome.finished = process.exitStatus() == QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        outcome.standardOutput = process.readAllStandardOutput();
        outcome.standardError = process.readAllStandardError();
        return outcome;
    }

private:
    QStringList steps_;
};
