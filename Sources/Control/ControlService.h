#pragma once

#include "ControlStatus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AppDelegate;
class TextCatalog;

/// The running instance's control interface on the session bus: each method calls the operation of the delegate
/// that the tray menu calls, and the properties mirror the session. Every call into the delegate goes through one
/// delivery function, so that none runs in the middle of another handler.
class ControlService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(qlonglong EndTime READ endTime)
    Q_PROPERTY(QString Origin READ origin)
    Q_PROPERTY(bool ClosedLid READ closedLid)
    Q_PROPERTY(QString Notice READ notice)
    Q_PROPERTY(qlonglong ProcessId READ processId)
    Q_PROPERTY(QString Process READ process)
    Q_PROPERTY(QStringList Held READ held)
    Q_PROPERTY(QVariantMap Missing READ missing)
    Q_PROPERTY(QString Symbol READ symbol)
    Q_PROPERTY(QString Label READ label)
    Q_PROPERTY(QString ToolTip READ toolTip)

public:
    /// Runs a piece of work on the delegate after the current handler has returned.
    using Delivery = std::function<void(std::function<void()>)>;
    /// True while a dialog of ours is open: work from outside is refused then, never kept for later.
    using Busy = std::function<bool()>;

    /// Serves `delegate`, with messages from `texts`; calls reach the delegate through `deliver`, and are refused
    /// while `busy` says so.
    ControlService(AppDelegate& delegate, const TextCatalog& texts, Delivery deliver, Busy busy = {});
    ~ControlService() override;

    /// Publishes the object and its interface on `bus`; false when the bus refuses.
    bool publish(QDBusConnection bus);

    /// Whether a session runs.
    bool active() const;
    /// The end of a timed session in seconds since 1970, 0 otherwise.
    qlonglong endTime() const;
    /// "manual", "automation" or "".
    QString origin() const;
    /// Whether closed-lid mode is in force.
    bool closedLid() const;
    /// The closed-lid notice, or "".
    QString notice() const;
    /// The id of the process that bounds the session, 0 when none.
    qlonglong processId() const;
    /// That process's name, or "".
    QString process() const;
    /// The kinds the session holds now ("display", "system", "disk").
    QStringList held() const;
    /// The kinds the session lacks, each with the line that says why, in the user's language.
    QVariantMap missing() const;
    /// The symbol the tray icon shows.
    QString symbol() const;
    /// The time left as the tray shows it beside the symbol, or "".
    QString label() const;
    /// The tray icon's tooltip.
    QString toolTip() const;

    /// Compares the state with what was last published and signals the properties that changed.
    void sessionStateChanged();

public slots:
    /// A manual session of `seconds`, until stopped when 0 or less.
    void Start(qlonglong seconds);
    /// Ends the session.
    void Stop();
    /// Extends the timed session by 30 minutes; an error without one.
    void Extend();
    /// Opens the settings window.
    void ShowSettings();
    /// A manual session that lasts while the process `pid` runs.
    void StartWhileProcess(uint pid);
    /// Opens the dialog that asks for a number of minutes; answered as it opens.
    void ShowCustomDuration();
    /// Ends the instance as the menu's Quit does, whatever dialog is open; answered first.
    void Quit();

private:
    /// A failed call: the error's D-Bus name and its message.
    struct Failure {
        QString name;
        QString message;
    };
    using Operation = std::function<std::optional<Failure>()>;
    /// The one way into the delegate: answers the call after `operation` ran through the delivery function.
    void perform(Operation operation);

    AppDelegate& delegate_;
    const TextCatalog& texts_;
    Delivery deliver_;
    Busy busy_;
    QDBusConnection bus_;
    ControlStatus published_;
    QVariantMap publishedLook_;
};
