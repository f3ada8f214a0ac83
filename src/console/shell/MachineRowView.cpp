/*
 * Derives a sidebar machine row's texts and health from its last check-in, then paints the row by
 * hand. content() is computed first and handed to paint(). paint() lays out the badge at the left,
 * then the trailing health capsule, then the name and check-in lines in the room left between
 * them. height() uses the same fonts and spacing constants, so each row fits what paint draws.
 */
#include "console/shell/MachineRowView.h"

#include "console/kit/Palette.h"
#include "console/kit/ReportingHealthBadge.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace vigilex {
namespace {

// Point size given to the symbol renderer; kit::symbolPixelSize turns it into the badge's pixel
// side, which both height() and paint() use.
constexpr qreal kBadgeSize = 14;
constexpr int kRowPadding = 2;
constexpr int kSpacing = 10;
constexpr int kLineSpacing = 2;
constexpr int kTagGap = 6;

QFont nameFont()
{
    return kit::textFont(kit::TextStyle::body, QFont::Medium);
}
QFont checkInFont()
{
    return kit::textFont(kit::TextStyle::caption);
}
QFont thisComputerFont()
{
    return kit::systemFont(9);
}
QFont healthTagFont()
{
    return kit::textFont(kit::TextStyle::caption2, QFont::Medium);
}

void drawCapsule(QPainter &painter, const QRectF &box, const QColor &fill, const QColor &textColor, const QFont &font,
                 const QString &text)
{
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, fill);
    painter.setPen(textColor);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
}

// Healthy and unknown rows get no trailing capsule; every other health shows its label there.
bool tagShown(ReportingHealth health)
{
    return health != ReportingHealth::healthy && health != ReportingHealth::unknown;
}

} // namespace

MachineRowView::Content MachineRowView::content(const RosterMachine &machine, bool isThisMac, const QDateTime &now)
{
    Content content;
    content.name = machine.shownName();
    content.isThisMac = isThisMac;
    content.health = ReportingHealth::fromLastSeen(machine.lastCheckIn, now);
    content.checkInText = lastCheckInText(machine.lastCheckIn, now);
    if (tagShown(content.health)) {
        content.tag = content.health.label();
    }
    // The spoken text joins name, the This Computer tag when present, health label and check-in
    // text, each separated by a comma and a space.
    QStringList spoken{content.name};
    if (isThisMac) {
        spoken << thisComputerTag;
    }
    spoken << content.health.label() << content.checkInText;
    content.accessibleText = spoken.join(QStringLiteral(", "));
    return content;
}

int MachineRowView::height(const QStyleOptionViewItem &)
{
    // The row takes the taller of the two text lines and the badge, plus padding and 4 px. For
    // example, lines of 16 + 2 + 13 = 31 px give 2·2 + 31 + 4 = 39 px. The option is ignored
    // because the fonts come from fixed text styles.
    const int lines = QFontMetrics(nameFont()).height() + kLineSpacing + QFontMetrics(checkInFont()).height();
    return 2 * kRowPadding + std::max(lines, kit::symbolPixelSize(kBadgeSize)) + 4;
}

void MachineRowView::paint(QPainter &painter, const QStyleOptionViewItem &option, const Content &content)
{
    // The font, pen and render hint set below are undone by the restore at the end, so the
    // caller's painter comes back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // When the row is selected, both text colours switch to the highlighted text colour so they
    // stay readable over the caller's selection background.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor primary = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? primary : kit::color(kit::Foreground::secondary);
    const QRect box = option.rect.adjusted(0, kRowPadding, 0, -kRowPadding);

    // 1. The health badge.
    const int badgeSide = kit::symbolPixelSize(kBadgeSize);
    ReportingHealthBadge::paint(painter, QRectF(box.left(), box.top(), badgeSide, box.height()), content.health,
                                kBadgeSize);
    // left and right bound the text column, and each element laid out later narrows it.
    int left = box.left() + badgeSide + kSpacing;
    int right = box.right();

    // 4. The trailing health tag (laid out before the texts, which give way to it).
    if (content.tag) {
        const QFont font = healthTagFont();
        const QFontMetrics metrics(font);
        // The capsule has 7 px of padding on each side and 2 px above and below, so a 40 px label
        // gives a 54 px wide capsule flush with the right edge.
        const int width = metrics.horizontalAdvance(*content.tag) + 2 * 7;
        const int height = metrics.height() + 2 * 2;
        const QRectF tagBox(right - width, box.center().y() - height / 2.0 + 0.5, width, height);
        const QColor colour = healthColor(content.health);
        drawCapsule(painter, tagBox, kit::withOpacity(colour, 0.12), colour, font, *content.tag);
        // The texts now end kSpacing before the capsule, so a long name is elided rather than
        // running under it.
        right -= width + kSpacing;
    }

    // 2. The two lines.
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics checkInMetrics(checkInFont());
    const int linesHeight = nameMetrics.height() + kLineSpacing + checkInMetrics.height();
    const int top = box.top() + (box.height() - linesHeight) / 2;
    // Clamped at zero so a very narrow row gives an empty elided name instead of a negative width.
    int nameRoom = std::max(0, right - left);
    int thisWidth = 0;
    QFont thisFont = thisComputerFont();
    const QFontMetrics thisMetrics(thisFont);
    if (content.isThisMac) {
        thisWidth = thisMetrics.horizontalAdvance(thisComputerTag) + 2 * 5;
        // Room for the This Computer capsule and its gap comes out of the name's share: with 200
        // px free and an 80 px capsule, the name gets 200 − 80 − 6 = 114 px.
        nameRoom = std::max(0, nameRoom - thisWidth - kTagGap);
    }
    const QString name = nameMetrics.elidedText(content.name, Qt::ElideRight, nameRoom);
    painter.setFont(nameFont());
    painter.setPen(primary);
    const QRect nameRect(left, top, nameRoom, nameMetrics.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (content.isThisMac) {
        // The capsule follows the elided name's actual width, not nameRoom, so it sits right after
        // a short name.
        const int x = left + nameMetrics.horizontalAdvance(name) + kTagGap;
        const int height = thisMetrics.height() + 2;
        const QRectF tagBox(x, nameRect.center().y() - height / 2.0 + 0.5, thisWidth, height);
        const QColor accent = kit::color(kit::SystemColor::blue);
        // On a selected row the capsule's text takes the highlighted colour, while its fill keeps
        // the blue tint.
        drawCapsule(painter, tagBox, kit::withOpacity(accent, 0.15), selected ? primary : accent, thisFont,
                    thisComputerTag);
    }
    painter.setFont(checkInFont());
    painter.setPen(secondary);
    // The check-in line ignores the This Computer capsule and uses the whole width up to the
    // health capsule.
    const QRect checkInRect(left, top + nameMetrics.height() + kLineSpacing, std::max(0, right - left),
                            checkInMetrics.height());
    painter.drawText(checkInRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     checkInMetrics.elidedText(content.checkInText, Qt::ElideRight, checkInRect.width()));
    painter.restore();
}

} // namespace vigilex
