/*
 * A modeless dialog with two states. showChecking clears the remembered feed and shows the busy
 * bar and Cancel. showResult keeps the feed only for an available update, shows resultText's
 * sentence, and then shows either Close or the release-notes and Download pair. Every way of
 * dismissing the window runs through done, which emits cancelRequested only when a check was being
 * shown. showButtons keeps visibility and the default button in line with the current state.
 */
#include "UpdateWindow.h"

#include "TextCatalog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

UpdateWindow::UpdateWindow(const TextCatalog& texts, QString currentVersion, UrlOpener openUrl, QWidget* parent)
    : QDialog(parent), texts_(texts), currentVersion_(std::move(currentVersion)), openUrl_(std::move(openUrl)),
      message_(new QLabel(this)), busy_(new QProgressBar(this)),
      cancel_(new QPushButton(texts.text(QStringLiteral("update.cancel")), this)),
      releaseNotes_(new QPushButton(texts.text(QStringLiteral("update.releaseNotes")), this)),
      download_(new QPushButton(texts.text(QStringLiteral("update.download")), this)),
      close_(new QPushButton(texts.text(QStringLiteral("update.close")), this)) {
    setWindowTitle(texts.text(QStringLiteral("update.title")));
    setModal(false);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message_->setMinimumWidth(320);
    // No range: the indicator only says that something is under way.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setAccessibleName(texts.text(QStringLiteral("update.checking")));

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(releaseNotes_, QDialogButtonBox::ActionRole);
    buttons->addButton(download_, QDialogButtonBox::AcceptRole);
    // Cancel and Close both call reject, so either one ends in done. showButtons never shows both
    // at the same time.
    buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
    buttons->addButton(close_, QDialogButtonBox::RejectRole);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    // The lambdas read feed_ when clicked. feed_ is empty except after an available result, and
    // only then are these buttons visible.
    connect(releaseNotes_, &QPushButton::clicked, this, [this] { openUrl_(feed_.releaseNotes); });
    connect(download_, &QPushButton::clicked, this, [this] { openUrl_(feed_.download); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addWidget(busy_);
    layout->addWidget(buttons);
    // A fixed size constraint resizes the window to its contents each time buttons are shown or
    // hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void UpdateWindow::showChecking() {
    checking_ = true;
    feed_ = {};
    message_->setText(texts_.text(QStringLiteral("update.checking")));
    showButtons(true, false);
    cancel_->setFocus();
}

void UpdateWindow::showResult(const UpdateCheckResult& result) {
    checking_ = false;
    const bool available = result.kind == UpdateCheckResult::Kind::available;
    // Any other kind resets the feed, so the buttons can never open an address left over from an
    // earlier check.
    feed_ = available ? result.feed : UpdateFeed{};
    message_->setText(resultText(result));
    showButtons(false, available);
    (available ? download_ : close_)->setFocus();
}

QString UpdateWindow::message() const {
    return message_->text();
}

void UpdateWindow::done(int result) {
    // Escape, closing the window, Cancel and Close all reach done through reject. Remembering
    // checking_ first means dismissing a finished result emits nothing.
    const bool wasChecking = checking_;
    // Cleared before the dialog closes, so isChecking is already false for anyone reacting to the
    // close or to cancelRequested.
    checking_ = false;
    QDialog::done(result);
    if (wasChecking)
        emit cancelRequested();
}

QString UpdateWindow::resultText(const UpdateCheckResult& result) const {
    switch (result.kind) {
    case UpdateCheckResult::Kind::upToDate:
        return texts_.format(QStringLiteral("update.upToDate"), currentVersion_);
    case UpdateCheckResult::Kind::available:
        return texts_.format(QStringLiteral("update.available"), result.feed.version);
    case UpdateCheckResult::Kind::offline:
        return texts_.text(QStringLiteral("update.error.offline"));
    case UpdateCheckResult::Kind::timedOut:
        return texts_.text(QStringLiteral("update.error.timeout"));
    case UpdateCheckResult::Kind::badSignature:
        return texts_.text(QStringLiteral("update.error.signature"));
    case UpdateCheckResult::Kind::malformed:
        return texts_.text(QStringLiteral("update.error.malformed"));
    case UpdateCheckResult::Kind::serverError:
        return texts_.format(QStringLiteral("update.error.server"), result.detail);
    }
    // Reached only for a value outside the listed kinds, which yields an empty sentence.
    return {};
}

void UpdateWindow::showButtons(bool checking, bool available) {
    busy_->setVisible(checking);
    cancel_->setVisible(checking);
    close_->setVisible(!checking);
    releaseNotes_->setVisible(available);
    download_->setVisible(available);
    // The default button follows the focus chosen in showResult: Download when an update exists,
    // Close after any other result, and neither while checking.
    download_->setDefault(available);
    close_->setDefault(!checking && !available);
}
