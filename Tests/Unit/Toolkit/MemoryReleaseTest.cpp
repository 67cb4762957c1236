/*
 * Checks that, while a QtMemoryRelease exists, a hidden top-level window gives up its backing
 * store's image and is shown again at full size, repainted to the last pixel. A window shown again
 * right after hiding keeps its image, and so does a menu that closes.
 */
#include "QtMemoryRelease.h"

#include <QApplication>
#include <QBackingStore>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <qpa/qplatformbackingstore.h>

namespace {

// A window that paints itself in one colour, so that what its backing store holds can be checked to the corner.
class PlainWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkRed); }
};

QSize storeSize(QWidget& window) {
    return window.backingStore() ? window.backingStore()->size() : QSize();
}

} // namespace

class MemoryReleaseTest : public QObject {
    Q_OBJECT

private slots:
    void closedWindowGivesBackItsImageAndIsDrawnWholeWhenShownAgain() {
        QtMemoryRelease release;
        PlainWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(storeSize(window), QSize(400, 300));

        window.hide();
        // An area of at most one pixel accepts either a 0x0 or a 1x1 store.
        QTRY_VERIFY(storeSize(window).width() * storeSize(window).height() <= 1);

        // The same window comes back at its size, painted to its far corner.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(storeSize(window), QSize(400, 300));
        // The bottom-right pixel, (399, 299), of the 400x300 store proves the repaint covered the
        // whole window.
        QTRY_COMPARE(window.backingStore()->handle()->toImage().pixelColor(399, 299), QColor(Qt::darkRed));
    }

    void windowShownAgainAtOnceKeepsItsImage() {
        QtMemoryRelease release;
        PlainWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.hide();
        window.show();
        // The 50 ms wait gives any release a chance to run before the size is checked.
        QTest::qWait(50);
        QCOMPARE(storeSize(window), QSize(200, 100));
    }

    void menusKeepTheirImages() {
        QtMemoryRelease release;
        QMenu menu;
        menu.addAction(QStringLiteral("Start"));
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QSize open = storeSize(menu);
        QVERIFY(!open.isEmpty());
        menu.hide();
        QTest::qWait(50);
        QCOMPARE(storeSize(menu), open);
    }
};

QTEST_MAIN(MemoryReleaseTest)
#include "MemoryReleaseTest.moc"
