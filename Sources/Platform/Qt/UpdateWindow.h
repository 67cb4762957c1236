#pragma once

#include "UpdateCheck.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TextCatalog;

/// The update check's own small window: a busy indicator with a cancel button while the check runs, then the
/// outcome in plain words, with buttons that open the release notes and the download page in the browser when a
/// newer version exists. Never modal.
class UpdateWindow final : public QDialog {
    Q_OBJECT

public:
    /// Opens an address in the user's browser.
    using UrlOpener = std::function<void(const QUrl&)>;

    /// A hidden window for checks made by version `currentVersion`, with the texts of `texts`; addresses are
    /// handed to `openUrl`.
    UpdateWindow(const TextCatalog& texts, QString currentVersion, UrlOpener openUrl, QWidget* parent = nullptr);

    /// Shows the running check: busy indicator and cancel button.
    void showChecking();
    /// Shows how the check ended.
    void showResult(const UpdateCheckResult& result);
    /// True while the window shows a running check.
    bool isChecking() const { return checking_; }
    /// The sentence the window shows now.
    QString message() const;

signals:
    /// The user cancelled the running check, or closed the window while it ran.
    void cancelRequested();

protected:
    void done(int result) override;

private:
    QString resultText(const UpdateCheckResult& result) const;
    void showButtons(bool checking, bool available);

    const TextCatalog& texts_;
    QString currentVersion_;
    UrlOpener openUrl_;
    QLabel* message_;
    QProgressBar* busy_;
    QPushButton* cancel_;
    QPushButton* releaseNotes_;
    QPushButton* download_;
    QPushButton* close_;
    UpdateFeed feed_;
    bool checking_ = false;
};
