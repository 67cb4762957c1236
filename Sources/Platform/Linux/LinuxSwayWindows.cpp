#include "LinuxSwayWindows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <cstring>

namespace {

constexpr char magic[] = "i3-ipc";
constexpr qsizetype magicSize = sizeof magic - 1;
constexpr qsizetype headerSize = magicSize + 2 * qsizetype(sizeof(quint32));

constexpr quint32 subscribeMessage = 2;
constexpr quint32 getTreeMessage = 4;
// Events carry the highest bit; the window event is number 3.
constexpr quint32 eventBit = 0x80000000u;

// How long the first answers may take: the compositor answers at once when it runs.
constexpr int connectTimeoutMs = 2000;

void collect(const QJsonObject& node, QList<WaylandToplevel>& into) {
    const QString type = node.value(QLatin1String("type")).toString();
    const QJsonValue appId = node.value(QLatin1String("app_id"));
    const QJsonObject properties = node.value(QLatin1String("window_properties")).toObject();
    if ((type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
        (appId.isString() || !properties.isEmpty())) {
        WaylandToplevel toplevel;
        toplevel.appId = appId.toString();
        toplevel.windowClass = properties.value(QLatin1String("class")).toString();
        const qint64 pid = node.value(QLatin1String("pid")).toInteger();
        if (pid > 0)
            toplevel.pid = pid;
        toplevel.activated = node.value(QLatin1String("focused")).toBool();
        toplevel.fullscreen = node.value(QLatin1String("fullscreen_mode")).toInt() != 0;
        into.append(toplevel);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            collect(child.toObject(), into);
    }
}

} // namespace

std::unique_ptr<LinuxSwayWindows> LinuxSwayWindows::open(const QString& socketPath) {
    if (socketPath.isEmpty())
        return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(socketPath);
    if (!socket->waitForConnected(connectTimeoutMs))
        return nullptr;
    std::unique_ptr<LinuxSwayWindows> windows(new LinuxSwayWindows(std::move(socket)));
    windows->send(getTreeMessage, {});
    // The first tree is read before anyone asks for the windows.
    while (windows->treePending_ && windows->socket_->waitForReadyRead(connectTimeoutMs))
        windows->takeMessages();
    if (windows->treePending_)
        return nullptr;
    return windows;
}

LinuxSwayWindows::LinuxSwayWindows(std::unique_ptr<QLocalSocket> socket) : socket_(std::move(socket)) {}

LinuxSwayWindows::~LinuxSwayWindows() {
    // A socket that is destroyed still says it disconnected; by then nothing of ours may hear it.
    QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
}

QList<WaylandToplevel> LinuxSwayWindows::toplevels() const {
    return toplevels_;
}

void LinuxSwayWindows::observe(std::function<void()> changed) {
    const bool first = !changed_;
    changed_ = std::move(changed);
    if (!first)
        return;
    QObject::connect(socket_.get(), &QLocalSocket::readyRead, socket_.get(), [this] { takeMessages(); });
    QObject::connect(socket_.get(), &QLocalSocket::disconnected, socket_.get(), [this] {
        // The compositor is gone, and its windows with it.
        if (toplevels_.isEmpty())
            return;
        toplevels_.clear();
        if (changed_)
            changed_();
    });
    send(subscribeMessage, QByteArrayLiteral("[\"window\"]"));
    // A window may have come or gone between the first tree and the subscription.
    send(getTreeMessage, {});
}

void LinuxSwayWindows::send(quint32 type, const QByteArray& payload) {
    QByteArray message(magic, magicSize);
    const quint32 length = quint32(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    if (type == getTreeMessage) {
        if (treePending_) {
            treeAgain_ = true;
            return;
        }
        treePending_ = true;
    }
    socket_->write(message);
    socket_->flush();
}

void LinuxSwayWindows::takeMessages() {
    buffer_.append(socket_->readAll());
    while (buffer_.size() >= headerSize) {
        if (!buffer_.startsWith(magic)) {
            // Not the protocol: nothing more can be understood on this connection.
            socket_->abort();
            buffer_.clear();
            return;
        }
        quint32 length = 0;
        quint32 type = 0;
        std::memcpy(&length, buffer_.constData() + magicSize, sizeof length);
        std::memcpy(&type, buffer_.constData() + magicSize + sizeof length, sizeof type);
        if (buffer_.size() < headerSize + qsizetype(length))
            return;
        const QByteArray payload = buffer_.mid(headerSize, length);
        buffer_.remove(0, headerSize + length);
        if (type & eventBit) {
            // Every window event (new, close, focus, title, fullscreen_mode, ...) may change what we know.
            send(getTreeMessage, {});
        } else if (type == getTreeMessage) {
            treePending_ = false;
            treeRead(QJsonDocument::fromJson(payload).object());
            if (treeAgain_) {
                treeAgain_ = false;
                send(getTreeMessage, {});
            }
        }
    }
}

void LinuxSwayWindows::treeRead(const QJsonObject& tree) {
    QList<WaylandToplevel> toplevels;
    collect(tree, toplevels);
    if (toplevels == toplevels_)
        return;
    toplevels_ = std::move(toplevels);
    if (changed_)
        changed_();
}
