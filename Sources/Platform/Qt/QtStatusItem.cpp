#include "QtStatusItem.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Rendered large and scaled down by the tray, so that high-density panels stay sharp.
constexpr int imageHeight = 48;

// Menu titles come from data (application names) as well; a lone '&' must not turn into a mnemonic.
QString escapeMnemonics(QString title) {
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Qt's window for an XEmbed tray; it has no public handle.
bool isEmbeddedTrayWindow(const QObject* object) {
    return object->isWidgetType() && qstrcmp(object->metaObject()->className(), "QSystemTrayIconSys") == 0;
}

QColor panelTextColor() {
    return QApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

} // namespace

QColor QtStatusItem::systemOrange() {
    return QColor(255, 149, 0);
}

QString QtStatusItem::symbolResource(const QString& symbolName) {
    static const QStringList known{QStringLiteral("cup.and.saucer"), QStringLiteral("cup.and.saucer.fill"),
                                   QStringLiteral("cup.and.heat.waves.fill")};
    if (!known.contains(symbolName))
        return {};
    return QStringLiteral(":/icons/%1.svg").arg(symbolName);
}

QImage QtStatusItem::renderImage(const QString& symbolName, const QColor& symbolColor, const QString& title,
                                 const QColor& titleColor, int height) {
    const QString resource = symbolResource(symbolName);
    QSvgRenderer renderer;
    const bool hasSymbol = !resource.isEmpty() && renderer.load(resource);
    if (!hasSymbol && title.isEmpty())
        return {};

    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * 0.62))));
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int symbolWidth = hasSymbol ? height : 0;
    const int gap = hasSymbol && !title.isEmpty() ? height / 8 : 0;
    const int titleWidth = title.isEmpty() ? 0 : metrics.horizontalAdvance(title) + height / 12;

    QImage image(symbolWidth + gap + titleWidth, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasSymbol) {
        // The symbol is drawn in black, then recoloured whole: one colour, the shape's own coverage as alpha.
        QImage symbol(height, height, QImage::Format_ARGB32_Premultiplied);
        symbol.fill(Qt::transparent);
        {
            QPainter symbolPainter(&symbol);
            symbolPainter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&symbolPainter, QRectF(0, 0, height, height));
            symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            symbolPainter.fillRect(symbol.rect(), symbolColor);
        }
        painter.drawImage(0, 0, symbol);
    }
    if (!title.isEmpty()) {
        painter.setFont(font);
        painter.setPen(titleColor);
        painter.drawText(QRect(symbolWidth + gap, 0, titleWidth, height), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    return image;
}

QtStatusItem::QtStatusItem() : tray_(new QSystemTrayIcon(this)) {
    // A tray icon's menu opens on the secondary click; the primary click opens it too, as a panel menu does.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && menu_)
            menu_->popup(QCursor::pos());
    });
    if (qApp)
        qApp->installEventFilter(this);
}

QtStatusItem::~QtStatusItem() {
    if (qApp)
        qApp->removeEventFilter(this);
    delete menu_.data();
}

bool QtStatusItem::hasButton() const {
    return true;
}

QMenu* QtStatusItem::menu() const {
    return menu_;
}

bool QtStatusItem::setImage(const std::optional<StatusImage>& image) {
    const bool known = !image || !symbolResource(image->symbolName).isEmpty();
    image_ = known ? image : std::nullopt;
    refreshIcon();
    return known;
}

void QtStatusItem::setImagePosition(ImagePosition position) {
    position_ = position;
    refreshIcon();
    refreshToolTip();
}

void QtStatusItem::setTitle(const QString& title) {
    title_ = title;
    refreshIcon();
    refreshToolTip();
}

void QtStatusItem::setToolTip(const QString& toolTip) {
    toolTip_ = toolTip;
    refreshToolTip();
}

void QtStatusItem::setMenu(const StatusMenu& menu) {
    QMenu* replaced = menu_;
    menu_ = buildMenu(menu.items, nullptr);
    tray_->setContextMenu(menu_);
    // The old menu may be the one whose action is being handled right now.
    if (replaced)
        replaced->deleteLater();
}

bool QtStatusItem::hasFirstMenuItem() const {
    return menu_ && !menu_->actions().isEmpty();
}

