#pragma once

#include "LinuxWaylandWindows.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QJsonObject;
class QLocalSocket;

/// sway's windows through its IPC socket (the i3 protocol): subscribed to window events, each of which is followed
/// by one reading of the tree, so that the list is always the compositor's own.
class LinuxSwayWindows final : public LinuxWaylandWindows {
public:
    /// Connects to the socket and reads the tree once; nothing when no compositor answers there.
    static std::unique_ptr<LinuxSwayWindows> open(const QString& socketPath);
    ~LinuxSwayWindows() override;

    /// The windows of the last tree read.
    QList<WaylandToplevel> toplevels() const override;
    /// Calls `changed` after every window event that changed the list.
    void observe(std::function<void()> changed) override;

private:
    explicit LinuxSwayWindows(std::unique_ptr<QLocalSocket> socket);
    void send(quint32 type, const QByteArray& payload);
    void takeMessages();
    void treeRead(const QJsonObject& tree);

    std::unique_ptr<QLocalSocket> socket_;
    QByteArray buffer_;
    QList<WaylandToplevel> toplevels_;
    std::function<void()> changed_;
    // A tree is asked for at most once at a time; events meanwhile ask for one more.
    bool treePending_ = false;
    bool treeAgain_ = false;
};
