#include "LinuxX11ScreenSaver.h"

#include <QCoreApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// Xlib's own "Status" would hide this system's result type.
#undef Status

struct LinuxX11ScreenSaver::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display)
            XCloseDisplay(display);
    }
};

namespace {

Error unavailable(const char* key) {
    return Error{QStringLiteral("Corvane.X11ScreenSaver"), 1, QCoreApplication::translate("Corvane", key)};
}

} // namespace

LinuxX11ScreenSaver::LinuxX11ScreenSaver() = default;

LinuxX11ScreenSaver::~LinuxX11ScreenSaver() {
    if (holds_ > 0 && connection_) {
        XScreenSaverSuspend(connection_->display, False);
        XFlush(connection_->display);
    }
}

Status LinuxX11ScreenSaver::hold() {
    if (holds_ > 0) {
        ++holds_;
        return {};
    }
    if (!connection_) {
        auto connection = std::make_unique<Connection>();
        // Under Wayland or without any display there is no X server whose saver could matter.
        connection->display = XOpenDisplay(nullptr);
        if (!connection->display)
            return unavailable("error.assertion.noX11");
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        // Suspending came with version 1.1 of the extension.
        if (!XScreenSaverQueryExtension(connection->display, &eventBase, &errorBase) ||
            !XScreenSaverQueryVersion(connection->display, &major, &minor) || major < 1 || (major == 1 && minor < 1))
            return unavailable("error.assertion.noX11");
        connection_ = std::move(connection);
    }
    XScreenSaverSuspend(connection_->display, True);
    XFlush(connection_->display);
    holds_ = 1;
    return {};
}

void LinuxX11ScreenSaver::release() {
    if (holds_ == 0 || --holds_ > 0 || !connection_)
        return;
    XScreenSaverSuspend(connection_->display, False);
    XFlush(connection_->display);
}
