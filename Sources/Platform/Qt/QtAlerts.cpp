#include "QtAlerts.h"

#include "ModalHold.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

void QtAlerts::presentError(const Error& error) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), error.description,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(error.informativeText);
    // The informative text carries the system's own words (a D-Bus error's message): never markup.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.show();
    box.raise();
    box.activateWindow();
    const ModalHold::Scope modal;
    box.exec();
}

QDialog* QtAlerts::makeAlertDialog(const AlertRequest& request) {
    auto* dialog = new QDialog();
    dialog->setWindowTitle(QGuiApplication::applicationDisplayName());
    dialog->setModal(true);

    auto* iconLabel = new QLabel();
    const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    iconLabel->setPixmap(QApplication::windowIcon().pixmap(iconSize, iconSize));
    iconLabel->setAlignment(Qt::AlignTop);

    auto* message = new QLabel(request.messageText);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);

    auto* informative = new QLabel(request.informativeText);
    informative->setObjectName(QStringLiteral("informative"));
    informative->setTextFormat(Qt::PlainText);
    informative->setWordWrap(true);
    informative->setVisible(!request.informativeText.isEmpty());

    auto* texts = new QVBoxLayout();
    texts->addWidget(message);
    texts->addWidget(informative);

    QLineEdit* field = nullptr;
    if (request.textField) {
        field = new QLineEdit(request.textField->initialText);
        field->setObjectName(QStringLiteral("field"));
        field->setPlaceholderText(request.textField->placeholder);
        if (request.textField->width > 0 && request.textField->height > 0)
            field->setFixedSize(request.textField->width, request.textField->height);
        // Typing replaces the suggested value rather than appending to it.
        field->selectAll();
        texts->addWidget(field);
    }
    QLabel* problem = nullptr;
    if (field && request.textField->problem) {
        problem = new QLabel();
        problem->setObjectName(QStringLiteral("fieldProblem"));
        problem->setTextFormat(Qt::PlainText);
        problem->setWordWrap(true);
        problem->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(problem);
    }

    auto* top = new QHBoxLayout();
    top->addWidget(iconLabel);
    top->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const int count = static_cast<int>(request.buttons.size());
    for (int index = 0; index < count; ++index) {
        auto* button = new QPushButton(request.buttons.at(index));
        button->setObjectName(QStringLiteral("button%1").arg(index));
        button->setDefault(index == 0);
        button->setAutoDefault(index == 0);
        const int code = alertFirstButtonReturn + index;
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, code] { dialog->done(code); });
        buttons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(top);
    layout->addLayout(buttons);
    if (problem) {
        auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("button0"));
        const auto check = [field, problem, accept, judge = request.textField->problem](const QString& text) {
            const QString reason = judge(text);
            problem->setText(reason);
            problem->setVisible(!reason.isEmpty());
            // Screen readers announce the reason with the field it belongs to.
            field->setAccessibleDescription(reason);
            // Enter presses the default button only while it is enabled.
            if (accept)
                accept->setEnabled(reason.isEmpty());
        };
        QObject::connect(field, &QLineEdit::textChanged, dialog, check);
        check(field->text());
    }
    if (field)
        field->setFocus();
    return dialog;
}

AlertResponse QtAlerts::runModal(const AlertRequest& request) {
    std::unique_ptr<QDialog> dialog(makeAlertDialog(request));
    // Closing the window without a button counts as the last button, which by convention cancels; with a single
    // button there is nothing to cancel.
    const int count = static_cast<int>(request.buttons.size());
    const int closedCode = alertFirstButtonReturn + std::max(0, count - 1);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    int code = 0;
    {
        const ModalHold::Scope modal;
        code = dialog->exec();
    }
    AlertResponse response;
    // exec() gives QDialog::Rejected (0) for Escape and the window's close button.
    response.result = code >= alertFirstButtonReturn ? code : closedCode;
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("field")))
        response.fieldText = field->text();
    return response;
}

QString QtAlerts::applicationsDirectory() {
    return QStringLiteral("/usr/share/applications");
}

std::optional<QString> QtAlerts::chooseApplication(const QString& title, const QString& prompt) {
    QFileDialog dialog(nullptr, title, applicationsDirectory(), QStringLiteral("*.desktop"));
    // The prompt goes on the accept button, which only Qt's own dialog lets us set.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    int code = 0;
    {
        const ModalHold::Scope modal;
        code = dialog.exec();
    }
    if (code != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.constFirst();
}
