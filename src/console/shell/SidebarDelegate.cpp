/*
 * Paints every sidebar row by the kind the model reports in KindRole and supplies the in-place
 * editor for group filter rows. sizeHint gives each kind its height, and paint draws the selection
 * and hover panel only for page and machine rows before handing the content to a per-kind painter
 * or to MachineRowView. chevronRect, filterFieldRect and clearButtonRect are shared by painting,
 * editor placement and the click test in editorEvent, so the editor and the clear button's hit
 * area sit exactly over what is drawn. The filter editor commits on every keystroke, and a release
 * on the clear button calls onClearFilter with the row's group key.
 */
#include "console/shell/SidebarDelegate.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/shell/MachineRowView.h"
#include "console/shell/SidebarModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vigilex {
namespace {

using Kind = SidebarRow::Kind;

// Horizontal inset of row content on both sides; the filter, message and machine rows add 4 more
// on the left.
constexpr int kMargin = 8;
// Space between a leading symbol and its text, and between trailing badge, dot and text.
constexpr int kSymbolGap = 8;

// Every size, paint and edit decision in this file branches on this value.
Kind kindOf(const QModelIndex &index)
{
    return static_cast<Kind>(index.data(SidebarModel::KindRole).toInt());
}

// Shared by sizeHint and paintHeader, so a section or group row's height always fits its title.
QFont headerFont()
{
    return kit::textFont(kit::TextStyle::subheadline, QFont::DemiBold);
}

// Renders the symbol at the device's pixel ratio and draws it centred on the box, rotating about
// that centre. If the symbol cannot be rendered (null image), nothing is drawn.
void drawSymbol(QPainter &painter, const QString &name, const QColor &color, const QRectF &box, qreal designPoints,
                qreal rotation = 0)
{
    const int side = kit::symbolPixelSize(designPoints);
    const QImage image = kit::renderSymbol(name, color, side, painter.device()->devicePixelRatioF());
    if (image.isNull()) {
        return;
    }
    painter.save();
    painter.translate(box.center());
    painter.rotate(rotation);
    painter.drawImage(QRectF(-side / 2.0, -side / 2.0, side, side), image);
    painter.restore();
}

// The taller of a body text line and a 15-point symbol, plus 10 pixels of padding. For example, a
// body height of 17 and a symbol side of 18 give 28.
int pageRowHeight()
{
    return std::max(QFontMetrics(kit::textFont(kit::TextStyle::body)).height(), kit::symbolPixelSize(15)) + 10;
}

} // namespace

