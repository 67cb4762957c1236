/*
 * Wraps one wl_display. open connects or yields nothing, and roundtrips blocks for replies during
 * setup. watch then switches to dispatching from a QSocketNotifier, whose takeEvents runs the
 * prepare-read, read and dispatch cycle and reports each batch.
 */
#include "LinuxWaylandConnection.h"

#include <QSocketNotifier>

#include <wayland-client.h>

std::unique_ptr<LinuxWaylandConnection> LinuxWaylandConnection::open() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    return std::unique_ptr<LinuxWaylandConnection>(new LinuxWaylandConnection(display));
}

LinuxWaylandConnection::LinuxWaylandConnection(wl_display* display) : display_(display) {}

LinuxWaylandConnection::~LinuxWaylandConnection() {
    // The notifier goes first, so it never watches a socket the disconnect has closed.
    notifier_.reset();
    wl_display_disconnect(display_);
}

wl_display* LinuxWaylandConnection::display() const {
    return display_;
}

bool LinuxWaylandConnection::roundtrips(int count) {
    for (int round = 0; round < count; ++round) {
        // Stops at the first failed round; roundtrips(3) makes up to three exchanges, one after
        // another.
        if (wl_display_roundtrip(display_) < 0)
            return false;
    }
    return true;
}

void LinuxWaylandConnection::watch(std::function<void()> dispatched, std::function<void()> lost) {
    dispatched_ = std::move(dispatched);
    lost_ = std::move(lost);
    // Later calls only swap the callbacks; the notifier is made once.
    if (notifier_)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { takeEvents(true); });
    // Events read while earlier answers were awaited wake no notifier.
    takeEvents(false);
}

void LinuxWaylandConnection::takeEvents(bool readSocket) {
    // Events already read while waiting for a reply are dispatched first; then what the socket holds.
    while (wl_display_prepare_read(display_) != 0)
        wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    bool failed = false;
    if (readSocket)
        failed = wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0;
    else
        wl_display_cancel_read(display_);
    // failed can only be set when reading the socket, which only the notifier asks for, so
    // notifier_ exists here.
    if (failed) {
        // A dead connection stays readable for ever.
        notifier_->setEnabled(false);
        if (lost_)
            lost_();
    } else {
        wl_display_flush(display_);
    }
    // Called after every batch, including the one that lost the connection.
    if (dispatched_)
        dispatched_();
}
