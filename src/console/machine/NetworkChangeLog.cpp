/*
 * Draws each Network Scout Log row from the roles of NetworkEventListModel and sizes it to match.
 * sizeHint reserves three stacked text lines plus padding and the gap below. paint fills that
 * height with a tinted panel that stops short of the gap, a symbol and the three lines.
 */
#include "console/machine/NetworkChangeLog.h"

#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"
#include "console/machine/NetworkEventListModel.h"
#include "console/machine/NetworkEvents.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vigilex::machinepage {

namespace {

constexpr int kGap = 12;  // between two rows
constexpr int kPadV = 6;  // inside a row, above and below
constexpr int kPadH = 10; // inside a row, left and right
constexpr int kSymbolColumn = 24;
constexpr int kLineGap = 2;

QFont titleFont()
{
    return kit::textFont(kit::TextStyle::callout, QFont::Medium);
}

} // namespace

QSize NetworkEventDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Example: with line heights of 17, 14 and 13 pixels the text takes 17+14+13+2*2 = 48, and the
    // row 48 + 2*6 + 12 = 72.
    const int lines = QFontMetrics(titleFont()).height() +
                      QFontMetrics(kit::textFont(kit::TextStyle::caption)).height() +
                      QFontMetrics(kit::textFont(kit::TextStyle::caption2)).height() + 2 * kLineGap;
    return QSize(option.rect.width(), lines + 2 * kPadV + kGap);
}

void NetworkEventDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // save and restore keep the font, pen and antialiasing set here from reaching the next item
    // the view paints.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The bottom kGap pixels of the row stay unpainted, which makes the space between panels.
    const QRect row = option.rect.adjusted(0, 0, 0, -kGap);
    const QColor tint = eventColor(index.data(NetworkEventListModel::ColorRole).toString());
    QPainterPath panel;
    panel.addRoundedRect(QRectF(row), 8, 8);
    painter->fillPath(panel, kit::withOpacity(tint, 0.06));

    const QRect content = row.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    const QFont title = titleFont();
    // The symbol is as tall as a regular callout line and centred in the 24-point column, so a
    // 16-pixel symbol starts 4 pixels in.
    const int symbolSize = QFontMetrics(kit::textFont(kit::TextStyle::callout)).height();
    const QIcon symbol = index.data(Qt::DecorationRole).value<QIcon>();
    symbol.paint(painter,
                 QRect(content.left() + (kSymbolColumn - symbolSize) / 2, content.top(), symbolSize, symbolSize));

    int x = content.left() + kSymbolColumn + 10;
    int y = content.top();
    // Clamped so that a very narrow row gives zero width rather than a negative rectangle.
    const int width = std::max(0, content.right() - x);
    // Each call draws one line elided to the width and moves y down by its height plus kLineGap,
    // so the order of the three calls is the top-to-bottom order.
    const auto line = [&](const QString &text, const QFont &font, const QColor &colour) {
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QRect(x, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, width));
        y += metrics.height() + kLineGap;
    };
    line(index.data(NetworkEventListModel::TitleRole).toString(), title, kit::color(kit::Foreground::primary));
    line(index.data(NetworkEventListModel::DetailRole).toString(), kit::textFont(kit::TextStyle::caption),
         kit::color(kit::Foreground::secondary));
    line(index.data(NetworkEventListModel::TimeRole).toString(), kit::textFont(kit::TextStyle::caption2),
         kit::color(kit::Foreground::tertiary));
    painter->restore();
}

} // namespace vigilex::machinepage
