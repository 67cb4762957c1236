#pragma once

#include <QCheckBox>

/// A checkbox whose title breaks into lines at word boundaries so that the whole control stays within a width.
/// Qt's checkbox draws a title on one line unless it contains line breaks, so the breaks are put in here; the
/// accessible name stays the unbroken title.
class WrappingCheckBox final : public QCheckBox {
    Q_OBJECT

public:
    /// A checkbox with no title yet.
    explicit WrappingCheckBox(QWidget* parent = nullptr);
    /// Sets the title, broken into lines so that the checkbox is at most `maximumWidth` wide; 0 means no limit.
    void setWrappedText(const QString& title, int maximumWidth);
    /// The title as given, without the inserted line breaks.
    QString title() const { return title_; }

    /// Breaks `title` at spaces into lines no wider than `width` in `metrics`; a word longer than that stays whole.
    static QString wrapped(const QString& title, const QFontMetrics& metrics, int width);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rewrap();

    QString title_;
    int maximumWidth_ = 0;
};
