#include "InstanceOwner.h"

#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace {

// What the kernel appends to /proc/PID/exe once the file the process runs has been removed or replaced: a package
// upgrade renames the new program over the old one, and the running instance then reads "… (deleted)". Only the
// owner of the folder could put a file of that name there, so the path before it still names the program.
const QString deletedSuffix = QStringLiteral(" (deleted)");

QString withoutDeletedSuffix(const QString& executable) {
    return executable.endsWith(deletedSuffix) ? executable.chopped(deletedSuffix.size()) : executable;
}

} // namespace

bool InstanceOwner::sameProgram(const QString& executable, const QString& otherExecutable) {
    const QString path = withoutDeletedSuffix(executable);
    return !path.isEmpty() && path == withoutDeletedSuffix(otherExecutable);
}

InstanceOwner::Trust InstanceOwner::trust(uint ownUid, const QString& ownExecutable) const {
    if (!uid)
        return Trust::unknown;
    if (*uid != ownUid)
        return Trust::otherUser;
    if (pid == 0 || executable.isEmpty() || ownExecutable.isEmpty())
        return Trust::unknown;
    if (sameProgram(executable, ownExecutable))
        return Trust::same;
    const QString name = QFileInfo(withoutDeletedSuffix(executable)).fileName();
    return name == QFileInfo(withoutDeletedSuffix(ownExecutable)).fileName() ? Trust::otherCopy : Trust::otherProgram;
}

QString InstanceOwner::description() const {
    const QString who = executable.isEmpty() ? connection : withoutDeletedSuffix(executable);
    return pid == 0 ? who : QStringLiteral("%1, PID %2").arg(who).arg(pid);
}

QString InstanceOwner::executableOf(qint64 pid) {
    // The link's text as the kernel gives it, " (deleted)" and all: nothing is resolved or looked up on the way.
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || length == ssize_t(sizeof target))
        return QString();
    return QString::fromLocal8Bit(target, length);
}
