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

namespace {

QLabel* wrappingPlainLabel(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The application's icon at the size the style gives a message box's icon.
QLabel* alertIcon(const QDialog* dialog) {
    auto* icon = new QLabel();
    const int size = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    icon->setPixmap(QApplication::windowIcon().pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    return icon;
}

QLineEdit* valueField(const AlertTextField& request) {
    auto* field = new QLineEdit(request.initialText);
    field->setObjectName(QStringLiteral("field"));
    field->setPlaceholderText(request.placeholder);
    if (request.width > 0 && request.height > 0)
        field->setFixedSize(request.width, request.height);
    // Typing replaces the suggested value rather than appending to it.
    field->selectAll();
    return field;
}

// The buttons, right-aligned in the given order; the first is the default, and each ends the dialog with its code.
QHBoxLayout* alertButtons(QDialog* dialog, const QStringList& titles) {
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const int count = static_cast<int>(titles.size());
    for (int index = 0; index < count; ++index) {
        auto* button = new QPushButton(titles.at(index));
        button->setObjectName(QStringLiteral("button%1").arg(index));
        button->setDefault(index == 0);
        button->setAutoDefault(index == 0);
        const int code = alertFirstButtonReturn + index;
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, code] { dialog->done(code); });
        buttons->addWidget(button);
    }
    return buttons;
}

// Says below the field, as the user types, what is wrong with its text, and keeps the default button from accepting
// it meanwhile.
void judgeWhileTyping(QDialog* dialog, QLineEdit* field, QLabel* problem,
                      const std::function<QString(const QString&)>& judge) {
    auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("button0"));
    const auto check = [field, problem, accept, judge](const QString& text) {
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

} // namespace

QDialog* QtAlerts::makeAlertDialog(const AlertRequest& request) {
    auto* dialog = new QDialog();
    dialog->setWindowTitle(QGuiApplication::applicationDisplayName());
    dialog->setModal(true);

    QLabel* message = wrappingPlainLabel(request.messageText, "message");
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    QLabel* informative = wrappingPlainLabel(request.informativeText, "informative");
    informative->setVisible(!request.informativeText.isEmpty());
    auto* texts = new QVBoxLayout();
    texts->addWidget(message);
    texts->addWidget(informative);

    QLineEdit* field = request.textField ? valueField(*request.textField) : nullptr;
    QLabel* problem = field && request.textField->problem ? wrappingPlainLabel(QString(), "fieldProblem") : nullptr;
    if (field)
        texts->addWidget(field);
    if (problem) {
        problem->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(problem);
    }

    auto* top = new QHBoxLayout();
    top->addWidget(alertIcon(dialog));
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(top);
    layout->addLayout(alertButtons(dialog, request.buttons));
    if (problem)
        judgeWhileTyping(dialog, field, problem, request.textField->problem);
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