SidebarDelegate::SidebarDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Only the height differs by kind; every custom case returns the same nominal width of 100.
QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    switch (kindOf(index)) {
    case Kind::page:
        return {100, pageRowHeight()};
    case Kind::section:
    case Kind::group:
        return {100, QFontMetrics(headerFont()).height() + 14};
    case Kind::filter:
        return {100, QFontMetrics(kit::textFont(kit::TextStyle::callout)).height() + 12};
    case Kind::machine:
        return {100, MachineRowView::height(option)};
    case Kind::message:
        return {100, QFontMetrics(kit::textFont(kit::TextStyle::caption)).height() + 8};
    }
    // Reached only when KindRole holds a value that matches no case.
    return QStyledItemDelegate::sizeHint(option, index);
}

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const Kind kind = kindOf(index);
    // Only page and machine rows get the style's panel, so section, group, filter and message rows
    // never show the selection or hover background. Text and icon are cleared so the style draws
    // the panel without them.
    if (kind == Kind::page || kind == Kind::machine) {
        // Selection and hover background only; the content is painted below.
        opt.text.clear();
        opt.icon = QIcon();
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    }
    // The per-kind painters change pen, brush and font freely; restore keeps those changes from
    // reaching the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Kind::page:
        paintPage(*painter, opt, index);
        break;
    case Kind::section:
        paintHeader(*painter, opt, index, false);
        break;
    case Kind::group:
        paintHeader(*painter, opt, index, true);
        paintKeyboardFocus(*painter, opt);
        break;
    case Kind::filter:
        paintFilter(*painter, opt, index);
        paintKeyboardFocus(*painter, opt);
        break;
    case Kind::machine: {
        // The machine itself comes from the model's row, not a role; with any other model, or no
        // row, nothing is drawn.
        const auto *model = qobject_cast<const SidebarModel *>(index.model());
        const SidebarRow *row = model ? model->rowAt(index) : nullptr;
        if (row) {
            QStyleOptionViewItem rowOption = opt;
            // Inset matches the filter and message rows' extra 4 pixels on the left.
            rowOption.rect = opt.rect.adjusted(kMargin + 4, 0, -kMargin, 0);
            // The health is worked out now, for this painted row only.
            const ReportingHealth health(
                static_cast<ReportingHealth::Value>(index.data(SidebarModel::HealthRole).toInt()));
            // The content is built from the machine and then overridden with the health and
            // check-in text the model reports for this row.
            MachineRowView::Content content = MachineRowView::content(row->machine(), row->isThisMac, QDateTime());
            content.health = health;
            content.checkInText = index.data(SidebarModel::CheckInTextRole).toString();
            // A tag appears only for a health other than healthy or unknown, and it carries that
            // health's label.
            content.tag = (health != ReportingHealth::healthy && health != ReportingHealth::unknown)
                              ? std::optional<QString>(health.label())
                              : std::nullopt;
            MachineRowView::paint(*painter, rowOption, content);
        }
        break;
    }
    case Kind::message:
        paintMessage(*painter, opt, index);
        break;
    }
    painter->restore();
}

