#pragma once

#include <QProcess>

/// Stops a child the test started, by its process id: asks it to end, and kills it when it has not within ten
/// seconds. A child that is not running is left alone.
inline void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}
