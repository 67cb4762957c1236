/*
 * Keeps a checkbox title within a width by putting line breaks at spaces, and redoes this when the
 * font or style changes. `setWrappedText` stores the title and limit; `rewrap` takes the style's
 * indicator and label spacing off the limit, wraps with `wrapped`, then narrows step by step until
 * the size hint fits.
 */
#include "WrappingCheckBox.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

WrappingCheckBox::WrappingCheckBox(QWidget* parent) : QCheckBox(parent) {}

void WrappingCheckBox::setWrappedText(const QString& title, int maximumWidth) {
    title_ = title;
    maximumWidth_ = maximumWidth;
    setAccessibleName(title);
    if (maximumWidth > 0)
        setMaximumWidth(maximumWidth);
    rewrap();
}

QString WrappingCheckBox::wrapped(const QString& title, const QFontMetrics& metrics, int width) {
    const QStringList words = title.split(u' ', Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    for (const QString& word : words) {
        const QString candidate = line.isEmpty() ? word : line + u' ' + word;
        // The first word of a line is always taken, so an overlong word gets a line of its own.
        if (line.isEmpty() || metrics.horizontalAdvance(candidate) <= width) {
            line = candidate;
            continue;
        }
        lines.append(line);
        line = word;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines.join(u'\n');
}

void WrappingCheckBox::changeEvent(QEvent* event) {
    QCheckBox::changeEvent(event);
    // Rewrapping comes after the base class has applied the new font or style, whose metrics it
    // needs.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        rewrap();
}

void WrappingCheckBox::rewrap() {
    if (maximumWidth_ <= 0) {
        setText(title_);
        return;
    }
    // What the indicator, the gap beside it and the focus frame take of the width.
    QStyleOptionButton option;
    initStyleOption(&option);
    // With no text, the size covers only the indicator and its frame.
    option.text.clear();
    const int chrome = style()->sizeFromContents(QStyle::CT_CheckBox, &option, QSize(0, 0), this).width() +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    int width = maximumWidth_ - chrome;
    setText(wrapped(title_, fontMetrics(), width));
    // Styles differ in the margins they add; narrow the lines until the whole checkbox fits.
    while (sizeHint().width() > maximumWidth_ && width > fontMetrics().averageCharWidth()) {
        width -= fontMetrics().averageCharWidth();
        setText(wrapped(title_, fontMetrics(), width));
    }
}
