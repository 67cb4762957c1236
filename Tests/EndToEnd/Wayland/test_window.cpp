// A plain Wayland window for the end-to-end tests: its app_id is the desktop-file name given on the command line,
// and it can open fullscreen. Used where the compositor offers no command to focus or fullscreen a window. It says
// "painted" on its standard output once its first picture is drawn, which the compositor then shows.
//
// Usage: corvane_test_window APP_ID [--fullscreen]

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>

namespace {

class PlainWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan);
        if (!painted_) {
            painted_ = true;
            std::puts("painted");
            std::fflush(stdout);
        }
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    QGuiApplication::setDesktopFileName(arguments.at(1));
    PlainWindow window;
    window.resize(320, 200);
    if (arguments.contains(QStringLiteral("--fullscreen")))
        window.showFullScreen();
    else
        window.show();
    return QGuiApplication::exec();
}