void SidebarDelegate::paintPage(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Selected rows use HighlightedText for both text and symbol; dimmed rows use secondary for
    // both; otherwise the text uses the palette's Text colour and the symbol is blue.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool dimmed = index.data(SidebarModel::DimmedRole).toBool();
    const QColor text = selected ? option.palette.color(QPalette::HighlightedText)
                        : dimmed ? kit::color(kit::Foreground::secondary)
                                 : option.palette.color(QPalette::Text);
    const QColor symbolColor = selected ? text
                               : dimmed ? kit::color(kit::Foreground::secondary)
                                        : kit::color(kit::SystemColor::blue);
    QRect box = option.rect.adjusted(kMargin, 0, -kMargin, 0);

    const int symbolSide = kit::symbolPixelSize(15);
    drawSymbol(painter, index.data(SidebarModel::SymbolRole).toString(), symbolColor,
               QRectF(box.left(), box.top(), symbolSide, box.height()), 15);
    int left = box.left() + symbolSide + kSymbolGap;
    int right = box.right();

    // Trailing element: the badge or the status dot.
    const int badge = index.data(SidebarModel::BadgeRole).toInt();
    // Badge counts of zero or below draw nothing. The width is at least the height plus 2, so a
    // one-digit count is a circle and longer counts stretch into a capsule; for example, a caption
    // height of 14 gives a capsule 16 high and at least 16 wide.
    if (badge >= 1) {
        const QFont font = kit::textFont(kit::TextStyle::caption, QFont::Bold);
        const QFontMetrics metrics(font);
        const QString count = QString::number(badge);
        const int width = std::max(metrics.horizontalAdvance(count) + 12, metrics.height() + 2);
        const int height = metrics.height() + 2;
        const QRectF capsuleBox(right - width, box.center().y() - height / 2.0 + 0.5, width, height);
        QPainterPath capsule;
        capsule.addRoundedRect(capsuleBox, height / 2.0, height / 2.0);
        painter.fillPath(capsule, kit::color(kit::SystemColor::red));
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(capsuleBox, Qt::AlignCenter, count);
        // Later trailing elements and the title are placed left of the badge and its gap.
        right -= width + kSymbolGap;
    }
    const auto dot = static_cast<SidebarRow::Dot>(index.data(SidebarModel::DotRole).toInt());
    // An 8-pixel dot, orange for Dot::orange and green for any other value but none.
    if (dot != SidebarRow::Dot::none) {
        const QRectF dotBox(right - 8, box.center().y() - 4 + 0.5, 8, 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot == SidebarRow::Dot::orange ? kit::color(kit::SystemColor::orange)
                                                        : kit::color(kit::SystemColor::green));
        painter.drawEllipse(dotBox);
        right -= 8 + kSymbolGap;
    }

    const QFont font = kit::textFont(kit::TextStyle::body);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(text);
    // Clamped to zero width when the trailing elements leave no room; the title is then elided to
    // nothing.
    const QRect textRect(left, box.top(), std::max(0, right - left), box.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
}

// The ring is drawn only when this row holds the focus and the view widget itself has focus, so a
// view without focus shows none.
void SidebarDelegate::paintKeyboardFocus(QPainter &painter, const QStyleOptionViewItem &option) const
{
    // Header and filter rows never take the selection: the keyboard's place on one is outlined instead.
    if (!option.state.testFlag(QStyle::State_HasFocus) || !option.widget || !option.widget->hasFocus()) {
        return;
    }
    QColor outline = option.palette.color(QPalette::Highlight);
    painter.setPen(QPen(outline, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel insets keep the 1.5-pixel pen inside the row's rect.
    painter.drawRoundedRect(QRectF(option.rect).adjusted(3.5, 1.5, -3.5, -1.5), 5, 5);
}

// A square as tall as the row, against the right edge inside the margin. For example, a rect with
// right 199 and height 30 gives a square with left 162, reaching to 191.
QRect SidebarDelegate::chevronRect(const QRect &rect)
{
    const int side = rect.height();
    return {rect.right() - kMargin - side + 1, rect.top(), side, side};
}

void SidebarDelegate::paintHeader(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                  bool group) const
{
    const QRect box = option.rect.adjusted(kMargin, 4, -kMargin, 0);
    int right = box.right();
    if (group) {
        const QRect chevron = chevronRect(option.rect);
        const bool expanded = index.data(SidebarModel::ExpandedRole).toBool();
        // The chevron turns 90 degrees when ExpandedRole is true, and its box drops 4 pixels to
        // match the title's top inset.
        drawSymbol(painter, QStringLiteral("chevron.right"), kit::color(kit::Foreground::secondary),
                   chevron.adjusted(0, 4, 0, 0), 10, expanded ? 90 : 0);
        // The title stops 4 pixels left of the chevron.
        right = chevron.left() - 4;
    }
    const QFont font = headerFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(kit::color(kit::Foreground::secondary));
    const QRect textRect(box.left(), box.top(), std::max(0, right - box.left()), box.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
}

// Leaves room on the left for the margin, 4 pixels, the magnifier and a 6-pixel gap, with 3 pixels
// above and below. Both the painted field and the open editor use this rect, so the editor covers
// the painted frame exactly.
QRect SidebarDelegate::filterFieldRect(const QRect &rect)
{
    return rect.adjusted(kMargin + 4 + kit::symbolPixelSize(10) + 6, 3, -kMargin, -3);
}

// A square as tall as the field, at its right edge. paintFilter draws here and editorEvent tests
// clicks against the same rect.
QRect SidebarDelegate::clearButtonRect(const QRect &rect)
{
    const QRect field = filterFieldRect(rect);
    const int side = field.height();
    return {field.right() - side + 1, field.top(), side, side};
}

void SidebarDelegate::paintFilter(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const int magnifierSide = kit::symbolPixelSize(10);
    drawSymbol(painter, QStringLiteral("magnifyingglass"), kit::color(kit::Foreground::tertiary),
               QRectF(row.left() + kMargin + 4, row.top(), magnifierSide, row.height()), 10);
    const QRect field = filterFieldRect(row);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(frame, option.palette.color(QPalette::Base));
    painter.setPen(option.palette.color(QPalette::Mid));
    painter.drawPath(frame);

    // The clear symbol, and the text's shorter right edge, appear only while FilterInForceRole is
    // true; editorEvent checks the same role before handling a click.
    const bool inForce = index.data(SidebarModel::FilterInForceRole).toBool();
    QRect textRect = field.adjusted(6, 0, -4, 0);
    if (inForce) {
        const QRect clear = clearButtonRect(row);
        drawSymbol(painter, QStringLiteral("xmark.circle.fill"), kit::color(kit::Foreground::tertiary), clear, 10);
        textRect.setRight(clear.left() - 2);
    }
    const QString text = index.data(Qt::EditRole).toString();
    const QFont font = kit::textFont(kit::TextStyle::callout);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(text.isEmpty() ? option.palette.color(QPalette::PlaceholderText)
                                  : option.palette.color(QPalette::Text));
    // An empty filter shows the model's placeholder in the PlaceholderText colour.
    const QString shown = text.isEmpty() ? index.data(SidebarModel::PlaceholderRole).toString() : text;
    QString oneLine = shown;
    // Newlines become spaces so multi-line text still paints as a single elided line.
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(oneLine, Qt::ElideRight, textRect.width()));
}

void SidebarDelegate::paintMessage(QPainter &painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const QRect box = option.rect.adjusted(kMargin + 4, 0, -kMargin, 0);
    const QFont font = kit::textFont(kit::TextStyle::caption);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(kit::color(kit::Foreground::secondary));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, box.width()));
}

QWidget *SidebarDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // No editor for any other kind, so although the view's edit triggers fire on any row, only
    // filter rows open a field.
    if (kindOf(index) != Kind::filter) {
        return nullptr;
    }
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("groupFilterField"));
    const QString placeholder = index.data(SidebarModel::PlaceholderRole).toString();
    editor->setPlaceholderText(placeholder);
    editor->setAccessibleName(placeholder);
    editor->setFont(kit::textFont(kit::TextStyle::callout));
    kit::showClearButton(editor, QStringLiteral("Clear filter"), QStringLiteral("clearFilterButton"));
    // Every keystroke is stored as typed, not only when the field is left.
    connect(editor, &QLineEdit::textEdited, this,
            [this, editor] { Q_EMIT const_cast<SidebarDelegate *>(this)->commitData(editor); });
    // The view owns the editor and places it with updateEditorGeometry.
    return editor;
}

void SidebarDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *field = qobject_cast<QLineEdit *>(editor);
    if (!field) {
        return;
    }
    // The model echoes each keystroke back: leave the field (and its cursor) alone when nothing differs.
    const QString text = index.data(Qt::EditRole).toString();
    // Without this check, setText would move the cursor to the end on every echoed keystroke.
    if (field->text() != text) {
        field->setText(text);
    }
}

void SidebarDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor)) {
        // The whole field text is written in EditRole on every commit, including each keystroke
        // committed from createEditor.
        model->setData(index, field->text(), Qt::EditRole);
    }
}

void SidebarDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &) const
{
    // The open editor sits exactly over the painted field frame.
    editor->setGeometry(filterFieldRect(option.rect));
}

bool SidebarDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    // Only a mouse release on a filter row with a filter in force is intercepted; every other
    // event takes the base handling.
    if (event->type() == QEvent::MouseButtonRelease && kindOf(index) == Kind::filter &&
        index.data(SidebarModel::FilterInForceRole).toBool()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (clearButtonRect(option.rect).contains(mouse->position().toPoint())) {
            if (onClearFilter) {
                // In Sidebar this callback is clearGroupFilter, which clears that group's filter
                // and rebuilds the rows.
                onClearFilter(index.data(SidebarModel::GroupKeyRole).toString());
            }
            // The release is consumed even when no callback is set, so a click on the clear button
            // never reaches the base handling.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace vigilex
