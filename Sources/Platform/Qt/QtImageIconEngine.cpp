/*
 * Wraps one QImage as an icon. Sizes are the image's own unless it is larger than asked for,
 * pixmaps are built from the image on each call, and paint draws it stretched into the given
 * rectangle.
 */
#include "QtImageIconEngine.h"

#include <QPainter>
#include <QPixmap>

QtImageIconEngine::QtImageIconEngine(QImage image) : image_(std::move(image)) {}

QSize QtImageIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    QSize actual = image_.size();
    // Scales down only: a 64×32 image asked for 16×16 gives 16×8, while an 8×8 image asked for
    // 16×16 stays 8×8.
    if (!actual.isEmpty() && (actual.width() > size.width() || actual.height() > size.height()))
        actual.scale(size, Qt::KeepAspectRatio);
    return actual;
}

QPixmap QtImageIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    const QSize actual = actualSize(size, mode, state);
    if (actual.isEmpty())
        return {};
    // When the image already fits, it is converted without scaling.
    if (actual == image_.size())
        return QPixmap::fromImage(image_);
    return QPixmap::fromImage(image_.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void QtImageIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) {
    if (image_.isNull() || rect.isEmpty())
        return;
    // save and restore keep the smoothing hint from reaching the caller's later drawing.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, image_);
    painter->restore();
}

QIconEngine* QtImageIconEngine::clone() const {
    return new QtImageIconEngine(image_);
}

QList<QSize> QtImageIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    if (image_.isNull())
        return {};
    return {image_.size()};
}

QString QtImageIconEngine::key() const {
    return QStringLiteral("QtImageIconEngine");
}
