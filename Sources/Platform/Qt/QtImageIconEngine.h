#pragma once

#include <QIconEngine>
#include <QImage>

/// An icon drawn from one image, scaled at each use and never cached. Qt's own icon from a pixmap keeps every
/// scaled copy in the global pixmap cache, whose upkeep timer then wakes the process half a minute after each new
/// icon; the tray's image changes every minute of a timed session, and each copy is used once.
class QtImageIconEngine final : public QIconEngine {
public:
    /// An icon showing `image`.
    explicit QtImageIconEngine(QImage image);

    /// The image scaled down to fit `size`, keeping its proportions; never scaled up.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    /// The image at `actualSize`, made anew.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    /// Draws the image smoothly scaled into `rect`.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    /// A copy showing the same image.
    QIconEngine* clone() const override;
    /// The image's own size.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    /// The engine's kind, for Qt's serialisation (which this engine does not offer).
    QString key() const override;

private:
    QImage image_;
};
