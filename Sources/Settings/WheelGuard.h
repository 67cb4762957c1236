#pragma once

#include <QObject>

class QWidget;

/// Keeps the mouse wheel from changing a value control that does not have the keyboard focus: the wheel then
/// scrolls the page under the pointer, as desktop settings windows do. A control takes the wheel once a click or
/// Tab has given it the focus.
class WheelGuard final : public QObject {
public:
    /// A guard owned by `parent`.
    explicit WheelGuard(QObject* parent);
    /// Guards `control`: the wheel no longer gives it the focus, and without the focus it passes the wheel on.
    void guard(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
