/*
 * Builds the about dialog on the first show as an icon above five centred, selectable plain-text
 * labels and a Close button. Every show then fills the labels from the options, hides those left
 * empty and raises the dialog. Labels are found again by object name, so those names tie the
 * building step to the filling step.
 */
#include "QtAboutPanel.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

QtAboutPanel::~QtAboutPanel() {
    // The dialog is created without a parent, so the panel deletes it itself; if it is already
    // gone, the QPointer reads null and the delete does nothing.
    delete dialog_.data();
}

QDialog* QtAboutPanel::dialog() const {
    return dialog_;
}

void QtAboutPanel::show(const AboutPanelOptions& options) {
    if (!dialog_) {
        dialog_ = new QDialog();
        auto* layout = new QVBoxLayout(dialog_);
        layout->setSizeConstraint(QLayout::SetFixedSize);

        auto* icon = new QLabel();
        icon->setObjectName(QStringLiteral("icon"));
        icon->setAlignment(Qt::AlignHCenter);
        icon->setPixmap(QApplication::windowIcon().pixmap(96, 96));
        layout->addWidget(icon);

        for (const QString& name : {QStringLiteral("name"), QStringLiteral("version"), QStringLiteral("credits"),
                                    QStringLiteral("copyright"), QStringLiteral("license")}) {
            auto* label = new QLabel();
            label->setObjectName(name);
            label->setAlignment(Qt::AlignHCenter);
            label->setTextFormat(Qt::PlainText);
            // Only the credits wrap; the other labels keep to one line each and, with the
            // fixed-size layout, widen the dialog instead.
            label->setWordWrap(name == QLatin1String("credits"));
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(label);
        }
        // Wide enough for a few words per line of credits and for the title bar to show the whole name.
        dialog_->findChild<QLabel*>(QStringLiteral("credits"))->setMinimumWidth(320);
        auto* name = dialog_->findChild<QLabel*>(QStringLiteral("name"));
        QFont large = name->font();
        large.setBold(true);
        // For example, a 10-point default font becomes 14 points.
        large.setPointSizeF(large.pointSizeF() * 1.4);
        name->setFont(large);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
        // Close only hides the dialog, so the next show reuses the widgets already built.
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog_.data(), &QDialog::close);
        layout->addWidget(buttons);
    }
    dialog_->setWindowTitle(options.applicationName);
    dialog_->findChild<QLabel*>(QStringLiteral("name"))->setText(options.applicationName);
    auto* version = dialog_->findChild<QLabel*>(QStringLiteral("version"));
    version->setText(options.applicationVersion);
    version->setVisible(!options.applicationVersion.isEmpty());
    auto* credits = dialog_->findChild<QLabel*>(QStringLiteral("credits"));
    credits->setText(options.credits);
    credits->setVisible(!options.credits.isEmpty());
    for (const auto& [name, text] : {std::pair{QStringLiteral("copyright"), options.copyright},
                                     std::pair{QStringLiteral("license"), options.license}}) {
        auto* label = dialog_->findChild<QLabel*>(name);
        label->setText(text);
        label->setVisible(!text.isEmpty());
    }

    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}
