/*
 * Shows one symbol as a pixmap in a label of fixed square size. Every setter funnels into refresh,
 * which sizes the label from the design points and picks the colour: the explicit colour, or the
 * palette's WindowText colour when none is set. It then renders at the widget's device pixel
 * ratio, and a null render clears the label.
 */
#include "console/kit/SymbolLabel.h"

#include "console/kit/SymbolIcons.h"

#include <QEvent>
#include <QPalette>
#include <QPixmap>

namespace vigilex::kit {

SymbolLabel::SymbolLabel(const QString &symbolName, const QColor &color, qreal designPoints, QWidget *parent)
    : QLabel(parent), m_symbolName(symbolName), m_color(color), m_designPoints(designPoints)
{
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void SymbolLabel::setSymbol(const QString &symbolName)
{
    setSymbolAndColor(symbolName, m_color);
}

void SymbolLabel::setColor(const QColor &color)
{
    setSymbolAndColor(m_symbolName, color);
}

void SymbolLabel::setSymbolAndColor(const QString &symbolName, const QColor &color)
{
    // Setting the same symbol and colour again does no rendering at all.
    if (symbolName == m_symbolName && color == m_color) {
        return;
    }
    m_symbolName = symbolName;
    m_color = color;
    refresh();
}

void SymbolLabel::setDesignPoints(qreal designPoints)
{
    if (qFuzzyCompare(designPoints, m_designPoints)) {
        return;
    }
    m_designPoints = designPoints;
    refresh();
}

void SymbolLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // Only a label without an explicit colour follows the palette, so only such a label needs
    // redrawing when the palette changes.
    if (event->type() == QEvent::PaletteChange && !m_color.isValid()) {
        refresh();
    }
}

void SymbolLabel::refresh()
{
    const int side = symbolPixelSize(m_designPoints);
    setFixedSize(side, side);
    // An invalid QColor, the constructor's default, means the label follows the palette's text
    // colour.
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    const QImage image = renderSymbol(m_symbolName, color, side, devicePixelRatioF());
    if (image.isNull()) {
        clear();
        return;
    }
    setPixmap(QPixmap::fromImage(image));
}

} // namespace vigilex::kit
