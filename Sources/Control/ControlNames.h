#pragma once

#include <QString>

/// The names under which the running instance answers on the session bus.
namespace ControlNames {
/// The well-known name the running instance owns.
inline const QString service = QStringLiteral("com.quenmoor.CorvaneWebsite");
/// The object that carries the control interface.
inline const QString path = QStringLiteral("/com/quenmoor/CorvaneWebsite");
/// The control interface.
inline const QString interface = QStringLiteral("com.quenmoor.CorvaneWebsite1");
/// A start held no power assertion, so nothing keeps the machine awake.
inline const QString startFailedError = QStringLiteral("com.quenmoor.CorvaneWebsite1.Error.StartFailed");
/// An extension was asked for while no timed session runs.
inline const QString notTimedError = QStringLiteral("com.quenmoor.CorvaneWebsite1.Error.NotTimed");
/// The process to keep awake for does not exist or cannot be watched.
inline const QString noSuchProcessError = QStringLiteral("com.quenmoor.CorvaneWebsite1.Error.NoSuchProcess");
/// A dialog of the instance is open: the request was refused at once and nothing of it runs later.
inline const QString busyError = QStringLiteral("com.quenmoor.CorvaneWebsite1.Error.Busy");
} // namespace ControlNames
