/*
 * Paints alert cards and measures their height from the same text styles, so the painted lines fit
 * the reported size. sizeHint adds the title, message and info lines plus padding and the gap
 * between cards, and adds one more line when StatusTextRole is non-empty. paint lays out those
 * same lines top to bottom at a running y, reading every value through the model's roles.
 */
#include "console/alerts/AlertRowDelegate.h"

#include "console/alerts/AlertListModel.h"
#include "console/alerts/AlertTexts.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vigilex::alerts {

namespace {
// Inner margin between the card edge and its content.
constexpr int kPadding = 12;
// Horizontal column reserved for the severity symbol, left of the texts.
constexpr int kSymbolWidth = 28;
// Vertical space between cards, split half above and half below each card in paint.
constexpr int kGap = 8;
} // namespace

QSize AlertRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics title(kit::textFont(kit::TextStyle::callout, QFont::Bold));
    const QFontMetrics caption(kit::textFont(kit::TextStyle::caption));
    const QFontMetrics caption2(kit::textFont(kit::TextStyle::caption2));
    // Example with callout-bold 20, caption 16 and caption2 14 pixels high: 24 + 20 + 4 + 16 + 4 +
    // 14 + 8 = 90, and 108 with a status line (14 + 4 more).
    int height = kPadding * 2 + title.height() + 4 + caption.height() + 4 + caption2.height() + kGap;
    if (!index.data(AlertListModel::StatusTextRole).toString().isEmpty()) {
        height += caption2.height() + 4;
    }
    // Never reports a width below 300.
    return {qMax(option.rect.width(), 300), height};
}

void AlertRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Saved and restored so the render hint, pens and fonts set here do not leak into the next
    // row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto severity = VigilexAlert::Severity(index.data(AlertListModel::SeverityRole).toInt());
    const QColor tint = kit::color(severityColor(severity));
    // Insets of 16.5 horizontally and 4.5 vertically (half of kGap plus 0.5). The half pixel puts
    // the 1-pixel antialiased border on pixel centres, and the vertical inset matches the kGap
    // counted in sizeHint.
    const QRectF card = QRectF(option.rect).adjusted(16.5, kGap / 2.0 + 0.5, -16.5, -kGap / 2.0 - 0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    // Severity tint at 6 % opacity, with the selection highlight layered over it at 18 %. The
    // border is 60 % of the tint when the row has focus, otherwise 20 %.
    painter->fillPath(shape, kit::withOpacity(tint, 0.06));
    if (option.state & QStyle::State_Selected) {
        painter->fillPath(shape, kit::withOpacity(option.palette.highlight().color(), 0.18));
    }
    painter->setPen(QPen(kit::withOpacity(tint, (option.state & QStyle::State_HasFocus) ? 0.6 : 0.2), 1));
    painter->drawPath(shape);

    const QRect inner = card.toRect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const int symbolSize = kit::symbolPixelSize(kit::designPointSize(kit::TextStyle::title3));
    const QImage symbol =
        kit::renderSymbol(severitySymbol(severity), tint, symbolSize, painter->device()->devicePixelRatioF());
    if (!symbol.isNull()) {
        painter->drawImage(QPointF(inner.left() + (kSymbolWidth - symbolSize) / 2.0, inner.top()), symbol);
    }
    // The text column starts 12 pixels past the symbol column.
    const int left = inner.left() + kSymbolWidth + 12;
    const int width = inner.right() - left;

    const QFont titleFont = kit::textFont(kit::TextStyle::callout, QFont::Bold);
    const QFont captionFont = kit::textFont(kit::TextStyle::caption);
    const QFont caption2Font = kit::textFont(kit::TextStyle::caption2);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics captionMetrics(captionFont);
    const QFontMetrics caption2Metrics(caption2Font);

    int y = inner.top();
    const QString time = index.data(AlertListModel::TimeTextRole).toString();
    // The time is drawn first, right-aligned in a box exactly its own width on the title line. The
    // title gets what is left minus 8 pixels and is elided; for example, a width of 400 and a time
    // 60 wide leave the title 332.
    const int timeWidth = captionMetrics.horizontalAdvance(time);
    painter->setFont(captionFont);
    painter->setPen(kit::color(kit::Foreground::tertiary));
    painter->drawText(QRect(inner.right() - timeWidth, y, timeWidth, titleMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, time);
    painter->setFont(titleFont);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(QRect(left, y, width - timeWidth - 8, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(AlertListModel::TitleRole).toString(), Qt::ElideRight,
                                              width - timeWidth - 8));
    // Each line advances by its height plus 4, the same spacing sizeHint counts.
    y += titleMetrics.height() + 4;

    painter->setFont(captionFont);
    painter->setPen(kit::color(kit::Foreground::secondary));
    painter->drawText(
        QRect(left, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        captionMetrics.elidedText(index.data(AlertListModel::MessageRole).toString(), Qt::ElideRight, width));
    y += captionMetrics.height() + 4;

    painter->setFont(caption2Font);
    painter->setPen(kit::color(kit::Foreground::tertiary));
    const int small = kit::symbolPixelSize(kit::designPointSize(kit::TextStyle::caption2));
    const qreal ratio = painter->device()->devicePixelRatioF();
    int x = left;
    // Draws an optional symbol, then text, moving the shared x. The text box is the lesser of its
    // natural width (+2) and the space left to the right edge, never negative. Example: edge at
    // 500, x at 440, text 100 wide → box 60, elided, and x moves to 508.
    const auto labelled = [&](const QString &symbolName, const QString &text) {
        const QFontMetrics caption2Metrics = painter->fontMetrics();
        const QImage image = kit::renderSymbol(symbolName, kit::color(kit::Foreground::tertiary), small, ratio);
        if (!image.isNull()) {
            painter->drawImage(QPointF(x, y + (caption2Metrics.height() - small) / 2.0), image);
            x += small + 3;
        }
        const int advance = qMin(caption2Metrics.horizontalAdvance(text) + 2, qMax(0, left + width - x));
        painter->drawText(QRect(x, y, advance, caption2Metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          caption2Metrics.elidedText(text, Qt::ElideRight, advance));
        x += advance + 8;
    };
    // Local rows show the raw serial with an empty symbol name; fleet rows show the roster name
    // after a computer symbol.
    const bool local = index.data(AlertListModel::KindRole).toInt() == int(AlertListModel::Kind::local);
    labelled(index.data(AlertListModel::CategorySymbolRole).toString(),
             index.data(AlertListModel::CategoryTextRole).toString());
    if (local) {
        labelled(QString(), index.data(AlertListModel::SerialRole).toString());
    } else {
        labelled(QStringLiteral("desktopcomputer"), index.data(AlertListModel::MachineRole).toString());
    }
    y += caption2Metrics.height() + 4;

    // Drawn only when non-empty, matching the extra line sizeHint adds; a green check, then the
    // status elided to the remaining width.
    const QString status = index.data(AlertListModel::StatusTextRole).toString();
    if (!status.isEmpty()) {
        const QColor green = kit::color(kit::SystemColor::green);
        x = left;
        const QImage image = kit::renderSymbol(QStringLiteral("checkmark.circle.fill"), green, small, ratio);
        if (!image.isNull()) {
            painter->drawImage(QPointF(x, y + (caption2Metrics.height() - small) / 2.0), image);
            x += small + 3;
        }
        painter->setPen(green);
        painter->drawText(QRect(x, y, left + width - x, caption2Metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          caption2Metrics.elidedText(status, Qt::ElideRight, left + width - x));
    }
    painter->restore();
}

} // namespace vigilex::alerts
