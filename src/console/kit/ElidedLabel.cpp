/*
 * A one-line plain-text label that keeps its full text apart from the text it shows. refresh
 * elides the full text to the current width and sets the shown text, tooltip and accessible name.
 * It runs on construction, on resize, on font change, and when the text or mode changes.
 */
#include "console/kit/ElidedLabel.h"

#include "console/kit/AssistiveName.h"
#include "console/kit/ToolTip.h"

#include <QEvent>
#include <QFontMetrics>

namespace vigilex::kit {

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent), m_fullText(text), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refresh();
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_fullText) {
        return;
    }
    m_fullText = text;
    updateGeometry();
    refresh();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    refresh();
}

void ElidedLabel::setShortenable(bool shortenable)
{
    if (shortenable == m_shortenable) {
        return;
    }
    m_shortenable = shortenable;
    // Only the minimum width depends on this, so the shown text waits for the next resize.
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // This is the width of the whole text plus margins and one spare pixel, so a label given its
    // full hint shows the text unshortened.
    return {metrics.horizontalAdvance(m_fullText) + 2 * margin() + margins.left() + margins.right() + 1,
            metrics.height() + 2 * margin() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for the ellipsis at least; the layout decides the rest.
    const QSize hint = sizeHint();
    if (!m_shortenable) {
        return hint;
    }
    const QFontMetrics metrics(font());
    // The minimum is three ellipsis widths, but never more than the full text needs.
    return {std::min(hint.width(), metrics.horizontalAdvance(QString(QChar(0x2026))) * 3), hint.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        refresh();
    }
}

void ElidedLabel::refresh()
{
    const QMargins margins = contentsMargins();
    const int available = std::max(0, width() - 2 * margin() - margins.left() - margins.right());
    const QString shown = fontMetrics().elidedText(m_fullText, m_mode, available);
    if (shown != text()) {
        QLabel::setText(shown);
    }
    const bool elided = shown != m_fullText;
    // The tooltip carries the full text only while that text is cut short; the assistive name
    // always gets the full text.
    setPlainTextToolTip(this, elided ? m_fullText : QString());
    nameForAssistiveTech(this, m_fullText);
}

} // namespace vigilex::kit