void QtStatusItem::setFirstMenuItemTitle(const QString& title) {
    if (!hasFirstMenuItem())
        return;
    QAction* first = menu_->actions().constFirst();
    const QString text = escapeMnemonics(title);
    if (first->text() != text)
        first->setText(text);
}

void QtStatusItem::setActionHandler(ActionHandler handler) {
    handler_ = std::move(handler);
}

bool QtStatusItem::eventFilter(QObject* watched, QEvent* event) {
    // A new panel colour scheme arrives as a new application palette; the template image follows it.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        refreshIcon();
    // The tray window appears whenever a tray host does, possibly long after the icon was set.
    if (event->type() == QEvent::Show && isEmbeddedTrayWindow(watched))
        fitEmbeddedTrayWindow(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void QtStatusItem::refreshIcon() {
    const QString title = position_ == ImagePosition::imageLeading ? title_.trimmed() : QString();
    const QString symbol = image_ ? image_->symbolName : QString();
    const QColor textColor = panelTextColor();
    const QColor symbolColor = image_ && image_->paletteColor ? systemOrange() : textColor;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(symbol, symbolColor.name(QColor::HexArgb), textColor.name(QColor::HexArgb), title);
    if (key == shownKey_)
        return;
    shownKey_ = key;
    shownImage_ = renderImage(symbol, symbolColor, title, textColor, imageHeight);
    if (shownImage_.isNull()) {
        // Nothing to show still keeps the item's place in the panel.
        QImage blank(imageHeight, imageHeight, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        tray_->setIcon(QIcon(QPixmap::fromImage(blank)));
    } else {
        tray_->setIcon(QIcon(QPixmap::fromImage(shownImage_)));
    }
    ++iconUpdates_;
    if (!tray_->isVisible())
        tray_->show();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (isEmbeddedTrayWindow(window))
            fitEmbeddedTrayWindow(window);
    }
}

void QtStatusItem::fitEmbeddedTrayWindow(QWidget* window) const {
    // An XEmbed tray gives the icon window the size the window asks for, and Qt asks for a square, which would
    // shrink an image with a title beside the cup into illegibility. Asking for the image's proportions keeps
    // the cup at full height; a StatusNotifierItem host has no such window and scales the image itself.
    constexpr int smallest = 22;
    int width = smallest;
    if (!shownImage_.isNull() && shownImage_.width() > shownImage_.height()) {
        const int height = std::max(smallest, window->height());
        width = static_cast<int>(std::lround(double(height) * shownImage_.width() / shownImage_.height()));
    }
    if (window->minimumWidth() == width)
        return;
    window->setMinimumSize(width, smallest);
    window->resize(std::max(width, smallest), std::max(window->height(), smallest));
}

void QtStatusItem::refreshToolTip() {
    const QString title = position_ == ImagePosition::imageLeading ? title_.trimmed() : QString();
    const QString toolTip = title.isEmpty() ? toolTip_ : QStringLiteral("%1 (%2)").arg(toolTip_, title);
    if (toolTip == shownToolTip_)
        return;
    shownToolTip_ = toolTip;
    tray_->setToolTip(toolTip);
}

QMenu* QtStatusItem::buildMenu(const QList<MenuItem>& items, QMenu* parent) {
    auto* menu = parent ? new QMenu(parent) : new QMenu();
    for (const MenuItem& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!item.submenu.isEmpty()) {
            QMenu* submenu = buildMenu(item.submenu, menu);
            submenu->setTitle(escapeMnemonics(item.title));
            action = menu->addMenu(submenu);
        } else {
            action = menu->addAction(escapeMnemonics(item.title));
            if (item.action != MenuAction::none) {
                const MenuAction chosen = item.action;
                const QVariant represented = item.representedObject;
                connect(action, &QAction::triggered, this, [this, chosen, represented] {
                    // A choice made while a dialog is open waits for it.
                    menuActions_.deliver([this, chosen, represented] {
                        if (handler_)
                            handler_(chosen, represented);
                    });
                });
            }
        }
        action->setEnabled(item.enabled);
        if (!item.keyEquivalent.isEmpty())
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item.keyEquivalent.toUpper()));
    }
    return menu;
}
