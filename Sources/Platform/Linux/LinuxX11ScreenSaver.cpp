#include "LinuxX11ScreenSaver.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <optional>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// Xlib's own "Status" would hide this system's result type.
#undef Status

namespace {

Error unavailable(const char* key) {
    return Error{QStringLiteral("Corvane.X11ScreenSaver"), 1, QCoreApplication::translate("Corvane", key)};
}

// The extension's library is opened at the first hold, and only where no screen saver service runs: most desktops
// never need it.
struct ScreenSaverLibrary {
    decltype(&::XScreenSaverQueryExtension) queryExtension = nullptr;
    decltype(&::XScreenSaverQueryVersion) queryVersion = nullptr;
    decltype(&::XScreenSaverSuspend) suspend = nullptr;

    // Loaded once and never unloaded; nullptr when the library or one of its functions is missing.
    static const ScreenSaverLibrary* shared() {
        static const std::optional<ScreenSaverLibrary> library = load();
        return library ? &*library : nullptr;
    }

private:
    static std::optional<ScreenSaverLibrary> load() {
        void* handle = ::dlopen("libXss.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!handle)
            return std::nullopt;
        ScreenSaverLibrary library;
        library.queryExtension =
            reinterpret_cast<decltype(&::XScreenSaverQueryExtension)>(::dlsym(handle, "XScreenSaverQueryExtension"));
        library.queryVersion =
            reinterpret_cast<decltype(&::XScreenSaverQueryVersion)>(::dlsym(handle, "XScreenSaverQueryVersion"));
        library.suspend = reinterpret_cast<decltype(&::XScreenSaverSuspend)>(::dlsym(handle, "XScreenSaverSuspend"));
        if (!library.queryExtension || !library.queryVersion || !library.suspend)
            return std::nullopt;
        return library;
    }
};

} // namespace

struct LinuxX11ScreenSaver::Connection {
    const ScreenSaverLibrary* library = nullptr;
    Display* display = nullptr;
    ~Connection() {
        if (display)
            XCloseDisplay(display);
    }
};

LinuxX11ScreenSaver::LinuxX11ScreenSaver() = default;

LinuxX11ScreenSaver::~LinuxX11ScreenSaver() {
    if (holds_ > 0 && connection_) {
        connection_->library->suspend(connection_->display, False);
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
        connection->library = ScreenSaverLibrary::shared();
        if (!connection->library)
            return unavailable("error.assertion.noXss");
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        // Suspending came with version 1.1 of the extension.
        if (!connection->library->queryExtension(connection->display, &eventBase, &errorBase) ||
            !connection->library->queryVersion(connection->display, &major, &minor) || major < 1 ||
            (major == 1 && minor < 1))
            return unavailable("error.assertion.noX11");
        connection_ = std::move(connection);
    }
    connection_->library->suspend(connection_->display, True);
    XFlush(connection_->display);
    holds_ = 1;
    return {};
}

void LinuxX11ScreenSaver::release() {
    if (holds_ == 0 || --holds_ > 0 || !connection_)
        return;
    connection_->library->suspend(connection_->display, False);
    XFlush(connection_->display);
}
